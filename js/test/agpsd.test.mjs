// readPsd against ag-psd itself (installed for the benchmark in bench/web, never a dependency of the
// package): on every corpus document both read, the same tree with the same names, bounds, blend
// modes, opacity, flags, masks, depth and mode, and the same pixels, layer by layer, and the same merged
// image where it has no channel beyond the colour ones: 8 and 16 bits exactly, 32 bits (linear light)
// within 1/4096. Pixels are compared in RGB and greyscale only: ag-psd turns CMYK into RGB by a plain
// formula where the library converts through the document's profile. (Beyond the colour channels the
// two differ: the library takes the fourth channel for alpha and gives the colours as stored, matted
// on white; ag-psd takes it for alpha only where the layer count says so, and takes the white out.)
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';
import * as lamivex from '../dist/lamivex.mjs';
import { corpusFiles, readBytes, repositoryRoot } from './support.mjs';

const agPsdPath = join(repositoryRoot, 'bench', 'web', 'node_modules', 'ag-psd');
const files = [...corpusFiles('LAMIVEX_CORPUS'), ...corpusFiles('LAMIVEX_CORPUS2')];

const FIELDS = ['name', 'left', 'top', 'right', 'bottom', 'blendMode', 'opacity', 'hidden', 'clipping', 'transparencyProtected', 'id', 'opened'];
const MASK_FIELDS = ['left', 'top', 'right', 'bottom', 'defaultColor', 'disabled', 'positionRelativeToLayer', 'fromVectorData', 'userMaskDensity', 'userMaskFeather'];

function pick(object, fields) {
    return Object.fromEntries(fields.filter((field) => object[field] !== undefined).map((field) => [field, object[field]]));
}

const RGB_OR_GREY = new Set([1, 3]);

// An image's size and kind of values, and its bytes where they are compared as bytes; floats go to
// floats, in tree order, to be compared within a tolerance.
function pixels(image, floats) {
    if (!image) return null;
    const { width, height, data } = image;
    const out = { width, height, type: data.constructor.name };
    if (data instanceof Float32Array) floats.push(data);
    else out.data = Buffer.from(data.buffer, data.byteOffset, data.byteLength);
    return out;
}

// A node as both readers give it, in the fields both have; an empty image is no image.
function comparable(node, floats) {
    const out = pick(node, FIELDS);
    if (node.mask) out.mask = { ...pick(node.mask, MASK_FIELDS), image: pixels(node.mask.imageData, floats) };
    const image = pixels(node.imageData, floats);
    if (image && image.width * image.height > 0) out.image = image;
    if (node.children) out.children = node.children.map((child) => comparable(child, floats));
    return out;
}

function assertClose(ours, theirs, file) {
    assert.equal(ours.length, theirs.length, file);
    ours.forEach((values, k) => {
        for (let i = 0; i < values.length; ++i) {
            const expected = Math.min(1, Math.max(0, theirs[k][i])); // the library clamps linear light to 0..1
            if (Math.abs(values[i] - expected) > 1 / 4096) assert.fail(`${file}: image ${k}, value ${i}: ${values[i]}, ag-psd ${theirs[k][i]}`);
        }
    });
}

test('readPsd gives what ag-psd gives', { skip: (!existsSync(agPsdPath) && 'ag-psd is not installed in bench/web') || (files.length === 0 && 'LAMIVEX_CORPUS is not set') }, () => {
    const agPsd = createRequire(import.meta.url)(agPsdPath);
    agPsd.initializeCanvas(
        () => {
            throw new Error('no canvas');
        },
        (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }),
    );
    let compared = 0;
    for (const file of files) {
        const bytes = readBytes(file);
        let theirs;
        let ours;
        try {
            theirs = agPsd.readPsd(bytes, { useImageData: true, skipThumbnail: true });
            ours = lamivex.readPsd(bytes, { useImageData: true });
        } catch {
            continue; // a document one of them does not read
        }
        assert.deepEqual([ours.bitsPerChannel, ours.colorMode], [theirs.bitsPerChannel, theirs.colorMode], file);
        if (!RGB_OR_GREY.has(ours.colorMode)) {
            for (const psd of [ours, theirs]) delete psd.imageData;
            const strip = (node) => {
                delete node.imageData;
                if (node.mask) delete node.mask.imageData;
                node.children?.forEach(strip);
            };
            [...ours.children, ...(theirs.children ?? [])].forEach(strip);
        }
        const [ourFloats, theirFloats] = [[], []];
        assert.deepEqual(ours.children.map((node) => comparable(node, ourFloats)), (theirs.children ?? []).map((node) => comparable(node, theirFloats)), file);
        if (ours.channels === (ours.colorMode === 1 ? 1 : 3))
            assert.deepEqual(pixels(ours.imageData, ourFloats), pixels(theirs.imageData, theirFloats), `${file}: merged image`);
        assertClose(ourFloats, theirFloats, file);
        ++compared;
    }
    assert.ok(compared > 30, `${compared} documents compared`);
});
