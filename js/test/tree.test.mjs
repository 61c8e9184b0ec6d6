// The layer tree of every corpus document that opens is the lamivex program's `info --json`: the
// native shape field for field, and readPsd's ag-psd shape mapped from it name by name.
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

// ag-psd's node for a layer of info --json.
function expectedNode(layer, layers) {
    const b = layer.bounds;
    const node = {
        top: b.top,
        left: b.left,
        bottom: b.bottom,
        right: b.right,
        blendMode: lamivex.blendModes[layer.blendMode] ?? 'normal',
        opacity: layer.opacity / 255,
        transparencyProtected: (layer.flags & 1) !== 0,
        hidden: !layer.visible,
        clipping: layer.clipping === 1,
        name: layer.name,
    };
    if (layer.layerId !== 0) node.id = layer.layerId;
    if (layer.fillOpacity !== 255) node.fillOpacity = layer.fillOpacity / 255;
    if (layer.mask) {
        const m = layer.mask;
        node.mask = {
            top: m.bounds.top,
            left: m.bounds.left,
            bottom: m.bounds.bottom,
            right: m.bounds.right,
            defaultColor: m.defaultColor,
            disabled: !m.enabled,
            positionRelativeToLayer: (m.flags & 1) !== 0,
            fromVectorData: (m.flags & 8) !== 0,
        };
        if (m.density !== 255) node.mask.userMaskDensity = m.density / 255;
        if (m.feather !== null) node.mask.userMaskFeather = m.feather;
    }
    node.kind = layer.kind;
    node.index = layer.index;
    if (layer.kind === 'group') {
        node.opened = layer.groupOpen;
        node.children = layer.children.map((i) => expectedNode(layers[i], layers));
    }
    return node;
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
        assert.deepEqual(psd, {
            width: expected.width,
            height: expected.height,
            channels: expected.channels,
            bitsPerChannel: expected.bitsPerChannel,
            colorMode: expected.colorMode,
            children: expected.children.map((i) => expectedNode(expected.layers[i], expected.layers)),
        }, file);
        ++compared;
    }
    assert.ok(compared > 40, `${compared} documents compared`);
});
