// The viewer page (viewer/) in headless Chromium, driven through the DevTools protocol: open the sample,
// see its tree and thumbnails, switch a layer (and a corpus document's group) off and on and compare the
// canvas with the compositor's bytes, export the composite and a layer as PNG files and read them back.
// LAMIVEX_VIEWER_SCREENSHOT=FILE.png also saves a screenshot of the page with the sample, or with the
// document LAMIVEX_VIEWER_SCREENSHOT_DOCUMENT names (for the documentation).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import * as lamivex from '../dist/lamivex.mjs';
import { corpusFiles, nativeProgram, packageRoot } from './support.mjs';

const chromium = process.env.LAMIVEX_CHROMIUM || '/usr/bin/chromium';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css' };

// The package folder over HTTP on the loopback interface, as any static server would serve it.
function serve() {
    const server = createServer((request, response) => {
        const path = normalize(join(packageRoot, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
        if (!path.startsWith(packageRoot) || !existsSync(path)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { 'content-type': types[extname(path)] || 'application/octet-stream' });
        response.end(readFileSync(path));
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The RGBA bytes of a PNG file the viewer wrote (8-bit RGBA, unfiltered rows).
function readPng(bytes) {
    assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    let at = 8;
    let width = 0;
    let height = 0;
    const idat = [];
    while (at < bytes.length) {
        const length = bytes.readUInt32BE(at);
        const type = bytes.toString('latin1', at + 4, at + 8);
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            assert.deepEqual([...body.subarray(8, 13)], [8, 6, 0, 0, 0]);
        } else if (type === 'IDAT') idat.push(body);
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(idat));
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; ++y) {
        assert.equal(raw[y * (width * 4 + 1)], 0);
        data.set(raw.subarray(y * (width * 4 + 1) + 1, (y + 1) * (width * 4 + 1)), y * width * 4);
    }
    return { width, height, data };
}

describe('the viewer in Chromium', { skip: !existsSync(chromium) && `${chromium} is missing` }, () => {
    let server;
    let browser;
    let page;
    let work;
    let sample;

    before(async () => {
        work = mkdtempSync(join(tmpdir(), 'lamivex-viewer-'));
        sample = join(work, 'sample.psd');
        execFileSync(nativeProgram('lamivex-sample'), [sample]);
        server = await serve();
        browser = await puppeteer.launch({
            executablePath: chromium,
            headless: true,
            userDataDir: join(work, 'profile'),
            args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--disable-quic'],
        });
        page = await browser.newPage();
        await page.setViewport({ width: 1100, height: 640 });
        page.on('pageerror', (error) => assert.fail(`the page failed: ${error.message}`));
        const session = await page.createCDPSession();
        await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: join(work, 'downloads') });
        await page.goto(`http://127.0.0.1:${server.address().port}/viewer/index.html`);
    });

    after(async () => {
        await browser?.close();
        server?.close();
        rmSync(work, { recursive: true, force: true });
    });

    async function openDocument(path) {
        const input = await page.$('#file');
        await input.uploadFile(path);
        await page.waitForFunction(() => document.body.dataset.state === 'ready' && document.body.dataset.thumbnails === 'done', { timeout: 60000 });
    }

    // The canvas's pixels (the document's are opaque here, so the canvas keeps them exactly).
    const canvasPixels = () =>
        page.evaluate(() => {
            const canvas = document.getElementById('composite');
            return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
        });

    async function toggle(name) {
        const item = await page.evaluateHandle((name) => [...document.querySelectorAll('#layers li')].find((li) => li.querySelector('.name').title.startsWith(`${name} (`)), name);
        await (await item.$('input')).click();
        await page.waitForFunction(() => document.body.dataset.state === 'ready', { timeout: 60000 });
    }

    async function download(button, name) {
        await page.click(button);
        const file = join(work, 'downloads', name);
        for (let i = 0; i < 100 && !existsSync(file); ++i) await new Promise((resolve) => setTimeout(resolve, 100));
        return readPng(readFileSync(file));
    }

    test('opens the sample and shows its tree, thumbnails and composite, with progress on the way', async () => {
        await page.evaluate(() => {
            window.statusTexts = [];
            new MutationObserver(() => window.statusTexts.push(document.getElementById('status').textContent)).observe(
                document.getElementById('status'), { childList: true, characterData: true, subtree: true });
        });
        await openDocument(sample);
        const texts = await page.evaluate(() => window.statusTexts);
        for (const step of ['Reading sample.psd…', 'Opening…', 'Compositing…', 'Thumbnails 1 of 5', 'Thumbnails 5 of 5'])
            assert.ok(texts.includes(step), `"${step}" shown (${texts.join(' | ')})`);
        assert.equal(texts.at(-1), '', 'the status is cleared at the end');
        const names = await page.$$eval('#layers li .name', (items) => items.map((item) => item.textContent));
        assert.deepEqual(names, ['Hidden note', 'Sun', 'Дерево', 'Hills', 'Background']);
        const doc = lamivex.open(readFileSync(sample));
        assert.deepEqual(await canvasPixels(), Array.from(doc.composite().data));
        const thumbnailsDrawn = await page.$$eval('#layers canvas', (canvases) =>
            canvases.filter((canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.some((v) => v !== 0)).length);
        assert.equal(thumbnailsDrawn, 5, 'every layer with pixels shows its thumbnail');
        doc.close();
    });

    test('redraws the composite when a layer is switched off and on', async () => {
        const doc = lamivex.open(readFileSync(sample));
        await toggle('Sun');
        assert.deepEqual(await canvasPixels(), Array.from(doc.composite({ hide: [3] }).data));
        await toggle('Hidden note');
        assert.deepEqual(await canvasPixels(), Array.from(doc.composite({ hide: [3], show: [4] }).data));
        await toggle('Sun');
        assert.deepEqual(await canvasPixels(), Array.from(doc.composite({ show: [4] }).data));
        doc.close();
    });

    test('exports the composite and a layer as PNG files with the exact bytes', async () => {
        const doc = lamivex.open(readFileSync(sample));
        const composite = await download('#export-composite', 'sample.png');
        assert.deepEqual(composite, { width: 160, height: 120, data: doc.composite({ show: [4] }).data });
        await page.click('#layers li[data-index="3"]');
        const layer = await download('#export-layer', 'sample-layer-3.png');
        const sun = doc.decodeLayer(3);
        assert.deepEqual(layer, { width: sun.width, height: sun.height, data: sun.data });
        doc.close();
    });

    test('switches a group off and on in a corpus document', { skip: !process.env.LAMIVEX_CORPUS && 'LAMIVEX_CORPUS is not set' }, async () => {
        const file = corpusFiles('LAMIVEX_CORPUS').find((path) => path.endsWith('psdtools__group.psd'));
        await openDocument(file);
        const doc = lamivex.open(readFileSync(file));
        const group = doc.layers.find((layer) => layer.kind === 'group');
        const opaque = (image) => Array.from(image.data);
        await toggle(group.name);
        assert.deepEqual(await canvasPixels(), opaque(doc.composite({ hide: [group.index] })));
        await toggle(group.name);
        assert.deepEqual(await canvasPixels(), opaque(doc.composite()));
        doc.close();
    });

    test('gives a screenshot for the documentation', { skip: !process.env.LAMIVEX_VIEWER_SCREENSHOT && 'LAMIVEX_VIEWER_SCREENSHOT is not set' }, async () => {
        await openDocument(process.env.LAMIVEX_VIEWER_SCREENSHOT_DOCUMENT || sample);
        await page.click('#layers li:nth-child(2)');
        await page.screenshot({ path: process.env.LAMIVEX_VIEWER_SCREENSHOT });
    });

    test("reads on the page's own thread too, compiled synchronously or after ready()", async () => {
        const bytes = [...readFileSync(sample)];
        const answers = await page.evaluate(async (bytes) => {
            const lamivex = await import('/dist/lamivex.mjs');
            const document = new Uint8Array(bytes);
            const first = lamivex.readPsd(document, { useImageData: true, skipLayerImageData: true });
            await lamivex.ready();
            const doc = lamivex.open(document);
            const composite = doc.composite();
            doc.close();
            return [first.children.map((layer) => layer.name), first.imageData.data.length, composite.report.summary];
        }, bytes);
        assert.deepEqual(answers, [['Background', 'Hills', 'Дерево', 'Sun', 'Hidden note'], 160 * 120 * 4, 'exact: the file holds everything that was drawn']);
    });

    test('says what is wrong with a file that is not a document', async () => {
        const input = await page.$('#file');
        const notes = join(work, 'notes.psd');
        execFileSync('sh', ['-c', `echo 'hello' > '${notes}'`]);
        await input.uploadFile(notes);
        await page.waitForFunction(() => document.body.dataset.state === 'failed', { timeout: 60000 });
        assert.equal(await page.$eval('#status', (s) => s.textContent), 'not a PSD file: it looks like text (code 312)');
    });
});
