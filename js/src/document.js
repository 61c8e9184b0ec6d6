// The native shape: a document handle over lamivexdoc.h. Opening reads the structure (the header, the
// layer records, the tree); a layer's pixels are decoded when asked for, and the composite is drawn
// on request. A document holds a copy of the file in the module's memory until close().
import { LamivexError, codes, invalidArgument } from './errors.js';
import { FIELDS, engine } from './wasm.js';

// The program's words (lamivex info, the manifest, Python: psd-tools' words).
const KINDS = ['pixel', 'group', 'type', 'shape', 'smartobject', 'fill', 'adjustment'];
const ORDER = { rgba: 0, bgra: 1 };
const IGNORE_MASK = 2;
const RGBA16 = 4;
const COMPOSITE_GROUP = 4;
const COMPOSITE_BACKGROUND = 8;
const CHANNEL_KINDS = ['color', 'transparency', 'userMask', 'realMask', 'alpha', 'spot', 'other'];
const MERGED_IMAGE = -1;
const FEATURE_EFFECTS = 1;
const FEATURE_VECTOR_MASK = 2;
// The library's own ceiling for width and height.
const MAX_DIMENSION = 30001;

// Documents that were never closed give their memory back when they are collected.
const unclosed =
    typeof FinalizationRegistry === 'function'
        ? new FinalizationRegistry(({ module, handle, data }) => module.closeDocument(handle, data))
        : null;

