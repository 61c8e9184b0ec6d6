// readPsd against ag-psd itself (installed for the benchmark in bench/web, never a dependency of the
// package): on every corpus document both read, the same tree with the same names, bounds, blend
// modes, opacity, flags, masks and pixels, layer by layer, and the same merged image where it has no
// channel beyond red, green and blue. (Beyond them the two differ: the library takes the fourth
// channel for alpha and gives the colours as stored, matted on white; ag-psd takes it for alpha only
// where the layer count says so, and takes the white out.)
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

function pixels(image) {
    return image ? { width: image.width, height: image.height, data: Buffer.from(image.data.buffer, image.data.byteOffset, image.data.byteLength) } : null;
}

// A node as both readers give it, in the fields both have; an empty image is no image.
function comparable(node) {
    const out = pick(node, FIELDS);
    if (node.mask) out.mask = { ...pick(node.mask, MASK_FIELDS), image: pixels(node.mask.imageData) };
    const image = pixels(node.imageData);
    if (image && image.width * image.height > 0) out.image = image;
    if (node.children) out.children = node.children.map(comparable);
    return out;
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
        assert.deepEqual(ours.children.map(comparable), (theirs.children ?? []).map(comparable), file);
        if (ours.channels === 3) assert.deepEqual(pixels(ours.imageData), pixels(theirs.imageData), `${file}: merged image`);
        ++compared;
    }
    assert.ok(compared > 30, `${compared} documents compared`);
});
