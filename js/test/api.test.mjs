// The package's two interfaces on the sample document and the fuzzer's seeds: what each function gives,
// its options, and how it fails (always a LamivexError with the library's code).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as lamivex from '../dist/lamivex.mjs';
import { nativeProgram, packageRoot } from './support.mjs';

const { LamivexError, codes } = lamivex;
let work;
let sample;

before(() => {
    work = mkdtempSync(join(tmpdir(), 'lamivex-api-'));
    execFileSync(nativeProgram('lamivex-sample'), [join(work, 'sample.psd')]);
    sample = readFileSync(join(work, 'sample.psd'));
});
after(() => rmSync(work, { recursive: true, force: true }));

function throwsCode(work, code, message) {
    assert.throws(work, (error) => {
        assert.ok(error instanceof LamivexError && error instanceof Error, `${error}`);
        assert.equal(error.code, code);
        assert.equal(error.name, 'LamivexError');
        if (message) assert.match(error.message, message);
        return true;
    });
}

const layerNamed = (doc, name) => doc.layers.find((l) => l.name === name);

describe('open', () => {
    test('describes the document and its layers', () => {
        const doc = lamivex.open(sample);
        assert.deepEqual([doc.width, doc.height, doc.channels, doc.merged, doc.layerCount], [160, 120, 3, 'stored', 5]);
        assert.deepEqual(doc.layers.map((l) => l.name), ['Background', 'Hills', 'Дерево', 'Sun', 'Hidden note']);
        assert.deepEqual(doc.children, [0, 1, 2, 3, 4]);
        const hills = layerNamed(doc, 'Hills');
        assert.equal(hills.maskEnabled, true);
        assert.deepEqual(layerNamed(doc, 'Sun').bounds, { left: 108, top: -32, right: 188, bottom: 48 });
        assert.equal(layerNamed(doc, 'Hidden note').visible, false);
        doc.close();
    });

    test('takes an ArrayBuffer, typed arrays, a DataView and a part of a larger buffer alike', () => {
        const padded = new Uint8Array(sample.length + 10);
        padded.set(sample, 7);
        const inputs = [sample, new Uint8Array(sample).buffer, new DataView(new Uint8Array(sample).buffer), padded.subarray(7, 7 + sample.length)];
        const crcs = inputs.map((input) => {
            const doc = lamivex.open(input);
            const merged = doc.decodeMerged();
            doc.close();
            return Buffer.from(merged.data).toString('base64');
        });
        assert.equal(new Set(crcs).size, 1);
    });

    test('keeps its own copy of the bytes', () => {
        const bytes = new Uint8Array(sample);
        const doc = lamivex.open(bytes);
        const before = doc.decodeLayer(1).data.slice();
        bytes.fill(0);
        assert.deepEqual(doc.decodeLayer(1).data, before);
        doc.close();
    });

    test('refuses what is not a document with the library code and message', () => {
        throwsCode(() => lamivex.open(Buffer.from('hello, world\n')), codes.NOT_PSD, /^not a PSD file: it looks like text$/);
        throwsCode(() => lamivex.open(sample.subarray(0, 40)), codes.OUT_OF_FILE, /the file ends at byte 40/);
        throwsCode(() => lamivex.open(sample, { maxDimension: 100 }), codes.TOO_LARGE);
        throwsCode(() => lamivex.open('sample.psd'), codes.INVALID_ARGUMENT);
        throwsCode(() => lamivex.open(sample, { maxDimension: -1 }), codes.INVALID_ARGUMENT);
    });

    test('a hostile header cannot make it ask for the canvas it claims', () => {
        // 20000 x 20000 pixels claimed by a few hundred bytes: refused before any canvas is allocated.
        const hostile = Buffer.from(sample.subarray(0, 600));
        hostile.writeUInt32BE(20000, 14);
        hostile.writeUInt32BE(20000, 18);
        const before = lamivex.memoryUsage().wasm;
        throwsCode(() => lamivex.open(hostile), codes.OUT_OF_FILE);
        assert.ok(lamivex.memoryUsage().wasm <= Math.max(before, 64 * 2 ** 20));
        throwsCode(() => lamivex.open(sample, { maxPixels: 160 * 120 - 1 }), codes.PLANE_TOO_LARGE, /pixel budget/);
        throwsCode(() => lamivex.readPsd(sample, { maxPixels: 100 }), codes.PLANE_TOO_LARGE);
        lamivex.open(sample, { maxPixels: 160 * 120 }).close();
        throwsCode(() => lamivex.open(sample, { maxPixels: 1.5 }), codes.INVALID_ARGUMENT);
    });
});

