// Type declarations of the lamivex package (ES module and CommonJS alike).

/** Result codes of the library (lamivex.h and lamivexdoc.h). */
export declare const codes: Readonly<{
    OK: 0;
    UNSUPPORTED: 1;
    FILE_ERROR: 100;
    GENERIC_ERROR: 301;
    OUT_OF_FILE: 303;
    BAD_HEADER: 305;
    TOO_LARGE: 306;
    NOT_RGB: 307;
    NOT_8BIT: 308;
    CORRUPT_RLE: 310;
    BAD_INDEX: 311;
    NOT_PSD: 312;
    PSB: 313;
    COMPRESSION: 314;
    PLANE_TOO_LARGE: 315;
    NO_MEMORY: 316;
    BUFFER_TOO_SMALL: 317;
    INVALID_ARGUMENT: 318;
}>;

/** Every failure: the library's result code and its message. */
export declare class LamivexError extends Error {
    readonly name: 'LamivexError';
    readonly code: number;
    constructor(code: number, message: string);
}

/** Anything that holds the document's bytes. */
export type DocumentBytes = ArrayBuffer | ArrayBufferView | { buffer: ArrayBufferLike; byteOffset?: number; byteLength: number };

/** Compiles the WebAssembly module asynchronously. Optional in Node and in workers; on a browser's main
 *  thread call it (once) before the first open() or readPsd(). */
export declare function ready(): Promise<void>;

/** The bytes the WebAssembly module's memory holds now: it grows as documents need and never shrinks
 *  (0 before the module is loaded). */
export declare function memoryUsage(): { wasm: number };

// ---- The native shape -------------------------------------------------------------------------------

export interface Rect {
    left: number;
    top: number;
    /** Exclusive. */
    right: number;
    /** Exclusive. */
    bottom: number;
}

/** The words of `lamivex info` (psd-tools' words). */
export type LayerKind = 'pixel' | 'group' | 'type' | 'shape' | 'smartobject' | 'fill' | 'adjustment';

export interface MaskInfo {
    enabled: boolean;
    /** The mask's own rectangle in document pixels. */
    bounds: Rect;
    /** The mask's value outside its rectangle: 0 hides, 255 shows. */
    defaultColor: number;
    flags: number;
    /** 0 to 255; 255 when not stored. */
    density: number;
    /** Feather radius in pixels; null when not stored. */
    feather: number | null;
}

/** One layer or group, as `lamivex info --json` describes it. */
export interface LayerInfo {
    /** 0 is the bottom-most layer; a group comes right after its layers. */
    index: number;
    name: string;
    kind: LayerKind;
    /** The group that holds it; null at the top level. */
    parent: number | null;
    depth: number;
    /** A group's layers right inside it, bottom first. */
    children: number[];
    bounds: Rect;
    /** Its own visibility flag. */
    visible: boolean;
    /** Visible, and so is every group above it. */
    effectiveVisible: boolean;
    /** 0 to 255. */
    opacity: number;
    /** 0 to 255; 255 when not stored. */
    fillOpacity: number;
    /** The blend key: "norm", "mul ", ... and "pass" for a pass-through group. */
    blendMode: string;
    /** 1 when clipped to the layer below. */
    clipping: number;
    flags: number;
    groupOpen: boolean;
    maskEnabled: boolean;
    mask: MaskInfo | null;
    /** Layer effects are on (they are not drawn). */
    effects: boolean;
    vectorMask: boolean;
    layerId: number;
    groupId: number;
    /** The layer record in the file. */
    record: number;
}

/** Pixels over a rectangle of the document: rows top-down, packed; shaped like ImageData. */
export interface Image<Data = Uint8ClampedArray> extends Rect {
    width: number;
    height: number;
    data: Data;
}

export interface DecodeOptions {
    /** Byte order of a pixel: "rgba" (default) or "bgra". */
    order?: 'rgba' | 'bgra';
}

export interface DepthDecodeOptions extends DecodeOptions {
    /** 8 (default): a Uint8ClampedArray; 16: a Uint16Array of 0 to 65535. */
    depth?: 8 | 16;
}

export interface LayerDecodeOptions extends DepthDecodeOptions {
    /** false: leave the user mask out of alpha (default true). */
    mask?: boolean;
}

