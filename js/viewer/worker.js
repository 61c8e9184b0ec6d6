// The viewer's decoding, off the page's thread: the document stays open here, and the page asks for
// composites, thumbnails and exports by message. Progress is reported per step (opening, compositing,
// each layer's thumbnail), and every failure as the library's code and message.
import { open } from '../dist/lamivex.mjs';
import { encodePng } from './png.js';

const THUMBNAIL = { width: 80, height: 60 };
let doc = null;
let generation = 0; // a newer document stops the thumbnails of an older one
let wanted = null; // the latest composite asked for; older ones are dropped
let compositing = false;

const post = (message, transfer = []) => self.postMessage(message, transfer);
const progress = (text, done, total) => post({ type: 'progress', text, done, total });
const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

// A small copy of an image (nearest pixel of each cell), fitted into THUMBNAIL.
function thumbnail(image) {
    const scale = Math.min(THUMBNAIL.width / image.width, THUMBNAIL.height / image.height, 1);
    const width = Math.max(1, Math.round(image.width * scale));
    const height = Math.max(1, Math.round(image.height * scale));
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; ++y) {
        const sy = Math.min(image.height - 1, Math.floor((y + 0.5) / scale));
        for (let x = 0; x < width; ++x) {
            const sx = Math.min(image.width - 1, Math.floor((x + 0.5) / scale));
            data.set(image.data.subarray((sy * image.width + sx) * 4, (sy * image.width + sx) * 4 + 4), (y * width + x) * 4);
        }
    }
    return { width, height, data };
}

async function composite() {
    if (compositing) return;
    compositing = true;
    try {
        while (wanted !== null && doc !== null) {
            const { hide, show, serial } = wanted;
            wanted = null;
            progress('Compositing…');
            const image = doc.composite({ hide, show });
            post({ type: 'composite', serial, image: { width: image.width, height: image.height, data: image.data }, report: image.report.summary }, [image.data.buffer]);
            await pause();
        }
    } finally {
        compositing = false;
    }
}

// Every layer's thumbnail, top-most first; a group's is its content composited alone.
async function thumbnails(ofGeneration) {
    const layers = [...doc.layers].reverse();
    for (let i = 0; i < layers.length; ++i) {
        await pause(); // composites asked for meanwhile go first
        if (ofGeneration !== generation) return;
        progress(`Thumbnails ${i + 1} of ${layers.length}`, i, layers.length);
        const layer = layers[i];
        const image = layer.kind === 'group' ? doc.composite({ group: layer.index }) : doc.decodeLayer(layer.index);
        if (image.width === 0 || image.height === 0) continue;
        const small = thumbnail(image);
        post({ type: 'thumbnail', index: layers[i].index, image: small }, [small.data.buffer]);
    }
    progress('', layers.length, layers.length);
    post({ type: 'idle' });
}

async function exportPng(what, index, serialHide) {
    const image = what === 'composite' ? doc.composite(serialHide) : doc.decodeLayer(index);
    if (image.width === 0 || image.height === 0) throw Object.assign(new Error('this layer has no pixels'), { code: 0 });
    post({ type: 'png', what, index, blob: await encodePng(image) });
}

self.onmessage = async ({ data: message }) => {
    try {
        switch (message.type) {
            case 'open': {
                doc?.close();
                doc = null;
                const mine = ++generation;
                progress('Opening…');
                doc = open(message.buffer);
                const { width, height, merged, layers, children } = doc;
                post({ type: 'opened', document: { width, height, merged, layers, children } });
                wanted = { hide: [], show: [], serial: 0 };
                await composite();
                await thumbnails(mine);
                break;
            }
            case 'composite':
                wanted = message;
                await composite();
                break;
            case 'export':
                await exportPng(message.what, message.index, { hide: message.hide, show: message.show });
                break;
        }
    } catch (error) {
        post({ type: 'error', code: error.code, message: error.message });
    }
};
