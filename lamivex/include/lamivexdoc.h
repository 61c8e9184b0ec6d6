/*
 * lamivexdoc.h - the whole PSD document: every layer with its full name, the layer tree, masks, and any
 * number of documents open at once.
 *
 * This interface sits beside the eight functions of lamivex.h on the same decoding core: the same
 * document gives the same pixel bytes through both. It adds what those functions cannot carry:
 *   - documents as handles: open from a path (UTF-8; on Windows also UTF-16) or from memory the caller
 *     keeps alive while the document is open (nothing is copied); any number at once;
 *   - the layer tree: groups from the section dividers (their end markers are structure, not layers),
 *     each layer's full name in UTF-8, its kind, fill opacity, layer id and effective visibility;
 *   - the user mask as its own 8-bit image, layers with or without their mask applied, RGBA or BGRA;
 *   - a code and a message in words for every failure.
 *
 * Threads: a document keeps all its state (its decoding scratch memory included) to itself, and the
 * library keeps none between calls. Use one document from one thread at a time; different documents
 * may be used from different threads at the same time.
 *
 * Memory: the caller owns every buffer, record and rectangle; the library checks a buffer's size before
 * writing anything into it. A document is created by an open function and released by
 * LamivexDoc_Close, nothing else. Strings the library hands out (layer names, result texts) stay valid
 * while their document is open (result texts: always). No exception leaves a function.
 *
 * Layer order: index 0 is the bottom-most layer, the last index the top-most, in the order the file
 * stores the layers (end markers of groups left out). A group follows its contents: the layers of group
 * G are the descendantCount layers right below G's own index, and parent gives every layer's group.
 *
 * Pixels: 4 bytes a pixel, in the order the call asks for (red, green, blue, alpha or blue, green, red,
 * alpha), straight alpha (255 opaque), rows top-down, (right - left) * 4 bytes each, packed.
 */
#ifndef LAMIVEXDOC_H
#define LAMIVEXDOC_H

#include <stddef.h>
#include <stdint.h>

#include "lamivex.h" /* result codes, LamivexRect, LAMIVEX_MAX_PLANE_AREA */

