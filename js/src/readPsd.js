// readPsd: the shape of ag-psd's function of that name, so that code written for ag-psd reads its
// documents with this package (the migration table is in the package's README). The document is
// opened, read in the ways the options ask for, and closed before readPsd returns.
import { invalidArgument } from './errors.js';
import { newArray, open } from './document.js';

// Blend keys in ag-psd's words; a key it does not know is "normal" there too.
export const blendModes = Object.freeze({
    pass: 'pass through',
    norm: 'normal',
    diss: 'dissolve',
    dark: 'darken',
    'mul ': 'multiply',
    idiv: 'color burn',
    lbrn: 'linear burn',
    dkCl: 'darker color',
    lite: 'lighten',
    scrn: 'screen',
    'div ': 'color dodge',
    lddg: 'linear dodge',
    lgCl: 'lighter color',
    over: 'overlay',
    sLit: 'soft light',
    hLit: 'hard light',
    vLit: 'vivid light',
    lLit: 'linear light',
    pLit: 'pin light',
    hMix: 'hard mix',
    diff: 'difference',
    smud: 'exclusion',
    fsub: 'subtract',
    fdiv: 'divide',
    'hue ': 'hue',
    'sat ': 'saturation',
    colr: 'color',
    'lum ': 'luminosity',
});

const OPTION_NAMES = new Set(['skipLayerImageData', 'skipCompositeImageData', 'skipThumbnail', 'skipLinkedFilesData',
    'useImageData', 'throwForMissingFeatures', 'logMissingFeatures', 'useRawThumbnail', 'maxDimension', 'maxPixels']);

let canvasFactory = null;

/** As ag-psd's initializeCanvas: how to make a canvas (e.g. node-canvas's createCanvas) where the
 *  platform has none. */
export function initializeCanvas(createCanvas) {
    if (typeof createCanvas !== 'function') throw invalidArgument('initializeCanvas takes a function (width, height) => canvas');
    canvasFactory = createCanvas;
}

function makeCanvas(width, height) {
    if (canvasFactory) return canvasFactory(width, height);
    if (typeof OffscreenCanvas === 'function' && typeof document === 'undefined') return new OffscreenCanvas(width, height);
    if (typeof document !== 'undefined' && document.createElement) {
        const canvas = document.createElement('canvas');
        canvas.width = width;
        canvas.height = height;
        return canvas;
    }
    return null;
}

// sRGB's curve undone, from 16-bit code values to linear light.
let linearTable = null;
function linearOf(value) {
    if (linearTable === null) {
        linearTable = new Float32Array(65536);
        for (let i = 0; i < 65536; ++i) {
            const v = i / 65535;
            linearTable[i] = v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        }
    }
    return linearTable[value];
}

// Pixels at the document's depth, as ag-psd gives them: 8 bits in a Uint8ClampedArray, 16 in a
// Uint16Array, 32 in a Float32Array of linear light (colour; alpha 0 to 1), from 16-bit sRGB.
function decodeAtDepth(depth, decode) {
    if (depth !== 16 && depth !== 32) return decode({});
    const pixels = decode({ depth: 16 });
    if (depth === 16) return pixels;
    const data = newArray(Float32Array, pixels.data.length);
    for (let i = 0; i < data.length; ++i) data[i] = (i & 3) === 3 ? pixels.data[i] / 65535 : linearOf(pixels.data[i]);
    return { ...pixels, data };
}

// Puts pixels on target as ag-psd does: imageData with useImageData, else a canvas where one can be
// made (of 8-bit pixels only, as in ag-psd), else imageData all the same.
function place(target, pixels, useImageData) {
    if (pixels.width === 0 || pixels.height === 0) return;
    const data = { width: pixels.width, height: pixels.height, data: pixels.data };
    const canvas = useImageData || !(pixels.data instanceof Uint8ClampedArray) ? null : makeCanvas(pixels.width, pixels.height);
    if (canvas === null) {
        target.imageData = data;
        return;
    }
    const context = canvas.getContext('2d');
    const imageData = context.createImageData(pixels.width, pixels.height);
    imageData.data.set(pixels.data);
    context.putImageData(imageData, 0, 0);
    target.canvas = canvas;
}

