// The lamivex npm package against ag-psd and @webtoon/psd in Node, and its WebAssembly against the
// native library: figures, not a test.
//
// For each document (the generated 6000 x 4000 document of eight RGBA layers, and the largest file of
// each corpus named by LAMIVEX_CORPUS and LAMIVEX_CORPUS2, or the files given), every layer's pixels
// and the merged image are read in one process: lamivex's readPsd, ag-psd's readPsd (useImageData)
// and @webtoon/psd (Psd.parse, every layer's composite() and the document's). Each run is a process of
// its own, so that its peak memory (maxRSS) is its own; the runs of the three alternate, ROUNDS times,
// and the medians are printed with their ratios. Then the package's open() with every layer and the
// merged image decoded, and its composite(), against lamivex_web_bench_native doing the same work.
// Finally the size of the module, gzipped.
//
//   node bench/web_bench.mjs [--build build] [--rounds 3] [FILE.psd...]
//
// Needs the package built (js/: npm ci && npm run build) and the peers installed (bench/web: npm ci).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const packageEntry = join(root, 'js', 'dist', 'lamivex.mjs');
const peers = join(here, 'web', 'node_modules');

// ---- One measured run, in a process of its own ---------------------------------------------------

async function run(reader, file) {
    const bytes = readFileSync(file);
    let start;
    if (reader === 'lamivex') {
        const lamivex = await import(packageEntry);
        await lamivex.ready();
        start = performance.now();
        lamivex.readPsd(bytes, { useImageData: true });
    } else if (reader === 'ag-psd') {
        const agPsd = (await import(join(peers, 'ag-psd', 'dist', 'index.js'))).default;
        agPsd.initializeCanvas(
            () => {
                throw new Error('no canvas in this benchmark');
            },
            (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }),
        );
        start = performance.now();
        agPsd.readPsd(bytes, { useImageData: true, skipThumbnail: true });
    } else if (reader === '@webtoon/psd') {
        const Psd = (await import(join(peers, '@webtoon', 'psd', 'dist', 'index.js'))).default;
        const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
        start = performance.now();
        const psd = Psd.parse(buffer);
        for (const layer of psd.layers) await layer.composite();
        await psd.composite();
    } else if (reader === 'wasm-decode' || reader === 'wasm-composite') {
        const lamivex = await import(packageEntry);
        await lamivex.ready();
        const times = [];
        for (let round = 0; round < 3; ++round) {
            start = performance.now();
            const doc = lamivex.open(bytes);
            if (reader === 'wasm-decode') {
                for (const layer of doc.layers) {
                    if (layer.kind !== 'group') doc.decodeLayer(layer.index, { mask: false });
                }
                doc.decodeMerged();
                times.push(performance.now() - start);
            } else {
                start = performance.now();
                doc.composite();
                times.push(performance.now() - start);
            }
            doc.close();
        }
        return { ms: median(times), maxRssMb: process.resourceUsage().maxRSS / 1024 };
    }
    const ms = performance.now() - start;
    return { ms, maxRssMb: process.resourceUsage().maxRSS / 1024 };
}

// ---- The benchmark ---------------------------------------------------------------------------------

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const n = sorted.length;
    return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

function measure(reader, file) {
    const out = execFileSync(process.execPath, ['--max-old-space-size=16384', fileURLToPath(import.meta.url), '--child', reader, file], {
        stdio: ['ignore', 'pipe', 'inherit'],
        maxBuffer: 1 << 20,
    });
    return JSON.parse(out.toString());
}

// The largest document of a corpus folder that the package reads.
async function largest(variable) {
    const dir = process.env[variable];
    if (!dir) return [];
    const lamivex = await import(packageEntry);
    const files = readdirSync(dir)
        .filter((name) => /\.ps[db]$/i.test(name))
        .map((name) => join(dir, name))
        .sort((a, b) => statSync(b).size - statSync(a).size);
    for (const file of files) {
        try {
            lamivex.open(readFileSync(file)).close();
            return [file];
        } catch {
            // not one it reads
        }
    }
    return [];
}