#ifdef __cplusplus
extern "C" {
#endif

/* Exports use the C calling convention on every target (on 32-bit Windows too, unlike lamivex.h). */
#if defined(_WIN32) && defined(LAMIVEXDOC_BUILDING)
#define LAMIVEXDOC_API __declspec(dllexport)
#elif defined(_WIN32)
#define LAMIVEXDOC_API __declspec(dllimport)
#elif defined(__GNUC__)
#define LAMIVEXDOC_API __attribute__((visibility("default")))
#else
#define LAMIVEXDOC_API
#endif

/* The version of this interface: 1 for the first, 2 since options records carry their size, the decode
   options and composite flags are enums of their own and documents open with a pixel budget, 3 since
   the file's format and native channel planes (LamivexDoc_GetFormat, LamivexDoc_GetChannel ...), colour
   notes, layers rendered alone and the file's structures (LamivexDoc_GetBlock, LamivexDoc_GetResource,
   LamivexDoc_StructureJson). A caller may use what the header of version v declares when
   LamivexDoc_GetVersion() returns v or more. */
#define LAMIVEXDOC_VERSION 3

/* Result codes. The codes of lamivex.h keep their meaning (0, 100, 301, 303, 305 to 308, 310, 311);
   these add what they lump together. 304 and 309 never come from this interface. */
enum {
    LAMIVEX_NOT_PSD = 312,          /* the bytes do not begin with the PSD signature "8BPS" */
    LAMIVEX_PSB = 313,              /* a large document (PSB, version 2), which this library does not read */
    LAMIVEX_COMPRESSION = 314,      /* a channel is compressed with a method other than raw or run-length */
    LAMIVEX_PLANE_TOO_LARGE = 315,  /* the canvas or a plane has more pixels than the pixel budget allows
                                       (LamivexOpenOptions.maxPixels; at most LAMIVEX_MAX_PLANE_AREA) */
    LAMIVEX_NO_MEMORY = 316,        /* memory ran out */
    LAMIVEX_BUFFER_TOO_SMALL = 317, /* the caller's buffer is smaller than the image */
    LAMIVEX_INVALID_ARGUMENT = 318, /* a null pointer where one is needed, an unknown option, or an options
                                       record without its size */
    LAMIVEX_NESTED_TOO_DEEP = 319,  /* groups nested deeper than LAMIVEX_MAX_GROUP_DEPTH levels */
    LAMIVEX_CORRUPT_ZIP = 320       /* ZIP data is damaged, or does not inflate to exactly its plane */
};

/* The interface version of the library loaded: LAMIVEXDOC_VERSION of the header it was built with. */
LAMIVEXDOC_API int32_t LamivexDoc_GetVersion(void);
/* The codes of lamivex.h as this interface uses them:
   100 the file cannot be opened or read; 303 the file is damaged or truncated: a position, length or
   field leads outside it, or a structure's signature is wrong, or the file shrank while it was open
   (another program cut it or saved over it in place: "the file changed while it was read", and every
   later decode of the document answers the same); 301 image resource 1026 holds fewer
   group ids than there are layers; 305 an unknown PSD version, or 24 or more channels; 306 width or
   height above the limit given when opening; 307 the colour mode is not RGB; 308 not 8 bits per
   channel; 310 corrupt run-length data; 311 a layer index not below the layer count. */

/* A failure described for people: the code again and a message in words that names what and where,
   e.g. "the file ends at byte 20031 inside layer 3's mask data" or "layer 0 "Фон" has a
   ZIP-compressed channel". Every function that takes one fills it on failure (when it is not null) and
   leaves it alone on success. */
typedef struct LamivexError {
    int32_t code;
    char message[300]; /* UTF-8, NUL-terminated */
} LamivexError;

/* Short words for a code, e.g. "not a PSD file"; "unknown result code" for others. Never null. */
LAMIVEXDOC_API const char* LamivexDoc_ResultText(int32_t code);

typedef struct LamivexDoc LamivexDoc;

/* The pixel budget a document is opened with unless the caller gives one: about a gigapixel. */
#define LAMIVEX_DEFAULT_MAX_PIXELS LAMIVEX_MAX_PLANE_AREA

/* How a document is opened. A null pointer asks for the defaults. */
typedef struct LamivexOpenOptions {
    /* sizeof(LamivexOpenOptions), set by the caller. The library reads only the fields that lie within
       it and takes any later field as 0, so a caller built against an older header keeps working; a
       size too small to hold maxDimension gives 318. */
    uint32_t size;
    /* Width and height above this are refused (306); 0 or a negative value: no limit of the caller's
       (never above 30001). */
    int32_t maxDimension;
    /* The pixel budget: a document whose canvas, or any layer or mask plane, has more pixels than this
       is refused with 315 before anything is allocated for it. 0: LAMIVEX_DEFAULT_MAX_PIXELS; values
       above LAMIVEX_MAX_PLANE_AREA are taken as it. */
    uint64_t maxPixels;
} LamivexOpenOptions;

/* Opens the document at path (UTF-8, NUL-terminated) read-only, as options say (null: the defaults).
   On success *document receives the new document.
   Besides the pixel budget, opening refuses a document whose merged image data is too short to hold
   the canvas it claims (303): a small damaged file must not make its reader allocate a large canvas.
   Opening reserves the document's scratch memory for its largest plane (zero-filled pages, which cost
   memory only where a decode writes): a plane of up to LAMIVEX_MAX_PLANE_AREA pixels may therefore give
   316 in a 32-bit process that cannot find a gigabyte of address space.
   Returns 0, 100, 301, 303, 305 to 308, 312 to 316, 318. */
LAMIVEXDOC_API int32_t LamivexDoc_Open(const char* path, const LamivexOpenOptions* options,
                                       LamivexDoc** document, LamivexError* error);

/* The same for a document held in memory: size bytes at data, which must stay valid and unchanged until
   LamivexDoc_Close. Nothing is copied. */
LAMIVEXDOC_API int32_t LamivexDoc_OpenBytes(const void* data, size_t size, const LamivexOpenOptions* options,
                                            LamivexDoc** document, LamivexError* error);

/* LamivexDoc_Open and LamivexDoc_OpenBytes with maxDimension as LamivexOpenOptions.maxDimension and the
   default pixel budget. */
LAMIVEXDOC_API int32_t LamivexDoc_OpenFile(const char* path, int32_t maxDimension, LamivexDoc** document,
                                           LamivexError* error);
LAMIVEXDOC_API int32_t LamivexDoc_OpenMemory(const void* data, size_t size, int32_t maxDimension,
                                             LamivexDoc** document, LamivexError* error);

#ifdef _WIN32
/* The same for a UTF-16 path (any name the system can open). */
LAMIVEXDOC_API int32_t LamivexDoc_OpenW(const wchar_t* path, const LamivexOpenOptions* options,
                                        LamivexDoc** document, LamivexError* error);
LAMIVEXDOC_API int32_t LamivexDoc_OpenFileW(const wchar_t* path, int32_t maxDimension, LamivexDoc** document,
                                            LamivexError* error);
#endif

/* Releases the document and everything it holds; a null document is ignored. */
LAMIVEXDOC_API void LamivexDoc_Close(LamivexDoc* document);

/* What the stored merged image is. */
enum {
    LAMIVEX_MERGED_STORED = 0, /* the file holds the flattened document */
    /* The writer says the stored image is not the flattened document: Photoshop stores a blank white
       one when "maximize compatibility" is off (its version-information resource says so). */
    LAMIVEX_MERGED_BLANK = 1
};

typedef struct LamivexDocInfo {
    int32_t width;
    int32_t height;
    int32_t channels;    /* channels of the merged image (LamivexDoc_GetChannel says what each is) */
    int32_t layerCount;  /* layers and groups, without the end markers of groups */
    int32_t recordCount; /* layer records in the file, end markers included (Lamivex_GetLayerCount) */
    int32_t merged;      /* LAMIVEX_MERGED_STORED or LAMIVEX_MERGED_BLANK */
} LamivexDocInfo;

/* Returns 0, or 318 for a null argument. */
LAMIVEXDOC_API int32_t LamivexDoc_GetInfo(const LamivexDoc* document, LamivexDocInfo* info);

/* Colour modes, the header's numbers. */
typedef enum LamivexColorMode {
    LAMIVEX_MODE_BITMAP = 0,       /* 1 bit a pixel, 1 black */
    LAMIVEX_MODE_GRAYSCALE = 1,
    LAMIVEX_MODE_INDEXED = 2,      /* one channel of indexes into the colour table */
    LAMIVEX_MODE_RGB = 3,
    LAMIVEX_MODE_CMYK = 4,         /* stored inverted: 0 is full ink */
    LAMIVEX_MODE_MULTICHANNEL = 7, /* every channel an ink */
    LAMIVEX_MODE_DUOTONE = 8,      /* stored as its greyscale data; the inks in the colour mode data */
    LAMIVEX_MODE_LAB = 9           /* L 0..max, a and b centred on half the range */
} LamivexColorMode;

/* What the file is and stores, beyond LamivexDocInfo. */
typedef struct LamivexFormat {
    uint32_t size;          /* in: sizeof(LamivexFormat); the library fills the fields within it */
    int32_t version;        /* 1 PSD, 2 PSB (large document) */
    int32_t colorMode;      /* LamivexColorMode */
    int32_t depth;          /* bits a channel sample: 1, 8, 16 or 32 (float) */
    int32_t colorChannels;  /* colour channels of a pixel: 1 bitmap, greyscale, indexed, duotone; 3 RGB,
                               Lab; 4 CMYK; every channel of a multichannel document */
    /* The merged image's transparency, as Photoshop means it: 1 when its channel colorChannels (the
       first after the colour) is transparency, which the layer count's sign or a merged-transparency
       block (Mtrn, Mt16, Mt32) says; its other extra channels are alpha (saved selection) and spot
       channels. Its colour is then stored matted on white, and the RGBA decodes take the matte out. */
    int32_t mergedTransparency;
    int32_t mergedCompression; /* 0 raw, 1 run-length, 2 ZIP, 3 ZIP with prediction */
    const uint8_t* iccProfile; /* the embedded ICC profile (image resource 1039), or null; owned by the
                                  document */
    uint64_t iccProfileSize;
} LamivexFormat;

/* Fills *format up to its size. Returns 0, or 318 for a null argument or a size below 8. */
LAMIVEXDOC_API int32_t LamivexDoc_GetFormat(const LamivexDoc* document, LamivexFormat* format);

/* What a channel is. */
typedef enum LamivexChannelKind {
    LAMIVEX_CHANNEL_COLOR = 0,        /* a colour channel of the document's mode */
    LAMIVEX_CHANNEL_TRANSPARENCY = 1, /* a layer's transparency (id -1), or the merged image's */
    LAMIVEX_CHANNEL_USER_MASK = 2,    /* a layer's user mask (id -2) */
    LAMIVEX_CHANNEL_REAL_MASK = 3,    /* a layer's real user mask (id -3): its masks combined */
    LAMIVEX_CHANNEL_ALPHA = 4,        /* the merged image's: a saved selection */
    LAMIVEX_CHANNEL_SPOT = 5,         /* the merged image's: a spot colour */
    LAMIVEX_CHANNEL_OTHER = 6         /* a layer channel of another id */
} LamivexChannelKind;

/* Which image LamivexDoc_GetChannel and LamivexDoc_DecodeChannel speak of: a layer index, or this. */
#define LAMIVEX_MERGED_IMAGE (-1)

typedef struct LamivexChannel {
    uint32_t size;        /* in: sizeof(LamivexChannel); the library fills the fields within it */
    int32_t id;           /* a layer's stored channel id (0, 1 ... colour, -1, -2, -3); the merged
                             image's channels are numbered 0 to channels - 1 */
    int32_t kind;         /* LamivexChannelKind */
    int32_t compression;  /* 0 raw, 1 run-length, 2 ZIP, 3 ZIP with prediction */
    LamivexRect rect;     /* the plane's rectangle: the layer's bounds, its mask's, or the canvas */
    int32_t depth;        /* bits a sample, the document's */
    uint64_t planeSize;   /* bytes of its native plane (LamivexDoc_DecodeChannel) */
    const char* name;     /* the merged image's alpha and spot channels: the name the document gives
                             (UTF-8, owned by the document); "" otherwise */
    uint64_t storedSize;  /* a layer's channel: the bytes its data takes in the file as its channel table
                             says, the 2-byte compression code included (2 for a channel without pixels);
                             0 for the merged image's, which share one compression code */
} LamivexChannel;

/* The number of channels of layer index (or LAMIVEX_MERGED_IMAGE), or a negative code: -311 for an index
   not below the layer count, -318 for a null document. */
LAMIVEXDOC_API int32_t LamivexDoc_GetChannelCount(const LamivexDoc* document, int32_t index);

/* Describes channel k (in stored order) of layer index (or LAMIVEX_MERGED_IMAGE). Returns 0, 311 (index or
   k out of range), 318. */
LAMIVEXDOC_API int32_t LamivexDoc_GetChannel(const LamivexDoc* document, int32_t index, int32_t k,
                                             LamivexChannel* channel);

/* Decodes channel k of layer index (or LAMIVEX_MERGED_IMAGE) as its native plane, exactly as stored: one
   sample a pixel of the channel's rectangle, rows packed, at the document's depth in the host's byte
   order: uint8_t (8 bits), uint16_t (16), float (32); 1-bit data one byte a pixel, 0 or 1 (1 black, as
   stored). size must be at least LamivexChannel.planeSize. Returns 0, 303, 310, 311, 314, 316, 317, 318,
   320; a ZIP stream that inflates to more or fewer bytes than the plane gives 320 naming the layer and
   channel. */
LAMIVEXDOC_API int32_t LamivexDoc_DecodeChannel(LamivexDoc* document, int32_t index, int32_t k, void* plane,
                                                size_t size, LamivexError* error);

/* What a layer is, from the additional information blocks that mark it. */
enum {
    LAMIVEX_KIND_PIXEL = 0,
    LAMIVEX_KIND_GROUP = 1,        /* a folder of the layer tree */
    LAMIVEX_KIND_TEXT = 2,         /* a type layer: its stored pixels are the rendered text */
    LAMIVEX_KIND_SHAPE = 3,        /* a vector shape (a fill or pixels drawn inside a path) */
    LAMIVEX_KIND_SMART_OBJECT = 4, /* an embedded or linked document, stored rendered */
    LAMIVEX_KIND_FILL = 5,         /* a solid colour, gradient or pattern fill layer */
    LAMIVEX_KIND_ADJUSTMENT = 6    /* an adjustment layer (levels, curves, hue/saturation ...) */
};

/* Things a layer carries that its stored pixels do not show (bits of LamivexLayer.features). */
enum {
    LAMIVEX_FEATURE_EFFECTS = 1,    /* layer effects (shadows, strokes, overlays ...), at least one on */
    LAMIVEX_FEATURE_VECTOR_MASK = 2 /* a vector mask (a path) */
};

typedef struct LamivexMask {
    int32_t present;      /* 1 when the layer has a user mask (all other fields are 0 otherwise) */
    int32_t enabled;      /* 0 when the mask is switched off (its flags' bit 1) */
    LamivexRect rect;     /* the mask's own rectangle in document pixels; may be empty */
    int32_t defaultColor; /* the mask's value outside its rectangle: 0 hides, 255 shows */
    int32_t flags;        /* the mask's stored flags */
    int32_t density;      /* 0..255, 255 when not stored */
    int32_t hasFeather;   /* 1 when a feather radius is stored */
    double feather;       /* the stored feather radius in pixels, 0 when none */
} LamivexMask;

typedef struct LamivexLayer {
    int32_t index;            /* this layer's index in the document */
    int32_t record;           /* its layer record in the file: the index Lamivex_GetImage takes */
    int32_t parent;           /* the index of the group that holds it, -1 at the top level */
    int32_t depth;            /* groups above it: 0 at the top level */
    int32_t descendantCount;  /* groups: the layers inside it, at any depth (right below its index) */
    int32_t childCount;       /* groups: the layers directly inside it */
    int32_t kind;             /* LAMIVEX_KIND_* */
    int32_t groupOpen;        /* groups: 1 when the folder is open in the layers panel */
    const char* name;         /* full name in UTF-8, NUL-terminated; owned by the document */
    LamivexRect bounds;       /* its record's rectangle: its pixels' (groups mostly store an empty one) */
    int32_t visible;          /* its own visibility flag */
    int32_t effectiveVisible; /* visible, and so is every group above it */
    int32_t opacity;          /* 0..255 */
    int32_t fillOpacity;      /* 0..255, 255 when not stored */
    char blendMode[8];        /* the blend key, NUL-terminated: "norm", "mul ", and for groups also
                                 "pass" (pass-through) */
    int32_t clipping;         /* 1 when it is clipped to the layer below it */
    int32_t flags;            /* the record's stored flags */
    int32_t layerId;          /* the stored layer id, 0 when none */
    int32_t groupId;          /* the group id of image resource 1026, as Lamivex_GetImageInfo gives it */
    uint32_t features;        /* LAMIVEX_FEATURE_* */
    LamivexMask mask;
} LamivexLayer;

/* Describes layer index. Returns 0, 311 (index not below the layer count; *layer untouched) or 318. */
LAMIVEXDOC_API int32_t LamivexDoc_GetLayer(const LamivexDoc* document, int32_t index, LamivexLayer* layer);

/* Options of the decode functions (the options argument), or-ed together. */
typedef enum LamivexDecodeOption {
    LAMIVEX_RGBA = 0,          /* pixels as red, green, blue, alpha */
    LAMIVEX_BGRA = 1,          /* pixels as blue, green, red, alpha (the order of lamivex.h) */
    LAMIVEX_IGNORE_MASK = 2,   /* layers: leave the user mask out of alpha */
    LAMIVEX_RGBA16 = 4,        /* pixels as red, green, blue, alpha uint16_t in host order: 8 bytes a
                                  pixel (not with LAMIVEX_BGRA) */
    LAMIVEX_COLOR_MANAGED = 8  /* every mode with an embedded profile through it to sRGB (an RGB document
                                  in Adobe RGB too); without it RGB, greyscale, indexed, bitmap and
                                  duotone values stay as stored */
} LamivexDecodeOption;

/* How every colour mode and depth becomes RGBA: bitmap, greyscale and duotone (its grey data) are
   replicated, indexed goes through its colour table (the transparent index of resource 1047 becomes
   alpha 0), 16 bits become 8 rounded (v x 255 / 65535), 32-bit documents are linear light, clamped and
   encoded with the sRGB curve; CMYK and Lab go through the embedded ICC profile (CMYK without one
   through a plain ink formula, which LamivexDoc_ColorNote says), relative colorimetric with black-point
   compensation; multichannel inks are printed in their display colours. docs/color.md has the details
   and the measurements. */

/* What the RGBA output of the decode options (LAMIVEX_COLOR_MANAGED matters) is not: "" when it is
   what the document asks for, else the reason in words ("CMYK without an embedded colour profile:
   converted by the plain ink formula, not colour-managed"). Owned by the document; null for a null
   document. */
LAMIVEXDOC_API const char* LamivexDoc_ColorNote(LamivexDoc* document, uint32_t options);

/* The byte size of an image of rect: (right - left) * (bottom - top) * 4, 0 for an empty rectangle; an
   image of LAMIVEX_RGBA16 takes twice as much. */
LAMIVEXDOC_API uint64_t LamivexDoc_ImageSize(const LamivexRect* rect);

/* Decodes layer index into pixels, which holds size bytes, at least LamivexDoc_ImageSize of the layer's
   bounds (a group or an empty layer needs none; twice that with LAMIVEX_RGBA16). In an 8-bit RGB
   document the pixels are those of Lamivex_GetImage for the layer's record, in the order asked for;
   in every other mode and depth the colour channels converted as above, alpha the transparency times
   the user mask. With LAMIVEX_IGNORE_MASK the mask is left out of alpha as Lamivex_GetImage leaves out
   a disabled one. *rect (when not null) receives the bounds.
   Returns 0, 303, 310, 311, 314, 316, 317, 318, 320. After 303, 310 or 320 the buffer's content is
   undefined. */
LAMIVEXDOC_API int32_t LamivexDoc_DecodeLayer(LamivexDoc* document, int32_t index, uint32_t options,
                                              void* pixels, size_t size, LamivexRect* rect,
                                              LamivexError* error);

/* Decodes layer index's user mask as an 8-bit image of the mask's rectangle: one byte a pixel, rows
   packed. size must be at least the rectangle's area. A layer without a mask plane (channel -2; a layer
   may describe a mask and store no plane for it, and then no mask acts on its pixels either), or whose
   mask rectangle is empty, gives an empty rectangle and writes nothing. Returns 0, 303, 310, 311, 316, 317,
   318. */
LAMIVEXDOC_API int32_t LamivexDoc_DecodeMask(LamivexDoc* document, int32_t index, void* pixels, size_t size,
                                             LamivexRect* rect, LamivexError* error);

/* Decodes the stored merged image (0, 0, width, height) as Photoshop means it: its first channel after
   the colour is its transparency only when LamivexFormat.mergedTransparency says so, and its colour,
   stored matted on white there, is given with the matte taken out; other extra channels take no part
   (LamivexDoc_DecodeChannel gives them). Options as for layers but LAMIVEX_IGNORE_MASK. Returns 0,
   303, 310, 314, 316, 317, 318, 320. */
LAMIVEXDOC_API int32_t LamivexDoc_DecodeMerged(LamivexDoc* document, uint32_t options, void* pixels,
                                               size_t size, LamivexRect* rect, LamivexError* error);

/* Compositing: the visible layers flattened as Photoshop flattens an 8-bit RGB document, from the pixels
   the file stores. Every blend mode, opacity and fill opacity (in colour burn, linear burn, colour dodge,
   linear dodge, vivid light, linear light, hard mix and difference fill works inside the blend, as
   Photoshop does), clipping groups, isolated and pass-through groups with their opacity and mask, user
   masks (disabled masks ignored, the default colour outside the mask's rectangle, density, and feather
   as a Gaussian blur), vector masks (Photoshop's own rendering where the file stores it, else the path
   anti-aliased, with their density and feather), hidden layers and groups, layers partly or wholly off
   the canvas. Fill layers and shapes are their stored pixels where those cover what they show, and are
   drawn from their settings (solid colour, gradient; clipped to their path) where the file stores no
   pixels for them. Adjustment layers (levels, curves, exposure, invert, posterize, threshold,
   hue/saturation, colour balance, channel mixer, selective colour, photo filter) act on what lies
   beneath them, with their mask, opacity, fill, blend mode and clipping. Layer effects (drop shadow,
   outer and inner glow, inner shadow, colour and gradient overlays, strokes) are drawn in Photoshop's
   stacking order with their own blend modes and opacities. A document without layers composites to
   its stored image. The canvas is straight RGBA rounded to 8 bits after every layer, with Photoshop's
   rounding (docs/compositing.md has the measurements).

   Every other colour mode and depth is composited as Photoshop composites it, in its own space and
   depth: greyscale, duotone (its grey data), CMYK and Lab at 8 and 16 bits, 32-bit documents in linear
   light (float); the finished canvas is converted to RGBA as LamivexDoc_DecodeMerged converts (without
   LAMIVEX_COLOR_MANAGED; the report's summary carries LamivexDoc_ColorNote when there is one). There
   blend modes, opacities, groups, clipping, masks, vector masks, artboards' rectangles and content drawn
   from its settings (in RGB documents) are drawn as above; adjustments only on 8-bit greyscale and CMYK
   (those that act alike on every channel); layer effects, blend-if ranges, knockout, and an artboard's
   background colour outside RGB documents are not drawn, and the report counts each (effects,
   adjustments, blendIf, knockouts) and names it in the summary. Such a document is drawn in one band
   on a surface of its own: besides the caller's image, the composite holds the canvas once at the
   document's depth (up to 20 bytes a pixel: 32-bit CMYK) and each layer's planes decoded whole, one
   layer at a time. Documents of the modes without layers (bitmap, indexed, multichannel) composite to
   their stored image.

   What the composite does not draw it does not invent: text and smart objects are their stored
   pixels, adjustments and effects of the kinds not listed are left out, and the report counts and
   names whatever was approximated. */

/* Flags of LamivexCompositeOptions.flags, or-ed together. The pixel order has the values of the decode
   options (LAMIVEX_RGBA, LAMIVEX_BGRA), so flags written with those keep their meaning. */
typedef enum LamivexCompositeFlag {
    LAMIVEX_COMPOSITE_RGBA = 0,      /* pixels as red, green, blue, alpha */
    LAMIVEX_COMPOSITE_BGRA = 1,      /* pixels as blue, green, red, alpha */
    LAMIVEX_COMPOSITE_GROUP = 4,     /* one group's content alone, see below */
    LAMIVEX_COMPOSITE_BACKGROUND = 8 /* on an opaque colour, see below */
} LamivexCompositeFlag;

/* Groups nested deeper than this are refused by the composite (319): each level holds a canvas of its
   own. Photoshop nests groups at most 10 deep. */
#define LAMIVEX_MAX_GROUP_DEPTH 64

/* LamivexCompositeOptions.flags: LAMIVEX_COMPOSITE_RGBA or LAMIVEX_COMPOSITE_BGRA (the pixel order),
   or-ed with
   LAMIVEX_COMPOSITE_GROUP: composite the content of the group whose index is options.group, alone: its
       visible layers flattened onto transparency, before the group's own blend mode, opacity and mask,
       in place on the canvas (the image has the document's size, so that it lines up with the
       document). The group's own visibility and that of the groups above it do not matter: it was
       asked for.
   LAMIVEX_COMPOSITE_BACKGROUND: put the result on the opaque colour options.background: every alpha
       is then 255 and colour is the straight composite matted on it, as a document without merged
       transparency stores it (on white). Without it the background is transparent. */

/* A record with only its size set (or a null pointer) asks for the whole document, as the layers' own
   visibility says, on transparency, in RGBA order. */
typedef struct LamivexCompositeOptions {
    /* sizeof(LamivexCompositeOptions), set by the caller. The library reads only the fields that lie
       within it and takes any later field as 0, so a caller built against an older header keeps
       working; a size too small to hold flags (a record whose size was not set) gives 318. */
    uint32_t size;
    uint32_t flags; /* LamivexCompositeFlag values or-ed together */
    int32_t group;  /* with LAMIVEX_COMPOSITE_GROUP: the index of a group */
    /* Layer or group indexes drawn as hidden, or as visible, whatever their own visibility flag says.
       An index in both lists is hidden. A layer shown inside a hidden group stays hidden with the
       group; a hidden base hides the layers clipped to it. The pointers may be null when their count
       is 0. */
    const int32_t* hide;
    int32_t hideCount;
    const int32_t* show;
    int32_t showCount;
    uint8_t background[3]; /* with LAMIVEX_COMPOSITE_BACKGROUND: red, green, blue */
} LamivexCompositeOptions;

/* What the composite could only approximate: each count is of the layers that were drawn (a layer can
   be in several). All zero: every layer was drawn completely (from its stored pixels, which are
   Photoshop's own drawing, or from what the file describes: fills, shapes, vector masks), and the
   composite is what Photoshop draws, to within the rounding measured against its merged images. */
typedef struct LamivexCompositeReport {
    int32_t layersDrawn;    /* layers (not groups) composited */
    int32_t effects;        /* carry layer effects (at least one switched on) of which some are not
                               drawn, or drawn only approximately (the summary says which) */
    int32_t adjustments;    /* adjustment layers not applied (a kind not drawn, or a damaged block) or
                               applied only to within a few levels (the summary says which) */
    int32_t fills;          /* fill layers drawn from their settings only approximately (a pattern, a
                               noise gradient, settings that cannot be read: the summary says which) */
    int32_t texts;          /* type layers: their stored pixels, not re-rendered */
    int32_t shapes;         /* shapes drawn from their settings only approximately (as fills) */
    int32_t smartObjects;   /* smart objects: their stored rendering */
    int32_t vectorMasks;    /* vector masks that could not be read or drawn whole (the summary says why) */
    int32_t maskParameters; /* a mask with a feather: a Gaussian blur, measured to within a few levels,
                               not Photoshop's own */
    int32_t dissolves;      /* dissolve mode: drawn as normal, without its random pattern */
    int32_t blendIf;        /* blend-if ranges ("blend if" sliders) not applied: those of groups, of
                               clipped layers and of layers drawn with effects, and all of them in
                               documents other than 8-bit RGB */
    int32_t knockouts;      /* knockout not applied as stored: deep (drawn as shallow), on a layer drawn
                               with effects, or any in documents other than 8-bit RGB (not drawn) */
    /* The same in words, UTF-8: "exact: the file holds everything that was drawn", or "approximate: "
       and the counts, e.g. "approximate: 3 layers carry effects that are not drawn exactly; 1 text layer is
       drawn from its stored pixels", then in brackets what was approximated and where, e.g. "(layer 2
       "Logo": a pattern fill is not drawn)". */
    char summary[512];
} LamivexCompositeReport;

/* Composites the document (or one group, see LAMIVEX_COMPOSITE_GROUP) into pixels, which holds size
   bytes, at least width * height * 4 of the document: the image is the canvas, (0, 0, width, height),
   which *rect receives (when not null). *report (when not null) receives what the composite could only
   approximate. options may be null (see LamivexCompositeOptions).
   Memory: besides the caller's image, the composite holds one layer's rows at a time and at most 64 MiB
   of buffers for groups and clipping, whatever the depth of the groups: a group that needs a buffer
   (isolated, faded or masked, unless it is drawn first onto transparency) gets one over its extent
   within a band of rows, and the canvas is drawn band by band, the bands as tall as the deepest nesting
   lets them be within that budget (the same pixels as in one band). When even one row's buffers would
   exceed it, the composite answers 316 before it writes or allocates anything.
   Returns 0; 311 for an index of options that is not below the layer count; 318 for a null argument,
   an options record without its size, unknown flags, a negative count, or a group index that is not a
   group; 317; 316; 319 for groups nested more than LAMIVEX_MAX_GROUP_DEPTH deep; and for a layer that
   cannot be decoded its code (303, 310), with a message that names the layer. After a failure the
   buffer's content is undefined. */
LAMIVEXDOC_API int32_t LamivexDoc_Composite(LamivexDoc* document, const LamivexCompositeOptions* options,
                                            void* pixels, size_t size, LamivexRect* rect,
                                            LamivexCompositeReport* report, LamivexError* error);

/* A layer on its own, as it looks in the document: its pixels, or its shape or fill drawn from what the
   file describes; its user mask and vector mask; its effects and adjustment where the compositor draws
   them; its opacity and fill opacity. It is drawn alone over transparency: its blend mode has nothing
   beneath it, a base it is clipped to does not cut it, and its own visibility and its groups' do not
   hide it. A group gives its content with its own opacity and masks. The image covers the part of the
   canvas the layer can change, which LamivexDoc_RenderLayerRect gives (empty for a layer that shows
   nothing). A layer of a document in another colour mode or depth is drawn as the composite draws it
   there (in its own space and depth, converted at the end, with what that leaves out in the report); in
   the modes without layers (bitmap, indexed, multichannel) a layer a file claims is not rendered: 1
   (LAMIVEX_UNSUPPORTED), LamivexDoc_DecodeLayer gives its pixels. */
typedef struct LamivexRenderOptions {
    uint32_t size;         /* sizeof(LamivexRenderOptions), set by the caller (as LamivexCompositeOptions) */
    uint32_t flags;        /* LAMIVEX_COMPOSITE_RGBA or LAMIVEX_COMPOSITE_BGRA, or-ed with
                              LAMIVEX_COMPOSITE_BACKGROUND */
    uint8_t background[3]; /* with LAMIVEX_COMPOSITE_BACKGROUND: red, green, blue to matte on */
} LamivexRenderOptions;

/* *rect receives the canvas rectangle LamivexDoc_RenderLayer draws layer index into.
   Returns 0, 1 (a mode without layers, see above), 311, 318 (a null argument), 319. */
LAMIVEXDOC_API int32_t LamivexDoc_RenderLayerRect(LamivexDoc* document, int32_t index, LamivexRect* rect,
                                                  LamivexError* error);

/* Renders layer index into pixels, which holds size bytes, at least LamivexDoc_ImageSize of its
   rectangle (LamivexDoc_RenderLayerRect), which *rect receives (when not null); *report (when not null)
   what was approximated, as LamivexDoc_Composite reports it. options may be null (RGBA on transparency).
   Returns 0, 1 (a mode without layers), 311, 317, 316, 318, 319, and for a layer that cannot be decoded
   its code (303, 310, 320), with a message that names it. */
LAMIVEXDOC_API int32_t LamivexDoc_RenderLayer(LamivexDoc* document, int32_t index,
                                              const LamivexRenderOptions* options, void* pixels, size_t size,
                                              LamivexRect* rect, LamivexCompositeReport* report,
                                              LamivexError* error);

/* ---- The file's structures ------------------------------------------------------------------------
   What the library reads but does not interpret is handed out as it is stored, for hosts that read
   settings of their own (the Python package's psd-tools layer reads texts, smart objects, effects and
   resolutions through these): a document's blocks of additional information and image resources as
   bytes, and the structures of known blocks and resources as JSON text. */

/* One block of additional information: its four-character key (NUL-terminated) and its bytes, which
   point into the document's bytes and stay valid while the document is open. */
typedef struct LamivexBlock {
    char key[8];
    const uint8_t* data;
    uint64_t size;
} LamivexBlock;

/* Block n (0 first, in the file's order) of layer index, or with index -1 of the document itself (the
   blocks after the layer records: linked files of smart objects, patterns ...). Returns 0; 311 when
   index or n is past the last; 318 for a null argument. */
LAMIVEXDOC_API int32_t LamivexDoc_GetBlock(const LamivexDoc* document, int32_t index, int32_t n,
                                           LamivexBlock* block);

/* One image resource: its id, its name (UTF-8, usually empty) and its bytes, valid while the document
   is open. */
typedef struct LamivexResource {
    int32_t id;
    char name[768];
    const uint8_t* data;
    uint64_t size;
} LamivexResource;

/* Image resource n (0 first, in the file's order). Returns 0; 311 past the last; 318 for a null
   argument. */
LAMIVEXDOC_API int32_t LamivexDoc_GetResource(const LamivexDoc* document, int32_t n, LamivexResource* resource);

/* What LamivexDoc_StructureJson reads. */
enum {
    LAMIVEX_STRUCTURE_BLOCK = 1,       /* a block of additional information; key names it */
    LAMIVEX_STRUCTURE_RESOURCE = 2,    /* an image resource; id names it */
    LAMIVEX_STRUCTURE_DESCRIPTOR = 3,  /* a descriptor after its 4-byte version (16) */
    LAMIVEX_STRUCTURE_ENGINE_DATA = 4  /* the engine data of a text layer */
};

/* The structure in data (size bytes) as JSON text: a known block (key, e.g. "TySh", "SoLd", "lfx2",
   "lnk2", "vmsk"), a known resource (id, e.g. 1005 resolution, 1032 guides, 1036 thumbnail, 1050
   slices, 1057 version information), a descriptor or engine data. Descriptors become objects with their
   class id under "_classID"; the format's typed values keep their type ("_unit", "_enum" ...); bytes
   stay where they are, as {"_raw": [OFFSET, SIZE]} within data. The text (UTF-8, NUL-terminated) goes
   to text, which holds capacity bytes; *length (when not null) receives its length without the NUL,
   also when it does not fit. Returns 0; 317 when capacity is not above the length (call again with
   more); 303 for damaged data, with a message that says what and where; 318 for a null argument, an
   unknown kind, or a block or resource of no known structure. */
LAMIVEXDOC_API int32_t LamivexDoc_StructureJson(int32_t kind, const char* key, int32_t id, const uint8_t* data,
                                                uint64_t size, char* text, uint64_t capacity, uint64_t* length,
                                                LamivexError* error);

#ifdef __cplusplus
}
#endif

#endif /* LAMIVEXDOC_H */