describe('a document', () => {
    test('decodes a layer with its mask applied or not, in either byte order', () => {
        const doc = lamivex.open(sample);
        const hills = layerNamed(doc, 'Hills');
        const masked = doc.decodeLayer(hills.index);
        const plain = doc.decodeLayer(hills.index, { mask: false });
        const bgra = doc.decodeLayer(hills.index, { order: 'bgra', mask: false });
        assert.deepEqual([masked.left, masked.top, masked.width, masked.height], [0, 55, 160, 65]);
        assert.ok(masked.data instanceof Uint8ClampedArray && masked.data.length === 160 * 65 * 4);
        let reduced = 0;
        for (let i = 0; i < plain.data.length; i += 4) {
            assert.ok(masked.data[i + 3] <= plain.data[i + 3]);
            reduced += masked.data[i + 3] < plain.data[i + 3];
            assert.deepEqual([bgra.data[i], bgra.data[i + 2]], [plain.data[i + 2], plain.data[i]]);
        }
        assert.ok(reduced > 0, 'the mask hides something');
        const mask = doc.decodeMask(hills.index);
        assert.ok(mask.data instanceof Uint8Array && mask.data.length === mask.width * mask.height);
        assert.deepEqual({ left: mask.left, top: mask.top, right: mask.right, bottom: mask.bottom }, hills.mask.bounds);
        doc.close();
    });

    test('composites with layers hidden and shown, on a background, or one group alone', () => {
        const doc = lamivex.open(sample);
        const stored = doc.composite();
        assert.equal(stored.report.exact, true);
        assert.equal(stored.report.summary, 'exact: the file holds everything that was drawn');
        assert.equal(stored.report.layersDrawn, 4);
        const note = layerNamed(doc, 'Hidden note').index;
        const shown = doc.composite({ show: [note] });
        assert.equal(shown.report.layersDrawn, 5);
        assert.notDeepEqual(shown.data, stored.data);
        assert.deepEqual(doc.composite({ show: [note], hide: [note] }).data, stored.data, 'hide wins');
        const onRed = doc.composite({ background: '#ff0000', hide: [0, 1, 2, 3] });
        for (let i = 0; i < onRed.data.length; i += 4) assert.deepEqual(Array.from(onRed.data.subarray(i, i + 4)), [255, 0, 0, 255]);
        assert.deepEqual(doc.composite({ background: [255, 0, 0], hide: [0, 1, 2, 3] }).data, onRed.data);
        throwsCode(() => doc.composite({ group: 0 }), codes.INVALID_ARGUMENT);
        throwsCode(() => doc.composite({ hide: [99] }), codes.BAD_INDEX);
        throwsCode(() => doc.composite({ background: 'red' }), codes.INVALID_ARGUMENT);
        throwsCode(() => doc.composite({ order: 'argb' }), codes.INVALID_ARGUMENT);
        throwsCode(() => doc.composite({ hide: [1.5] }), codes.INVALID_ARGUMENT);
        doc.close();
    });

    test('refuses bad indexes, and everything once closed', () => {
        const doc = lamivex.open(sample);
        throwsCode(() => doc.decodeLayer(5), codes.BAD_INDEX);
        throwsCode(() => doc.decodeLayer(-1), codes.BAD_INDEX);
        throwsCode(() => doc.decodeMask('1'), codes.INVALID_ARGUMENT);
        throwsCode(() => doc.decodeMerged({ depth: 12 }), codes.INVALID_ARGUMENT, /8 or 16/);
        throwsCode(() => doc.channelList(5), codes.BAD_INDEX);
        throwsCode(() => doc.channelList('composite'), codes.INVALID_ARGUMENT);
        throwsCode(() => doc.decodeChannel(0, doc.channelList(0).length), codes.BAD_INDEX);
        doc.close();
        doc.close();
        throwsCode(() => doc.decodeMerged(), codes.INVALID_ARGUMENT, /closed/);
        throwsCode(() => doc.composite(), codes.INVALID_ARGUMENT, /closed/);
    });

    test('gives its memory back when closed', () => {
        const round = () => {
            const doc = lamivex.open(sample);
            doc.composite();
            doc.decodeLayer(0);
            doc.close();
        };
        for (let i = 0; i < 20; ++i) round();
        const settled = lamivex.memoryUsage().wasm;
        for (let i = 0; i < 300; ++i) round();
        assert.equal(lamivex.memoryUsage().wasm, settled);
    });
});

