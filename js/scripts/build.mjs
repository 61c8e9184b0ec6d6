// Builds the package into dist/: lamivex.wasm (scripts/build-wasm.sh of the repository, or the module
// named by LAMIVEX_WASM) embedded as base64 text, the sources bundled as an ES module and as CommonJS,
// and the TypeScript declarations for both. `npm pack` runs it.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const wasmPath =
    process.env.LAMIVEX_WASM ||
    execFileSync(join(root, '..', 'scripts', 'build-wasm.sh'), { stdio: ['ignore', 'pipe', 'inherit'] }).toString().trim();
const wasm = readFileSync(wasmPath);
mkdirSync(join(root, 'dist'), { recursive: true });

const embedWasm = {
    name: 'embed-wasm',
    setup(b) {
        b.onResolve({ filter: /^lamivex:wasm-binary$/ }, (args) => ({ path: args.path, namespace: 'wasm-binary' }));
        b.onLoad({ filter: /.*/, namespace: 'wasm-binary' }, () => ({
            contents: `export const wasmBase64 = ${JSON.stringify(wasm.toString('base64'))};`,
            loader: 'js',
        }));
    },
};

for (const [format, file] of [['esm', 'lamivex.mjs'], ['cjs', 'lamivex.cjs']]) {
    await build({
        entryPoints: [join(root, 'src', 'index.js')],
        outfile: join(root, 'dist', file),
        bundle: true,
        format,
        platform: 'neutral',
        target: 'es2022',
        plugins: [embedWasm],
        legalComments: 'none',
        logLevel: 'warning',
    });
}

copyFileSync(join(root, 'types', 'lamivex.d.ts'), join(root, 'dist', 'lamivex.d.ts'));
copyFileSync(join(root, 'types', 'lamivex.d.ts'), join(root, 'dist', 'lamivex.d.cts'));
console.error(`dist/: lamivex.mjs, lamivex.cjs (${wasm.length} bytes of WebAssembly from ${wasmPath})`);
