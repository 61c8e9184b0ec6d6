// The WebAssembly module (lamivex.wasm, built from wasm/ in the repository) and the calls into it.
// The module ships inside the package as base64 text, so nothing is fetched at run time. It imports
// the notice that its memory grew, WASI's exit and clock, and the file calls of the C library, which
// nothing in it makes for a document in memory (they answer ENOSYS); its exports are the binding's functions
// (wasm/Bindings.cpp), which pass plain numbers and return records as a row of doubles.
import { wasmBase64 } from 'lamivex:wasm-binary';
import { LamivexError, codes } from './errors.js';

// How many values each record writes (wasm/Bindings.cpp): info, layer, composite report, channel.
export const FIELDS = Object.freeze({ info: 9, layer: 35, report: 12, channel: 11 });

// The memory an instance with no open document may keep (see Engine.closeDocument).
const RETAINED_MEMORY = 64 * 2 ** 20;

const utf8 = new TextDecoder('utf-8');

function moduleBytes() {
    if (typeof Buffer === 'function') return Buffer.from(wasmBase64, 'base64');
    const text = atob(wasmBase64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
}

class ModuleExit extends Error {}

// WASI's "function not supported".
const ENOSYS = 52;
const unsupported = () => ENOSYS;
const unsupportedSyscall = () => -ENOSYS;

// The imports of one instance. `late.memory` is set once the instance exists: the clock writes into it.
function imports() {
    const late = { memory: null };
    return {
        late,
        env: {
            // Views are renewed when their buffer changes (Engine.bytes), so growth needs no work here.
            emscripten_notify_memory_growth() {},
            __syscall_unlink: unsupportedSyscall,
            __syscall_rmdir: unsupportedSyscall,
        },
        wasi_snapshot_preview1: {
            proc_exit(status) {
                throw new ModuleExit(`the module exited with status ${status}`);
            },
            // LittleCMS dates the colour profiles it makes: the wall clock, in nanoseconds.
            clock_time_get(id, precision, at) {
                if (late.memory === null) return 28; // EINVAL: no memory to write into yet
                new DataView(late.memory.buffer).setBigUint64(at >>> 0, BigInt(Date.now()) * 1000000n, true);
                return 0;
            },
            fd_write: unsupported,
            fd_read: unsupported,
            fd_close: unsupported,
            fd_seek: unsupported,
        },
    };
}

function instantiated(instance, imported) {
    imported.late.memory = instance.exports.memory;
    return instance;
}

/** One instance of the module, its memory and its calls. An instance whose code trapped (a fault of
 *  the module, never of a document) is retired: its documents fail, and the next document gets a new
 *  instance. */
export class Engine {
    constructor(instance) {
        this.exports = instance.exports;
        this.memory = instance.exports.memory;
        this.retired = false;
        this.documents = 0;
        this.exports._initialize();
        this.fieldsAt = this.exports.LamivexWasm_Fields() >>> 0;
        for (const [kind, count] of [['info', 0], ['layer', 1], ['report', 2], ['channel', 3]]) {
            if (this.exports.LamivexWasm_FieldCount(count) !== FIELDS[kind])
                throw new LamivexError(codes.GENERIC_ERROR, `lamivex.wasm does not match this package (${kind})`);
        }
        this.view = new Uint8Array(this.memory.buffer);
    }

    /** The module's memory as bytes (a new view after the memory grew). */
    get bytes() {
        if (this.view.buffer !== this.memory.buffer) this.view = new Uint8Array(this.memory.buffer);
        return this.view;
    }

    /** The first count values of the last record. */
    fields(count) {
        return new Float64Array(this.memory.buffer, this.fieldsAt, count);
    }

    /** A document was opened on this instance. */
    adopt() {
        this.documents += 1;
    }

    /** Closes a document of this instance and frees its copy of the file. When it was the last one and
     *  the memory has grown beyond RETAINED_MEMORY, the instance is let go, so that its memory goes
     *  back to the system (a WebAssembly memory never shrinks); the next document gets a new one. */
    closeDocument(handle, data) {
        if (this.retired) return;
        this.call('LamivexWasm_Close', handle);
        this.release(data);
        this.documents -= 1;
        if (this.documents === 0 && this.memory.buffer.byteLength > RETAINED_MEMORY && shared === this) shared = null;
    }

    /** Calls an export; a trap retires this instance and becomes a LamivexError. */
    call(name, ...args) {
        if (this.retired) throw new LamivexError(codes.GENERIC_ERROR, 'the WebAssembly instance of this document failed earlier');
        try {
            return this.exports[name](...args);
        } catch (error) {
            if (error instanceof LamivexError) throw error;
            this.retired = true;
            if (shared === this) shared = null;
            const message = error instanceof RangeError ? 'out of memory' : `the WebAssembly module failed: ${error.message}`;
            throw new LamivexError(error instanceof RangeError ? codes.NO_MEMORY : codes.GENERIC_ERROR, message);
        }
    }

    /** size bytes of the module's memory; LamivexError 316 when it cannot grow. */
    allocate(size) {
        const at = this.call('malloc', size) >>> 0;
        if (at === 0) throw new LamivexError(codes.NO_MEMORY, 'out of memory');
        return at;
    }

    release(at) {
        if (at !== 0 && !this.retired) this.call('free', at);
    }

    /** A copy of bytes into the module's memory; the caller releases it. */
    copyIn(bytes) {
        const at = this.allocate(Math.max(1, bytes.byteLength));
        this.bytes.set(bytes, at);
        return at;
    }

    /** UTF-8 text at a pointer, length bytes long or up to its NUL. */
    text(at, length) {
        const bytes = this.bytes;
        let end = at;
        if (length === undefined) {
            while (bytes[end] !== 0) ++end;
        } else {
            end = at + length;
        }
        return utf8.decode(bytes.subarray(at, end));
    }

    /** The error of the call that returned code. */
    failure(code) {
        return new LamivexError(code, this.text(this.call('LamivexWasm_ErrorMessage') >>> 0));
    }
}

let shared = null;
let compiled = null;

/** The instance documents open on: made at the first need (synchronously), or by ready(). */
export function engine() {
    if (shared === null) {
        try {
            if (compiled === null) compiled = new WebAssembly.Module(moduleBytes());
            const imported = imports();
            shared = new Engine(instantiated(new WebAssembly.Instance(compiled, imported), imported));
        } catch (error) {
            if (error instanceof LamivexError) throw error;
            throw new LamivexError(codes.GENERIC_ERROR,
                `lamivex.wasm cannot be loaded here (${error.message}); await ready() first where code must be compiled asynchronously`);
        }
    }
    return shared;
}

/** The bytes the module's memory holds now: it grows as documents need, never shrinks, and is let go
 *  when the last document closes if it grew beyond 64 MB (0 then, and before the module is loaded). */
export function memoryUsage() {
    return { wasm: shared === null ? 0 : shared.memory.buffer.byteLength };
}

/** Compiles and instantiates the module asynchronously (a browser's main thread may refuse to do it
 *  synchronously). Calling it is optional in Node and in workers. */
export async function ready() {
    if (shared !== null) return;
    try {
        if (compiled === null) compiled = await WebAssembly.compile(moduleBytes());
        const imported = imports();
        const instance = instantiated(await WebAssembly.instantiate(compiled, imported), imported);
        if (shared === null) shared = new Engine(instance);
    } catch (error) {
        if (error instanceof LamivexError) throw error;
        throw new LamivexError(codes.GENERIC_ERROR, `lamivex.wasm cannot be loaded here (${error.message})`);
    }
}