test("the module's memory is let go when the last document closes, if it grew large", () => {
    const large = join(work, 'large.psd');
    execFileSync(nativeProgram('lamivex_bench_document'), [large, '3000', '3000']);
    const big = lamivex.open(readFileSync(large));
    big.decodeMerged();
    const small = lamivex.open(sample);
    assert.ok(lamivex.memoryUsage().wasm > 64 * 2 ** 20);
    big.close();
    assert.ok(lamivex.memoryUsage().wasm > 64 * 2 ** 20, 'kept while a document is open');
    small.close();
    assert.equal(lamivex.memoryUsage().wasm, 0);
    const again = lamivex.open(sample);
    assert.ok(lamivex.memoryUsage().wasm <= 32 * 2 ** 20);
    assert.deepEqual(again.decodeLayer(1).width, 160);
    again.close();
});

describe('readPsd', () => {
    test('gives the tree with pixels as ImageData-shaped objects', () => {
        const psd = lamivex.readPsd(sample, { useImageData: true });
        assert.deepEqual([psd.width, psd.height, psd.bitsPerChannel, psd.colorMode], [160, 120, 8, 3]);
        assert.equal(psd.imageData.data.length, 160 * 120 * 4);
        const hills = psd.children[1];
        assert.deepEqual([hills.name, hills.left, hills.top, hills.right, hills.bottom, hills.hidden], ['Hills', 0, 55, 160, 120, false]);
        assert.equal(hills.blendMode, 'normal');
        assert.equal(psd.children[4].hidden, true);
        assert.equal(psd.children[4].opacity, 128 / 255);
        assert.ok(hills.imageData.data instanceof Uint8ClampedArray);
        const doc = lamivex.open(sample);
        assert.deepEqual(hills.imageData.data, doc.decodeLayer(1, { mask: false }).data, 'the mask is not applied, as in ag-psd');
        const mask = doc.decodeMask(1);
        doc.close();
        const grey = hills.mask.imageData;
        assert.deepEqual([grey.width, grey.height], [mask.width, mask.height]);
        for (let i = 0; i < mask.data.length; ++i)
            assert.deepEqual(Array.from(grey.data.subarray(i * 4, i * 4 + 4)), [mask.data[i], mask.data[i], mask.data[i], 255]);
    });

    test('leaves out what the options skip', () => {
        const psd = lamivex.readPsd(sample, { skipLayerImageData: true, skipCompositeImageData: true, skipThumbnail: true });
        assert.equal(psd.imageData, undefined);
        assert.ok(psd.children.every((layer) => layer.imageData === undefined && layer.canvas === undefined));
        assert.equal(psd.children[1].mask.imageData, undefined);
        throwsCode(() => lamivex.readPsd(sample, { skipLayerImagedata: true }), codes.INVALID_ARGUMENT, /unknown option "skipLayerImagedata"/);
    });

    test('makes canvases through initializeCanvas', () => {
        const made = [];
        lamivex.initializeCanvas((width, height) => {
            const canvas = { width, height, getContext: () => ({
                createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
                putImageData: (image) => (canvas.image = image),
            }) };
            made.push(canvas);
            return canvas;
        });
        const psd = lamivex.readPsd(sample);
        assert.equal(psd.canvas.image.data.length, 160 * 120 * 4);
        assert.equal(psd.children[1].canvas.width, 160);
        assert.equal(made.length, 1 + 5 + 1);
        assert.equal(lamivex.readPsd(sample, { useImageData: true }).canvas, undefined);
    });
});

test('the CommonJS build is the same package', async () => {
    const require = createRequire(import.meta.url);
    const cjs = require(join(packageRoot, 'dist', 'lamivex.cjs'));
    assert.deepEqual(Object.keys(cjs).sort(), Object.keys(lamivex).sort());
    await cjs.ready();
    const doc = cjs.open(sample);
    assert.deepEqual(doc.composite().data, lamivex.open(sample).composite().data);
    doc.close();
    assert.throws(() => cjs.open(new Uint8Array(4)), cjs.LamivexError);
});