/** The bytes of an ArrayBuffer, a typed array, a DataView or a Node Buffer, without copying. */
export function bytesOf(input) {
    if (input instanceof ArrayBuffer) return new Uint8Array(input);
    if (typeof SharedArrayBuffer === 'function' && input instanceof SharedArrayBuffer) return new Uint8Array(input);
    if (input && ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    if (input && input.buffer instanceof ArrayBuffer && Number.isInteger(input.byteLength))
        return new Uint8Array(input.buffer, input.byteOffset || 0, input.byteLength);
    throw invalidArgument('the document must be an ArrayBuffer, a typed array, a DataView or a Buffer');
}

// A new array of size elements; JavaScript's own refusal (a RangeError) becomes code 316.
export function newArray(Type, size) {
    try {
        return new Type(size);
    } catch (error) {
        if (error instanceof RangeError) throw new LamivexError(codes.NO_MEMORY, 'out of memory');
        throw error;
    }
}

// A blend key as the lamivex program prints it: printable ASCII kept, other bytes as \xNN.
function blendKey(bytes, at) {
    let key = '';
    for (let i = 0; i < 4 && bytes[at + i] !== 0; ++i) {
        const byte = bytes[at + i];
        key += byte >= 0x20 && byte < 0x7f && byte !== 0x5c ? String.fromCharCode(byte) : `\\x${byte.toString(16).padStart(2, '0')}`;
    }
    return key;
}

function rect(f, at) {
    return { left: f[at], top: f[at + 1], right: f[at + 2], bottom: f[at + 3] };
}

// An image over rectangle r.
function image(r, data) {
    return { ...r, width: r.right - r.left, height: r.bottom - r.top, data };
}

// The decode flags of options.depth: 8 (default) or 16 bits a value, and the array that holds them.
function depthOf(options) {
    const depth = options.depth ?? 8;
    if (depth === 8) return { flags: 0, Type: Uint8ClampedArray };
    if (depth === 16) return { flags: RGBA16, Type: Uint16Array };
    throw invalidArgument(`unknown depth ${depth}: 8 or 16`);
}

function orderOf(options) {
    const order = options.order ?? 'rgba';
    if (!(order in ORDER)) throw invalidArgument(`unknown pixel order "${order}": "rgba" or "bgra"`);
    return ORDER[order];
}

function indexList(list, what) {
    if (list === undefined || list === null) return new Int32Array(0);
    if (!Array.isArray(list) && !ArrayBuffer.isView(list)) throw invalidArgument(`${what} must be a list of layer indexes`);
    const out = Int32Array.from(list);
    if (out.some((value, i) => value !== Number(list[i]))) throw invalidArgument(`${what} must hold whole numbers`);
    return out;
}

// A background as [r, g, b] or "#rrggbb" (or "rrggbb"), packed 0xRRGGBB.
function backgroundOf(value) {
    if (typeof value === 'string') {
        const hex = value.startsWith('#') ? value.slice(1) : value;
        if (/^[0-9a-fA-F]{6}$/.test(hex)) return parseInt(hex, 16);
    } else if (Array.isArray(value) && value.length === 3 && value.every((c) => Number.isInteger(c) && c >= 0 && c <= 255)) {
        return (value[0] << 16) | (value[1] << 8) | value[2];
    }
    throw invalidArgument('background must be [red, green, blue] (0 to 255) or "#rrggbb"');
}

/** An open document (see open()). */
export class LamivexDocument {
    #module;
    #handle;
    #data;

    constructor(module, handle, data) {
        this.#module = module;
        this.#handle = handle;
        this.#data = data;
        const info = this.#call('LamivexWasm_Info', handle);
        if (info !== 0) throw module.failure(info);
        const f = module.fields(FIELDS.info);
        this.width = f[0];
        this.height = f[1];
        this.channels = f[2];
        this.merged = f[5] === 1 ? 'blank' : 'stored';
        this.version = f[6];
        this.colorMode = f[7];
        this.bitsPerChannel = f[8];
        this.layerCount = f[3];
        this.recordCount = f[4];
        this.layers = [];
        for (let i = 0; i < this.layerCount; ++i) this.layers.push(this.#layer(i));
        this.children = [];
        for (const layer of this.layers) (layer.parent === null ? this.children : this.layers[layer.parent].children).push(layer.index);
        unclosed?.register(this, { module, handle, data }, this);
    }

    #call(name, ...args) {
        if (this.#handle === 0) throw invalidArgument('the document is closed');
        return this.#module.call(name, ...args);
    }

    #layer(index) {
        const module = this.#module;
        const code = this.#call('LamivexWasm_Layer', this.#handle, index);
        if (code !== 0) throw module.failure(code);
        const f = Array.from(module.fields(FIELDS.layer));
        const present = f[23] === 1;
        return {
            index: f[0],
            name: module.text(f[8], f[34]),
            kind: KINDS[f[6]] ?? 'pixel',
            parent: f[2] < 0 ? null : f[2],
            depth: f[3],
            children: [],
            bounds: rect(f, 9),
            visible: f[13] !== 0,
            effectiveVisible: f[14] !== 0,
            opacity: f[15],
            fillOpacity: f[16],
            blendMode: blendKey(module.bytes, f[17]),
            clipping: f[18],
            flags: f[19],
            groupOpen: f[7] !== 0,
            maskEnabled: present && f[24] !== 0,
            mask: present
                ? {
                      enabled: f[24] !== 0,
                      bounds: rect(f, 25),
                      defaultColor: f[29],
                      flags: f[30],
                      density: f[31],
                      feather: f[32] !== 0 && Number.isFinite(f[33]) ? f[33] : null,
                  }
                : null,
            effects: (f[22] & FEATURE_EFFECTS) !== 0,
            vectorMask: (f[22] & FEATURE_VECTOR_MASK) !== 0,
            layerId: f[20],
            groupId: f[21],
            record: f[1],
        };
    }

    #checkIndex(index) {
        if (!Number.isInteger(index)) throw invalidArgument('a layer index must be a whole number');
    }

    // Runs a decode into a buffer of the module's memory of size bytes and copies the image out into a
    // new array of Type. Returns the array and the values the call left in the field buffer (the
    // image's rectangle, or a composite's report).
    #decode(size, Type, decode, fieldCount) {
        const module = this.#module;
        const at = size > 0 ? module.allocate(size) : 0;
        try {
            const code = decode(at, size);
            if (code !== 0) throw module.failure(code);
            const fields = Array.from(module.fields(fieldCount));
            const data = newArray(Type, size / Type.BYTES_PER_ELEMENT);
            if (size > 0) new Uint8Array(data.buffer).set(module.bytes.subarray(at, at + size));
            return { data, fields };
        } finally {
            module.release(at);
        }
    }

    /** Layer index's pixels: { left, top, right, bottom, width, height, data } over its bounds, 4 values
     *  a pixel. options.order: "rgba" (default) or "bgra"; options.mask: false leaves the user mask out
     *  of alpha; options.depth: 16 gives a Uint16Array of 0 to 65535. */
    decodeLayer(index, options = {}) {
        this.#checkIndex(index);
        const { flags: depthFlags, Type } = depthOf(options);
        const flags = orderOf(options) | depthFlags | (options.mask === false ? IGNORE_MASK : 0);
        const layer = this.layers[index];
        const b = layer ? layer.bounds : { left: 0, top: 0, right: 0, bottom: 0 };
        const area = layer && layer.kind !== 'group' ? Math.max(0, b.right - b.left) * Math.max(0, b.bottom - b.top) : 0;
        const { data, fields } = this.#decode(area * 4 * Type.BYTES_PER_ELEMENT, Type, (at, n) =>
            this.#call('LamivexWasm_DecodeLayer', this.#handle, index, flags, at, n), 4);
        return image(rect(fields, 0), data);
    }

    /** Layer index's user mask, one byte a pixel over the mask's own rectangle (empty when the layer
     *  stores no mask plane). */
    decodeMask(index) {
        this.#checkIndex(index);
        const mask = this.layers[index]?.mask;
        const b = mask ? mask.bounds : { left: 0, top: 0, right: 0, bottom: 0 };
        const size = Math.max(0, b.right - b.left) * Math.max(0, b.bottom - b.top);
        const { data, fields } = this.#decode(size, Uint8Array, (at, n) =>
            this.#call('LamivexWasm_DecodeMask', this.#handle, index, at, n), 4);
        return image(rect(fields, 0), data);
    }

    /** The merged image the file stores, the size of the canvas; options as decodeLayer's but mask. */
    decodeMerged(options = {}) {
        const { flags: depthFlags, Type } = depthOf(options);
        const flags = orderOf(options) | depthFlags;
        const { data, fields } = this.#decode(this.width * this.height * 4 * Type.BYTES_PER_ELEMENT, Type, (at, n) =>
            this.#call('LamivexWasm_DecodeMerged', this.#handle, flags, at, n), 4);
        return image(rect(fields, 0), data);
    }

    // A layer index, or 'merged' for the merged image.
    #imageIndex(index) {
        if (index === 'merged') return MERGED_IMAGE;
        if (!Number.isInteger(index) || index < 0) throw invalidArgument('a channel belongs to a layer index or to "merged"');
        return index;
    }

    /** The channels of layer index, or of the merged image ('merged'), in stored order: { id, kind
     *  ('color', 'transparency', 'userMask', 'realMask', 'alpha', 'spot', 'other'), compression (0 raw,
     *  1 run-length, 2 ZIP, 3 ZIP with prediction), bounds, bitsPerChannel, name }. */
    channelList(index) {
        const module = this.#module;
        const at = this.#imageIndex(index);
        const count = this.#call('LamivexWasm_ChannelCount', this.#handle, at);
        if (count < 0) throw module.failure(-count);
        const out = [];
        for (let k = 0; k < count; ++k) {
            const code = this.#call('LamivexWasm_Channel', this.#handle, at, k);
            if (code !== 0) throw module.failure(code);
            const f = Array.from(module.fields(FIELDS.channel));
            out.push({ id: f[0], kind: CHANNEL_KINDS[f[1]] ?? 'other', compression: f[2], bounds: rect(f, 3), bitsPerChannel: f[7], name: module.text(f[9], f[10]) });
        }
        return out;
    }

    /** Channel k of layer index (or 'merged') exactly as stored, one value a pixel over the channel's
     *  bounds: a Uint8Array (1 and 8 bits; 1-bit data 0 or 1, 1 black), a Uint16Array or a Float32Array. */
    decodeChannel(index, k) {
        const module = this.#module;
        const at = this.#imageIndex(index);
        if (!Number.isInteger(k)) throw invalidArgument('a channel number must be a whole number');
        const code = this.#call('LamivexWasm_Channel', this.#handle, at, k);
        if (code !== 0) throw module.failure(code);
        const f = Array.from(module.fields(FIELDS.channel));
        const Type = f[7] === 16 ? Uint16Array : f[7] === 32 ? Float32Array : Uint8Array;
        const { data } = this.#decode(f[8], Type, (plane, n) => this.#call('LamivexWasm_DecodeChannel', this.#handle, at, k, plane, n), 0);
        return image(rect(f, 3), data);
    }

    /** The visible layers flattened as Photoshop flattens them, the size of the canvas, with a report of
     *  what the file could only give as stored pixels. options: hide, show (layer or group indexes),
     *  group (composite one group's content alone), background ([r, g, b] or "#rrggbb"; else
     *  transparent), order. */
    composite(options = {}) {
        const module = this.#module;
        let flags = orderOf(options);
        let group = 0;
        if (options.group !== undefined && options.group !== null) {
            this.#checkIndex(options.group);
            flags |= COMPOSITE_GROUP;
            group = options.group;
        }
        let background = 0;
        if (options.background !== undefined && options.background !== null) {
            flags |= COMPOSITE_BACKGROUND;
            background = backgroundOf(options.background);
        }
        const hide = indexList(options.hide, 'hide');
        const show = indexList(options.show, 'show');
        const lists = module.allocate((hide.length + show.length) * 4 + 4);
        try {
            module.bytes.set(new Uint8Array(hide.buffer, hide.byteOffset, hide.byteLength), lists);
            module.bytes.set(new Uint8Array(show.buffer, show.byteOffset, show.byteLength), lists + hide.byteLength);
            const { data, fields } = this.#decode(this.width * this.height * 4, Uint8ClampedArray, (at, n) =>
                this.#call('LamivexWasm_Composite', this.#handle, flags, group, lists, hide.length, lists + hide.byteLength,
                    show.length, background, at, n), FIELDS.report);
            const canvas = { left: 0, top: 0, right: this.width, bottom: this.height };
            return { ...image(canvas, data), report: this.#report(fields) };
        } finally {
            module.release(lists);
        }
    }

    #report(f) {
        const module = this.#module;
        const names = ['layersDrawn', 'effects', 'adjustments', 'fills', 'texts', 'shapes', 'smartObjects',
            'vectorMasks', 'maskParameters', 'dissolves', 'blendIf', 'knockouts'];
        const report = {};
        names.forEach((name, i) => (report[name] = f[i]));
        report.exact = names.slice(1).every((name) => report[name] === 0);
        report.summary = module.text(this.#call('LamivexWasm_CompositeSummary') >>> 0);
        return report;
    }

    /** Releases the document and its copy of the file; later calls fail with code 318. */
    close() {
        if (this.#handle === 0) return;
        unclosed?.unregister(this);
        this.#module.closeDocument(this.#handle, this.#data);
        this.#handle = 0;
        this.#data = 0;
    }
}

