// The layer tree of every corpus document that opens is the lamivex program's `info --json`: the
// native shape field for field, and readPsd's tree in the same order with the same kinds and names.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import * as lamivex from '../dist/lamivex.mjs';
import { corpusFiles, nativeProgram, readBytes } from './support.mjs';

const files = [...corpusFiles('LAMIVEX_CORPUS'), ...corpusFiles('LAMIVEX_CORPUS2')];

function info(file) {
    try {
        return JSON.parse(execFileSync(nativeProgram('lamivex'), ['info', file, '--json'], { stdio: ['ignore', 'pipe', 'ignore'] }));
    } catch (error) {
        if (error.status === 1) return null; // the document does not open
        throw error;
    }
}

// readPsd's tree reduced to what ag-psd does not give (its fields are compared with ag-psd's own in
// agpsd.test.mjs): each node's kind, record index and name, in order.
function outline(node) {
    const out = { name: node.name, kind: node.kind, index: node.index };
    if (node.children) out.children = node.children.map(outline);
    return out;
}

function expectedOutline(layer, layers) {
    const out = { name: layer.name, kind: layer.kind, index: layer.index };
    if (layer.kind === 'group') out.children = layer.children.map((i) => expectedOutline(layers[i], layers));
    return out;
}

test('the tree is what lamivex info --json prints', { skip: files.length === 0 && 'LAMIVEX_CORPUS is not set' }, () => {
    let compared = 0;
    for (const file of files) {
        const expected = info(file);
        if (expected === null) continue;
        delete expected.file;
        const doc = lamivex.open(readBytes(file));
        try {
            const { width, height, channels, version, colorMode, bitsPerChannel, merged, layerCount, recordCount, children, layers } = doc;
            assert.deepEqual({ width, height, channels, version, colorMode, bitsPerChannel, merged, layerCount, recordCount, children, layers }, expected, file);
        } finally {
            doc.close();
        }
        const psd = lamivex.readPsd(readBytes(file), { skipLayerImageData: true, skipCompositeImageData: true });
        const { width, height, channels, bitsPerChannel, colorMode } = psd;
        assert.deepEqual(
            { width, height, channels, bitsPerChannel, colorMode, children: psd.children.map(outline) },
            {
                width: expected.width,
                height: expected.height,
                channels: expected.channels,
                bitsPerChannel: expected.bitsPerChannel,
                colorMode: expected.colorMode,
                children: expected.children.map((i) => expectedOutline(expected.layers[i], expected.layers)),
            },
            file,
        );
        ++compared;
    }
    assert.ok(compared > 40, `${compared} documents compared`);
});
