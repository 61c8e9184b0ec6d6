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

export type LayerKind = 'pixel' | 'group' | 'text' | 'shape' | 'smartObject' | 'fill' | 'adjustment';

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

export interface LayerDecodeOptions extends DecodeOptions {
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
    readonly layerCount: number;
    readonly recordCount: number;
    /** Every layer and group, in index order (bottom first). */
    readonly layers: readonly LayerInfo[];
    /** The top-level layers' indexes, bottom first. */
    readonly children: readonly number[];
    /** A layer's pixels over its bounds (empty for a group). */
    decodeLayer(index: number, options?: LayerDecodeOptions): Image;
    /** A layer's user mask, one byte a pixel over the mask's rectangle. */
    decodeMask(index: number): Image<Uint8Array>;
    /** The merged image the file stores. */
    decodeMerged(options?: DecodeOptions): Image;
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
    data: Uint8ClampedArray;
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
    bitsPerChannel: number;
    /** 3: RGB. */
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
