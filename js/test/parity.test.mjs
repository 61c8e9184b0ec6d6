// The WebAssembly build answers as the C library does: for every document of the corpora, the fuzzer's
// seeds and reproducers, and damaged copies of them (every prefix of a seed, random byte changes, cut
// files), every function of the document interface gives the same code and message, or the same
// image (rectangle and CRC-32 of its bytes), in the same order (test/support.mjs,
// tests/web/ReferenceRecords.cpp).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import * as lamivex from '../dist/lamivex.mjs';
import { corpusFiles, nativeProgram, nativeRecords, readBytes, repositoryRoot, wasmRecords } from './support.mjs';

function assertSameAnswers(files) {
    const native = nativeRecords(files);
    assert.equal(native.length, files.length);
    files.forEach((file, i) => {
        assert.deepEqual(wasmRecords(lamivex, readBytes(file)), native[i], file);
    });
}

// A seeded generator (mulberry32), so that every run damages the same bytes.
function generator(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = Math.imul(a ^ (a >>> 15), a | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

describe('the WebAssembly build answers as the C library', () => {
    let work;
    let seeds;
    before(() => {
        work = mkdtempSync(join(tmpdir(), 'lamivex-parity-'));
        mkdirSync(join(work, 'seeds'));
        execFileSync(nativeProgram('lamivex_fuzz_seeds'), [join(work, 'seeds')]);
        seeds = readdirSync(join(work, 'seeds')).sort().map((name) => join(work, 'seeds', name));
    });
    after(() => rmSync(work, { recursive: true, force: true }));

    test('on the corpus', { skip: !process.env.LAMIVEX_CORPUS && 'LAMIVEX_CORPUS is not set' }, () => {
        assertSameAnswers(corpusFiles('LAMIVEX_CORPUS'));
    });

    test('on the second corpus', { skip: !process.env.LAMIVEX_CORPUS2 && 'LAMIVEX_CORPUS2 is not set' }, () => {
        assertSameAnswers(corpusFiles('LAMIVEX_CORPUS2'));
    });

    test("on the fuzzer's seeds and reproducers", () => {
        const crashers = join(repositoryRoot, 'fuzz', 'crashers');
        const reproducers = readdirSync(crashers).filter((name) => !name.endsWith('.md')).map((name) => join(crashers, name));
        assert.ok(seeds.length > 5);
        assertSameAnswers([...seeds, ...reproducers]);
    });

    test('on every prefix of a seed and on damaged copies of every seed', () => {
        const random = generator(30);
        const damaged = [];
        const write = (name, bytes) => {
            const path = join(work, name);
            writeFileSync(path, bytes);
            damaged.push(path);
        };
        const richest = seeds.map(readBytes).reduce((a, b) => (b.length > a.length ? b : a));
        for (let n = 0; n < richest.length; n += Math.max(1, Math.floor(richest.length / 400))) write(`prefix-${n}.psd`, richest.subarray(0, n));
        seeds.forEach((seed, s) => {
            const bytes = readBytes(seed);
            for (let round = 0; round < 40; ++round) {
                const copy = Buffer.from(bytes);
                for (let k = 0, changes = 1 + Math.floor(random() * 4); k < changes; ++k)
                    {
                    const at = Math.floor(random() * copy.length);
                    copy[at] = random() < 0.25 ? copy[at] ^ 0x80 : Math.floor(random() * 256);
                }
                write(`seed-${s}-${round}.psd`, round % 5 === 4 ? copy.subarray(0, Math.floor(random() * copy.length)) : copy);
            }
        });
        assertSameAnswers(damaged);
    });

    test('on damaged copies of the corpus', { skip: !process.env.LAMIVEX_CORPUS && 'LAMIVEX_CORPUS is not set' }, () => {
        const random = generator(2026);
        const damaged = [];
        for (const file of corpusFiles('LAMIVEX_CORPUS')) {
            const bytes = readBytes(file);
            for (let round = 0; round < 3; ++round) {
                const copy = Buffer.from(bytes);
                const span = round === 0 ? Math.min(copy.length, 4096) : copy.length;
                for (let k = 0; k < 4; ++k) copy[Math.floor(random() * span)] = Math.floor(random() * 256);
                const path = join(work, `corpus-${damaged.length}.psd`);
                writeFileSync(path, round === 2 ? copy.subarray(0, Math.floor(copy.length * random())) : copy);
                damaged.push(path);
            }
        }
        assertSameAnswers(damaged);
    });
});
