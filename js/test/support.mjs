// What the package's tests share: where the native build, the corpora and the package are, the
// CRC-32 of the reference records, and the records themselves as the WebAssembly build gives them.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as zlib from 'node:zlib';

export const packageRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const repositoryRoot = resolve(packageRoot, '..');
/** The native build (scripts/build.sh): LAMIVEX_BUILD, else build/ of the repository. */
export const nativeBuild = resolve(process.env.LAMIVEX_BUILD || join(repositoryRoot, 'build'));

export function nativeProgram(name) {
    const path = join(nativeBuild, 'bin', name);
    if (!existsSync(path)) throw new Error(`${path} is missing: build the native tree first (scripts/build.sh)`);
    return path;
}

/** The .psd and .psb files of a corpus folder named by an environment variable ([] when unset). */
export function corpusFiles(variable) {
    const dir = process.env[variable];
    if (!dir) return [];
    return readdirSync(dir)
        .filter((name) => /\.ps[db]$/i.test(name))
        .sort()
        .map((name) => join(dir, name));
}

const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

export function crc32(data) {
    const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (typeof zlib.crc32 === 'function') return zlib.crc32(bytes) >>> 0;
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
}

// The reference program's bound on the images it decodes.
const LARGEST_IMAGE = 256 * 2 ** 20;
const KINDS = ['pixel', 'group', 'type', 'shape', 'smartobject', 'fill', 'adjustment'];
const oneLine = (text) => text.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r');
const rectText = (r) => `${r.left} ${r.top} ${r.right} ${r.bottom}`;
const area = (r) => Math.max(0, r.right - r.left) * Math.max(0, r.bottom - r.top);

/** The native records of files (tests/web/ReferenceRecords.cpp), one array of lines per file. */
export function nativeRecords(files) {
    const text = execFileSync(nativeProgram('lamivex_web_reference'), files, { maxBuffer: 1 << 30 }).toString('utf8');
    const out = [];
    for (const line of text.split('\n')) {
        if (line.startsWith('file ')) out.push([]);
        else if (line !== '') out[out.length - 1].push(normalFeather(line));
    }
    return out;
}

// The feather of a layer line as JavaScript prints the number (the C program prints %.17g).
function normalFeather(line) {
    if (!line.startsWith('layer ')) return line;
    const parts = line.split(' ');
    parts[32] = String(parseFloat(parts[32]));
    return parts.join(' ');
}

/** The same records from the package, for the bytes of one document. */
export function wasmRecords(lamivex, bytes) {
    const lines = [];
    let doc;
    try {
        doc = lamivex.open(bytes);
    } catch (error) {
        if (!(error instanceof lamivex.LamivexError)) throw error;
        return [`open ${error.code} ${oneLine(error.message)}`];
    }
    try {
        lines.push(`open 0 ${doc.width} ${doc.height} ${doc.channels} ${doc.layerCount} ${doc.recordCount} ${doc.merged === 'blank' ? 1 : 0} ` +
            `${doc.version} ${doc.colorMode} ${doc.bitsPerChannel}`);
        const image = (what, size, decode) => {
            if (size > LARGEST_IMAGE) return lines.push(`${what} skipped ${size}`);
            try {
                const result = decode();
                lines.push(`${what} 0 ${rectText(result)} ${crc32(result.data).toString(16).padStart(8, '0')}`);
            } catch (error) {
                if (!(error instanceof lamivex.LamivexError)) throw error;
                lines.push(`${what} ${error.code} ${oneLine(error.message)}`);
            }
        };
        const CHANNEL_KINDS = ['color', 'transparency', 'userMask', 'realMask', 'alpha', 'spot', 'other'];
        const channels = (index) => {
            const list = doc.channelList(index === -1 ? 'merged' : index);
            lines.push(`channels ${index} ${list.length}`);
            list.forEach((c, k) => {
                const size = area(c.bounds) * (c.bitsPerChannel === 16 ? 2 : c.bitsPerChannel === 32 ? 4 : 1);
                lines.push(`channel ${index} ${k} ${c.id} ${CHANNEL_KINDS.indexOf(c.kind)} ${c.compression} ${rectText(c.bounds)} ${c.bitsPerChannel} ${size} ${oneLine(c.name)}`);
                if (size > LARGEST_IMAGE) return lines.push(`plane ${index} ${k} skipped ${size}`);
                try {
                    lines.push(`plane ${index} ${k} 0 ${crc32(doc.decodeChannel(index === -1 ? 'merged' : index, k).data).toString(16).padStart(8, '0')}`);
                } catch (error) {
                    if (!(error instanceof lamivex.LamivexError)) throw error;
                    lines.push(`plane ${index} ${k} ${error.code} ${oneLine(error.message)}`);
                }
            });
        };
        const descendants = (layer) => layer.children.reduce((n, i) => n + 1 + descendants(doc.layers[i]), 0);
        for (const l of doc.layers) {
            const m = l.mask;
            const features = (l.effects ? 1 : 0) | (l.vectorMask ? 2 : 0);
            const maskText = m
                ? `1 ${m.enabled ? 1 : 0} ${rectText(m.bounds)} ${m.defaultColor} ${m.flags} ${m.density} ${m.feather === null ? 0 : 1} ${m.feather ?? 0}`
                : '0 0 0 0 0 0 0 0 0 0 0';
            lines.push(
                `layer ${l.index} ${l.record} ${l.parent ?? -1} ${l.depth} ${descendants(l)} ${l.children.length} ${KINDS.indexOf(l.kind)} ` +
                    `${l.groupOpen ? 1 : 0} ${rectText(l.bounds)} ${l.visible ? 1 : 0} ${l.effectiveVisible ? 1 : 0} ${l.opacity} ` +
                    `${l.fillOpacity} ${l.clipping} ${l.flags} ${l.layerId} ${l.groupId} ${features} ${maskText} ${oneLine(l.blendMode)} ${oneLine(l.name)}`,
            );
            const size = l.kind === 'group' ? 0 : area(l.bounds) * 4;
            image(`pixels ${l.index} 0`, size, () => doc.decodeLayer(l.index));
            image(`pixels ${l.index} 3`, size, () => doc.decodeLayer(l.index, { order: 'bgra', mask: false }));
            image(`pixels ${l.index} 4`, size * 2, () => doc.decodeLayer(l.index, { depth: 16 }));
            image(`mask ${l.index}`, m ? area(m.bounds) : 0, () => doc.decodeMask(l.index));
            channels(l.index);
        }
        const canvas = doc.width * doc.height * 4;
        image('merged', canvas, () => doc.decodeMerged());
        image('merged16', canvas * 2, () => doc.decodeMerged({ depth: 16 }));
        channels(-1);
        const variants = [{}, { order: 'bgra', background: [255, 255, 255], hide: doc.layerCount > 0 ? [doc.layerCount - 1] : [] }];
        const group = doc.layers.find((l) => l.kind === 'group');
        if (group) variants.push({ group: group.index });
        variants.forEach((options, v) => {
            let report = null;
            image(`composite ${v}`, canvas, () => {
                const result = doc.composite(options);
                report = result.report;
                return result;
            });
            if (report) lines.push(`report ${report.layersDrawn} ${oneLine(report.summary)}`);
        });
    } finally {
        doc.close();
    }
    return lines;
}

export function readBytes(path) {
    return readFileSync(path);
}