/** Opens a PSD or PSB document held in memory. options.maxDimension limits width and height (at most
 *  and by default 30001); options.maxPixels is the pixel budget: a document whose canvas or any plane
 *  holds more pixels is refused (315) before anything is allocated for it (default about a gigapixel).
 *  The bytes are copied: the caller's buffer may change afterwards. */
export function open(input, options = {}) {
    const bytes = bytesOf(input);
    const maxDimension = options.maxDimension ?? MAX_DIMENSION;
    if (!Number.isInteger(maxDimension) || maxDimension < 0) throw invalidArgument('maxDimension must be a whole number from 0');
    const maxPixels = options.maxPixels ?? 0;
    if (!Number.isSafeInteger(maxPixels) || maxPixels < 0) throw invalidArgument('maxPixels must be a whole number from 1');
    const module = engine();
    const data = module.copyIn(bytes);
    const out = module.allocate(4);
    let handle = 0;
    try {
        const code = module.call('LamivexWasm_Open', data, bytes.byteLength, Math.min(maxDimension, MAX_DIMENSION), maxPixels, out);
        if (code !== 0) throw module.failure(code);
        handle = new Uint32Array(module.memory.buffer, out, 1)[0];
    } catch (error) {
        module.release(data);
        throw error;
    } finally {
        module.release(out);
    }
    module.adopt();
    try {
        return new LamivexDocument(module, handle, data);
    } catch (error) {
        module.closeDocument(handle, data);
        throw error;
    }
}

export { LamivexError, codes };