// A layer's user mask as ag-psd gives it: red, green and blue the mask's value, alpha opaque, at the
// document's depth (its native plane: exact at 16 and 32 bits).
function maskImage(doc, index) {
    const k = doc.channelList(index).findIndex((channel) => channel.kind === 'userMask');
    if (k < 0) return { width: 0, height: 0, data: new Uint8ClampedArray(0) };
    const plane = doc.decodeChannel(index, k);
    const depth = doc.bitsPerChannel;
    const [Type, opaque] = depth === 16 ? [Uint16Array, 65535] : depth === 32 ? [Float32Array, 1] : [Uint8ClampedArray, 255];
    const data = newArray(Type, plane.width * plane.height * 4);
    for (let i = 0, o = 0; i < plane.data.length; ++i, o += 4) {
        const value = plane.data[i];
        data[o] = value;
        data[o + 1] = value;
        data[o + 2] = value;
        data[o + 3] = opaque;
    }
    return { width: plane.width, height: plane.height, data };
}

/** Reads a PSD document as ag-psd's readPsd does (see the README for what differs). */
export function readPsd(buffer, options = {}) {
    if (options === null || typeof options !== 'object') throw invalidArgument('options must be an object');
    for (const name of Object.keys(options)) {
        if (!OPTION_NAMES.has(name)) throw invalidArgument(`unknown option "${name}"`);
    }
    const doc = open(buffer, { maxDimension: options.maxDimension, maxPixels: options.maxPixels });
    try {
        const psd = { width: doc.width, height: doc.height, channels: doc.channels, bitsPerChannel: doc.bitsPerChannel, colorMode: doc.colorMode };
        const node = (index) => {
            const layer = doc.layers[index];
            const b = layer.bounds;
            const out = {
                top: b.top,
                left: b.left,
                bottom: b.bottom,
                right: b.right,
                blendMode: blendModes[layer.blendMode] ?? 'normal',
                opacity: layer.opacity / 255,
                transparencyProtected: (layer.flags & 1) !== 0,
                hidden: !layer.visible,
                clipping: layer.clipping === 1,
                name: layer.name,
            };
            if (layer.layerId !== 0) out.id = layer.layerId;
            if (layer.fillOpacity !== 255) out.fillOpacity = layer.fillOpacity / 255;
            if (layer.mask) {
                const m = layer.mask;
                out.mask = {
                    top: m.bounds.top,
                    left: m.bounds.left,
                    bottom: m.bounds.bottom,
                    right: m.bounds.right,
                    defaultColor: m.defaultColor,
                    disabled: !m.enabled,
                    positionRelativeToLayer: (m.flags & 1) !== 0,
                    fromVectorData: (m.flags & 8) !== 0,
                };
                if (m.density !== 255) out.mask.userMaskDensity = m.density / 255;
                if (m.feather !== null) out.mask.userMaskFeather = m.feather;
            }
            out.kind = layer.kind;
            out.index = layer.index;
            if (!options.skipLayerImageData) {
                if (layer.kind !== 'group') place(out, decodeAtDepth(doc.bitsPerChannel, (o) => doc.decodeLayer(index, { ...o, mask: false })), options.useImageData);
                if (out.mask) place(out.mask, maskImage(doc, index), options.useImageData);
            }
            if (layer.kind === 'group') {
                out.opened = layer.groupOpen;
                out.children = layer.children.map(node);
            }
            return out;
        };
        psd.children = doc.children.map(node);
        if (!options.skipCompositeImageData) place(psd, decodeAtDepth(doc.bitsPerChannel, (o) => doc.decodeMerged(o)), options.useImageData);
        return psd;
    } finally {
        doc.close();
    }
}