const fmt = (ms) => (ms >= 1000 ? `${(ms / 1000).toFixed(2)} s` : `${ms.toFixed(0)} ms`);

async function main(args) {
    let build = join(root, 'build');
    let rounds = 3;
    const files = [];
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === '--build') build = resolve(args[++i]);
        else if (args[i] === '--rounds') rounds = Math.max(1, Number(args[++i]));
        else files.push(resolve(args[i]));
    }
    const work = mkdtempSync(join(tmpdir(), 'lamivex-web-bench-'));
    try {
        if (files.length === 0) {
            const generated = join(work, 'bench-6000x4000.psd');
            execFileSync(join(build, 'bin', 'lamivex_bench_document'), [generated]);
            files.push(generated, ...(await largest('LAMIVEX_CORPUS')), ...(await largest('LAMIVEX_CORPUS2')));
        }
        console.log(`Node ${process.version}, ${cpus().length} cores, load average ${loadavg()[0].toFixed(2)}, ${rounds} rounds`);
        const readers = ['lamivex', 'ag-psd', '@webtoon/psd'];
        for (const file of files) {
            console.log(`\n${basename(file)} (${(statSync(file).size / 2 ** 20).toFixed(1)} MB)`);
            const results = Object.fromEntries(readers.map((reader) => [reader, []]));
            for (let round = 0; round < rounds; ++round) {
                for (const reader of readers) {
                    try {
                        results[reader].push(measure(reader, file));
                    } catch {
                        results[reader] = null; // it cannot read this document
                    }
                }
            }
            const ours = results.lamivex;
            if (ours === null) {
                console.log('  lamivex cannot read it');
                continue;
            }
            const oursMs = median(ours.map((r) => r.ms));
            const oursRss = median(ours.map((r) => r.maxRssMb));
            console.log('  reader          every layer + merged   peak RSS   time vs lamivex   memory vs lamivex');
            for (const reader of readers) {
                const runs = results[reader];
                if (runs === null) {
                    console.log(`  ${reader.padEnd(15)} cannot read it`);
                    continue;
                }
                const ms = median(runs.map((r) => r.ms));
                const rss = median(runs.map((r) => r.maxRssMb));
                console.log(`  ${reader.padEnd(15)} ${fmt(ms).padStart(20)} ${`${rss.toFixed(0)} MB`.padStart(10)} ` +
                    `${`${(ms / oursMs).toFixed(2)}x`.padStart(17)} ${`${(rss / oursRss).toFixed(2)}x`.padStart(19)}`);
            }
            const native = JSON.parse(execFileSync(join(build, 'bin', 'lamivex_web_bench_native'), [file, String(rounds)]));
            const decode = median(Array.from({ length: rounds }, () => measure('wasm-decode', file).ms));
            const composite = median(Array.from({ length: rounds }, () => measure('wasm-composite', file).ms));
            console.log(`  WebAssembly against native: decode ${fmt(decode)} / ${fmt(native.decodeMs)} = ${(decode / native.decodeMs).toFixed(2)}x, ` +
                `composite ${fmt(composite)} / ${fmt(native.compositeMs)} = ${(composite / native.compositeMs).toFixed(2)}x`);
        }
        const wasm = readFileSync(join(root, 'js', 'dist', 'lamivex.mjs'), 'utf8').match(/wasmBase64 = "([^"]*)"/)[1];
        const bytes = Buffer.from(wasm, 'base64');
        console.log(`\nlamivex.wasm: ${(bytes.length / 1024).toFixed(0)} KiB, ${(gzipSync(bytes, { level: 9 }).length / 1024).toFixed(0)} KiB gzipped`);
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
}

if (process.argv[2] === '--child') {
    console.log(JSON.stringify(await run(process.argv[3], process.argv[4])));
} else {
    await main(process.argv.slice(2));
}
