// What `npm pack` makes: the files it holds, an empty project that installs it with no network and no
// npm cache, the README's examples run there as the README shows them (ES module and CommonJS), and
// the TypeScript declarations checked against code that uses both shapes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync, gzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { nativeProgram, packageRoot } from './support.mjs';

let work;
let project;
let tarball;

const run = (command, args, options = {}) => execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });

// The code block of the README that follows the line containing marker.
function readmeBlock(marker) {
    const readme = readFileSync(join(packageRoot, 'README.md'), 'utf8');
    const at = readme.indexOf(marker);
    assert.ok(at >= 0, marker);
    const match = readme.slice(at).match(/```[a-z]*\n([\s\S]*?)```/);
    return match[1];
}

before(() => {
    work = mkdtempSync(join(tmpdir(), 'lamivex-package-'));
    const packed = JSON.parse(run('npm', ['pack', '--json', '--pack-destination', work], { cwd: packageRoot, stdio: ['ignore', 'pipe', 'inherit'] }));
    tarball = join(work, packed[0].filename);
    project = join(work, 'project');
    mkdirSync(project);
    writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'empty', version: '1.0.0', private: true }));
    run('npm', ['install', '--offline', '--no-audit', '--no-fund', '--cache', join(work, 'empty-cache'), tarball], { cwd: project });
    run(nativeProgram('lamivex-sample'), [join(project, 'sample.psd')]);
});
after(() => rmSync(work, { recursive: true, force: true }));

test('the package holds the two builds, their declarations and the README, with the module inside', () => {
    const listing = run('tar', ['-tzf', tarball]).trim().split('\n').sort();
    assert.deepEqual(listing, ['package/README.md', 'package/dist/lamivex.cjs', 'package/dist/lamivex.d.cts',
        'package/dist/lamivex.d.ts', 'package/dist/lamivex.mjs', 'package/package.json']);
    const manifest = JSON.parse(readFileSync(join(project, 'node_modules', 'lamivex', 'package.json'), 'utf8'));
    assert.equal(manifest.dependencies, undefined);
    const library = readFileSync(join(packageRoot, '..', 'CMakeLists.txt'), 'utf8').match(/project\(Lamivex VERSION ([0-9.]+)/);
    assert.equal(manifest.version, library[1], "the package's version is the library's");
    const source = readFileSync(join(project, 'node_modules', 'lamivex', 'dist', 'lamivex.mjs'), 'utf8');
    const wasm = Buffer.from(source.match(/wasmBase64 = "([^"]*)"/)[1], 'base64');
    assert.deepEqual([...wasm.subarray(0, 4)], [0, 0x61, 0x73, 0x6d]);
    assert.ok(gzipSync(wasm, { level: 9 }).length <= 1 << 20, 'the module stays within 1 MB gzipped');
    assert.ok(!/\bfetch\(|XMLHttpRequest|import\(/.test(source), 'nothing is fetched or loaded at run time');
    assert.ok(gunzipSync(readFileSync(tarball)).length > wasm.length);
});

test("the README's example prints what the README shows", () => {
    writeFileSync(join(project, 'example.mjs'), readmeBlock('`example.mjs`'));
    const shown = readmeBlock('On the sample document').split('\n');
    assert.equal(shown[0], '$ node example.mjs sample.psd');
    assert.equal(run('node', ['example.mjs', 'sample.psd'], { cwd: project }), shown.slice(1).join('\n'));
});

test('CommonJS gives the same, and errors are as the README says', () => {
    const cjs = readmeBlock('`example.mjs`')
        .replace("import { readFileSync } from 'node:fs';", "const { readFileSync } = require('node:fs');")
        .replace("import { open, readPsd } from 'lamivex';", "const { open, readPsd } = require('lamivex');");
    writeFileSync(join(project, 'example.cjs'), cjs);
    assert.equal(run('node', ['example.cjs', 'sample.psd'], { cwd: project }), run('node', ['example.mjs', 'sample.psd'], { cwd: project }));
    writeFileSync(join(project, 'errors.mjs'), readmeBlock('Everything the package throws'));
    assert.equal(run('node', ['errors.mjs'], { cwd: project }), 'true true not a PSD file: it looks like text\n');
});

test('the TypeScript declarations describe both shapes, for ES modules and CommonJS', () => {
    const body = (imports) => `${imports}
const bytes = new Uint8Array(0);
const psd: Psd = readPsd(bytes, { skipLayerImageData: true, useImageData: true });
const first: Layer | undefined = psd.children[0];
const mode: BlendMode | undefined = first?.blendMode;
const data: Uint8ClampedArray | Uint16Array | Float32Array | undefined = first?.imageData?.data;
const doc: LamivexDocument = open(bytes.buffer, { maxDimension: 4000 });
const layer: LayerInfo = doc.layers[0];
const pixels: Image = doc.decodeLayer(layer.index, { order: 'bgra', mask: false });
const mask: Image<Uint8Array> = doc.decodeMask(layer.index);
const deep: Image<Uint16Array> = doc.decodeMerged({ depth: 16 });
const channel: ChannelInfo = doc.channelList('merged')[0];
const plane: Image<Uint8Array | Uint16Array | Float32Array> = doc.decodeChannel(layer.index, 0);
const composite = doc.composite({ hide: [1], show: [2], background: '#ffffff' });
const report: CompositeReport = composite.report;
const summary: string = report.summary;
doc.close();
try { open(bytes); } catch (error) { if (error instanceof LamivexError && error.code === codes.NOT_PSD) console.log(error.message); }
export const used = [mode, data, pixels.width, mask.data, deep.data, channel.kind, plane.data, doc.bitsPerChannel, summary, memoryUsage().wasm, ready()];
`;
    const names = 'open, readPsd, ready, memoryUsage, codes, LamivexError, LamivexDocument, Psd, Layer, BlendMode, LayerInfo, Image, CompositeReport, ChannelInfo';
    writeFileSync(join(project, 'check.mts'), body(`import { ${names} } from 'lamivex';`));
    writeFileSync(join(project, 'check.cts'), body(`import { ${names} } from 'lamivex';`));
    writeFileSync(join(project, 'tsconfig.json'), JSON.stringify({
        compilerOptions: { strict: true, noEmit: true, module: 'nodenext', moduleResolution: 'nodenext', target: 'es2022', lib: ['es2022', 'dom'], types: [] },
        files: ['check.mts', 'check.cts'],
    }));
    const tsc = (cwd) => {
        try {
            return run(join(packageRoot, 'node_modules', '.bin', 'tsc'), ['-p', cwd], { cwd });
        } catch (error) {
            throw new Error(error.stdout + error.stderr);
        }
    };
    tsc(project);
    // A wrong use is caught: the declarations are not `any`.
    writeFileSync(join(project, 'check.mts'), `import { open } from 'lamivex';\nconst n: number = open(new Uint8Array(0)).layers[0].name;\nexport {};\n`);
    assert.throws(() => tsc(project), /Type 'string' is not assignable to type 'number'/);
});