export interface CompositeOptions extends DecodeOptions {
    /** Layers or groups drawn hidden, whatever their flag (wins over show). */
    hide?: ArrayLike<number>;
    /** Layers or groups drawn visible, whatever their flag (not inside a hidden group). */
    show?: ArrayLike<number>;
    /** Composite only this group's content, in place on the canvas. */
    group?: number;
    /** An opaque background, [red, green, blue] or "#rrggbb"; transparent when not given. */
    background?: [number, number, number] | string;
}

/** What the composite could only draw from stored pixels (counts of drawn layers). */
export interface CompositeReport {
    layersDrawn: number;
    effects: number;
    adjustments: number;
    fills: number;
    texts: number;
    shapes: number;
    smartObjects: number;
    vectorMasks: number;
    maskParameters: number;
    dissolves: number;
    blendIf: number;
    knockouts: number;
    /** Every count but layersDrawn is 0: the file holds everything that was drawn. */
    exact: boolean;
    /** The same in words, e.g. "exact: the file holds everything that was drawn". */
    summary: string;
}

export interface OpenOptions {
    /** Largest width and height accepted (default and at most 30001). */
    maxDimension?: number;
    /** The pixel budget: a document whose canvas or any plane holds more pixels is refused (315) before
     *  anything is allocated (default about a gigapixel). */
    maxPixels?: number;
}

/** A channel as the file stores it. */
export interface ChannelInfo {
    /** A layer's stored channel id (0, 1 ... colour; -1 transparency, -2 user mask, -3 real mask); the
     *  merged image's channels are numbered from 0. */
    id: number;
    kind: 'color' | 'transparency' | 'userMask' | 'realMask' | 'alpha' | 'spot' | 'other';
    /** 0 raw, 1 run-length, 2 ZIP, 3 ZIP with prediction. */
    compression: number;
    /** The plane's rectangle: the layer's bounds, its mask's, or the canvas. */
    bounds: Rect;
    bitsPerChannel: number;
    /** The merged image's alpha and spot channels: the name the document gives; "" otherwise. */
    name: string;
}

/** An open document: its structure is read, its pixels are decoded when asked for. */
export declare class LamivexDocument {
    private constructor();
    readonly width: number;
    readonly height: number;
    /** Channels of the merged image. */
    readonly channels: number;
    /** "blank" when the writer stored a white stand-in for the merged image. */
    readonly merged: 'stored' | 'blank';
    /** 1 PSD, 2 PSB (large document). */
    readonly version: number;
    /** Photoshop's mode number: 0 bitmap, 1 greyscale, 2 indexed, 3 RGB, 4 CMYK, 7 multichannel,
     *  8 duotone, 9 Lab. */
    readonly colorMode: number;
    /** Bits a channel value as stored: 1, 8, 16 or 32 (float). */
    readonly bitsPerChannel: number;
    readonly layerCount: number;
    readonly recordCount: number;
    /** Every layer and group, in index order (bottom first). */
    readonly layers: readonly LayerInfo[];
    /** The top-level layers' indexes, bottom first. */
    readonly children: readonly number[];
    /** A layer's pixels over its bounds (empty for a group). */
    decodeLayer(index: number, options?: LayerDecodeOptions & { depth?: 8 }): Image;
    decodeLayer(index: number, options: LayerDecodeOptions & { depth: 16 }): Image<Uint16Array>;
    /** A layer's user mask, one byte a pixel over the mask's rectangle. */
    decodeMask(index: number): Image<Uint8Array>;
    /** The merged image the file stores. */
    decodeMerged(options?: DepthDecodeOptions & { depth?: 8 }): Image;
    decodeMerged(options: DepthDecodeOptions & { depth: 16 }): Image<Uint16Array>;
    /** The channels of a layer, or of the merged image ('merged'), in stored order. */
    channelList(index: number | 'merged'): ChannelInfo[];
    /** Channel k exactly as stored, one value a pixel over its bounds: a Uint8Array (1 and 8 bits; 1-bit
     *  data 0 or 1, 1 black), a Uint16Array (16) or a Float32Array (32). */
    decodeChannel(index: number | 'merged', k: number): Image<Uint8Array | Uint16Array | Float32Array>;
    /** The visible layers flattened as Photoshop flattens them. */
    composite(options?: CompositeOptions): Image & { report: CompositeReport };
    /** Releases the document; later calls throw LamivexError 318. */
    close(): void;
}

export declare function open(buffer: DocumentBytes, options?: OpenOptions): LamivexDocument;

