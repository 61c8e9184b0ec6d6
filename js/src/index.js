// lamivex: PSD and PSB documents read by the Lamivex library compiled to WebAssembly.
export { LamivexError, codes } from './errors.js';
export { memoryUsage, ready } from './wasm.js';
export { open, LamivexDocument } from './document.js';
export { readPsd, initializeCanvas, blendModes } from './readPsd.js';