// ---- The shape of ag-psd ----------------------------------------------------------------------------

export type BlendMode =
    | 'pass through' | 'normal' | 'dissolve' | 'darken' | 'multiply' | 'color burn' | 'linear burn'
    | 'darker color' | 'lighten' | 'screen' | 'color dodge' | 'linear dodge' | 'lighter color' | 'overlay'
    | 'soft light' | 'hard light' | 'vivid light' | 'linear light' | 'pin light' | 'hard mix' | 'difference'
    | 'exclusion' | 'subtract' | 'divide' | 'hue' | 'saturation' | 'color' | 'luminosity';

/** Blend keys in ag-psd's words. */
export declare const blendModes: Readonly<Record<string, BlendMode>>;

/** ag-psd's PixelData. */
export interface PixelData {
    width: number;
    height: number;
    /** As ag-psd: 8-bit documents' values in a Uint8ClampedArray, 16-bit in a Uint16Array, 32-bit in a
     *  Float32Array (linear light). */
    data: Uint8ClampedArray | Uint16Array | Float32Array;
}

export interface ReadOptions {
    /** Leave out the layers' (and masks') pixels. */
    skipLayerImageData?: boolean;
    /** Leave out the stored merged image. */
    skipCompositeImageData?: boolean;
    /** Accepted for ag-psd's sake: the thumbnail resource is never read. */
    skipThumbnail?: boolean;
    /** Accepted for ag-psd's sake: linked files are never read. */
    skipLinkedFilesData?: boolean;
    /** Pixels as `imageData` (PixelData) instead of `canvas`. Where no canvas can be made (Node
     *  without initializeCanvas) they are `imageData` in any case. */
    useImageData?: boolean;
    /** Accepted for ag-psd's sake; nothing is logged or thrown for features. */
    throwForMissingFeatures?: boolean;
    logMissingFeatures?: boolean;
    useRawThumbnail?: boolean;
    /** Largest width and height accepted (default and at most 30001). */
    maxDimension?: number;
    /** The pixel budget: a document whose canvas or any plane holds more pixels is refused (315) before
     *  anything is allocated (default about a gigapixel). */
    maxPixels?: number;
}

export interface LayerMaskData {
    top: number;
    left: number;
    bottom: number;
    right: number;
    defaultColor: number;
    disabled: boolean;
    positionRelativeToLayer: boolean;
    fromVectorData: boolean;
    /** 0 to 1, only where the file stores a density below 255. */
    userMaskDensity?: number;
    userMaskFeather?: number;
    /** The mask as grey RGBA (alpha 255). */
    imageData?: PixelData;
    canvas?: HTMLCanvasElement | OffscreenCanvas;
}

export interface Layer {
    top: number;
    left: number;
    bottom: number;
    right: number;
    blendMode: BlendMode;
    /** 0 to 1. */
    opacity: number;
    transparencyProtected: boolean;
    hidden: boolean;
    clipping: boolean;
    name: string;
    /** The stored layer id, when there is one. */
    id?: number;
    /** 0 to 1, where stored below 1. */
    fillOpacity?: number;
    mask?: LayerMaskData;
    /** Groups: their layers, bottom first. */
    children?: Layer[];
    /** Groups: open in the layers panel. */
    opened?: boolean;
    /** The layer's pixels (not for groups), its mask not applied. */
    imageData?: PixelData;
    canvas?: HTMLCanvasElement | OffscreenCanvas;
    /** Not in ag-psd: what the layer is. */
    kind: LayerKind;
    /** Not in ag-psd: its index in open()'s document. */
    index: number;
}

export interface Psd {
    width: number;
    height: number;
    channels: number;
    /** 1, 8, 16 or 32. */
    bitsPerChannel: number;
    /** Photoshop's mode number, 3 for RGB (see LamivexDocument.colorMode). */
    colorMode: number;
    children: Layer[];
    /** The stored merged image. */
    imageData?: PixelData;
    canvas?: HTMLCanvasElement | OffscreenCanvas;
}

/** Reads a document in the shape of ag-psd's readPsd. */
export declare function readPsd(buffer: DocumentBytes, options?: ReadOptions): Psd;

/** As ag-psd's initializeCanvas: how to make a canvas where the platform has none. */
export declare function initializeCanvas(createCanvas: (width: number, height: number) => unknown): void;
