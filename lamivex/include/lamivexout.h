/*
 * lamivexout.h - what Lamivex writes to disk: images as PNG files, and a document extracted into a
 * folder (its images, their file names, manifest.json).
 *
 * Every front-end (the lamivex program, the Python package) writes through these functions, so they
 * give the same bytes: the same image and options give the same PNG file on every target, and the same
 * document and options the same folder.
 *
 * Files are never seen half-written: each is written under a temporary name beside its final one
 * (NAME.tmp-XXXXXX) and renamed over it only when complete; a failure (a full disk, a cancelled
 * extraction) removes the temporary file. Every name the library makes lies inside the folder it is
 * given: layer names and document names are made safe first (see LamivexOut_Extract).
 *
 * Paths are UTF-8 on every target (on Windows the files are created through the system's UTF-16
 * calls). Text handed out (result texts, kind words) stays valid always; text handed to a callback is
 * valid during the call.
 *
 * Memory: the caller owns every buffer, record and image; the library checks a buffer's size before
 * writing into it. A pool is created by LamivexOut_CreatePool and released by LamivexOut_ClosePool,
 * nothing else. No exception leaves a function. Structures that the caller fills and that may grow
 * carry their own size as their first field: set it to sizeof the structure, so that a library built
 * with more fields still reads an older caller's record.
 */
#ifndef LAMIVEXOUT_H
#define LAMIVEXOUT_H

#include <stddef.h>
#include <stdint.h>

#include "lamivexdoc.h" /* LamivexDoc, LamivexRect, LamivexError, the result codes */

#ifdef __cplusplus
extern "C" {
#endif

/* Exports use the C calling convention on every target. */
#if defined(_WIN32) && defined(LAMIVEXOUT_BUILDING)
#define LAMIVEXOUT_API __declspec(dllexport)
#elif defined(_WIN32)
#define LAMIVEXOUT_API __declspec(dllimport)
#elif defined(__GNUC__)
#define LAMIVEXOUT_API __attribute__((visibility("default")))
#else
#define LAMIVEXOUT_API
#endif

/* Result codes this interface adds to those of lamivexdoc.h. */
enum {
    LAMIVEX_WRITE_FAILED = 400, /* a file or folder cannot be created or written (the message says which
                                   and why: "No space left on device") */
    LAMIVEX_CANCELLED = 401,    /* LamivexOut_CancelPool stopped the work: no manifest was written */
    LAMIVEX_INCOMPLETE = 402,   /* some images could not be decoded or written; the others and the
                                   manifest (which lists what was written) were */
    LAMIVEX_FOLDER_BUSY = 403   /* another extraction (of this process or another) is writing into the
                                   folder: nothing in it was changed */
};

/* Short words for any code of lamivexdoc.h or this header, e.g. "cannot write the file". Never null. */
LAMIVEXOUT_API const char* LamivexOut_ResultText(int32_t code);

/* The word for a layer kind (LAMIVEX_KIND_*): "pixel", "group", "type", "shape", "smartobject", "fill",
   "adjustment"; "unknown" for any other value. The program's info, the manifest and the Python package
   all say these words. */
LAMIVEXOUT_API const char* LamivexOut_KindName(int32_t kind);

/* ---- Images ------------------------------------------------------------------------------------ */

/* How an image's pixels are laid out. 16-bit samples are uint16_t in the machine's own byte order,
   65535 the largest value. Alpha is straight (colours are not multiplied by it). */
enum {
    LAMIVEX_PIXELS_RGBA8 = 0,  /* 4 bytes a pixel: red, green, blue, alpha */
    LAMIVEX_PIXELS_BGRA8 = 1,  /* 4 bytes a pixel: blue, green, red, alpha (the order of lamivex.h) */
    LAMIVEX_PIXELS_GRAY8 = 2,  /* 1 byte a pixel (a mask) */
    LAMIVEX_PIXELS_RGBA16 = 3, /* 8 bytes a pixel: red, green, blue, alpha */
    LAMIVEX_PIXELS_GRAY16 = 4  /* 2 bytes a pixel */
};

/* Bytes a pixel of a format: 4, 4, 1, 8, 2; 0 for an unknown format. */
LAMIVEXOUT_API int32_t LamivexOut_PixelSize(uint32_t format);

/* An image the caller holds: rows from the top down, stride bytes apart (at least width pixels). */
typedef struct LamivexImage {
    uint32_t format; /* LAMIVEX_PIXELS_* */
    int32_t width;
    int32_t height;
    size_t stride;      /* bytes from one row to the next */
    const void* pixels; /* height rows */
} LamivexImage;

/* How hard the PNG encoder works; every setting stores the same pixels. */
enum {
    LAMIVEX_PNG_DEFAULT = 0, /* quick, at about the size common tools write */
    LAMIVEX_PNG_FAST = 1,    /* the quickest, somewhat larger files */
    LAMIVEX_PNG_BEST = 2     /* the smallest files this writer makes, several times slower */
};

/* LamivexPngOptions.flags */
enum {
    LAMIVEX_PNG_KEEP_ALPHA = 1 /* store alpha even when every pixel is opaque (else RGB, or grey) */
};

/* A zero-filled record with size set (or a null pointer) asks for the defaults. */
typedef struct LamivexPngOptions {
    uint32_t size;       /* sizeof(LamivexPngOptions) */
    int32_t compression; /* LAMIVEX_PNG_DEFAULT, _FAST or _BEST */
    uint32_t flags;      /* LAMIVEX_PNG_KEEP_ALPHA */
} LamivexPngOptions;

/* Receives the PNG file's bytes piece by piece, in order; answers 0 to go on, anything else to stop
   (the encoder then returns LAMIVEX_WRITE_FAILED). */
typedef int32_t (*LamivexPngSink)(void* context, const void* data, size_t size);

/* Encodes image as a PNG file given piece by piece to sink: 8 or 16 bits a sample as the image has
   them; colour images as RGBA, or RGB when every alpha is the largest value (unless
   LAMIVEX_PNG_KEEP_ALPHA); grey images as grey; an sRGB chunk for colour images. The same image and
   options give the same bytes on every target.
   Returns 0; 318 for a null argument, an unknown format or option, an empty image or one wider than a
   PNG can say, or a stride shorter than a row; 316; 400 when sink stops (error says so). */
LAMIVEXOUT_API int32_t LamivexOut_EncodePng(const LamivexImage* image, const LamivexPngOptions* options,
                                            LamivexPngSink sink, void* context, LamivexError* error);

/* Writes image as the PNG file at path (see LamivexOut_EncodePng), replacing a file of that name only
   once the new one is complete. Returns what LamivexOut_EncodePng returns, and 400 when the file cannot
   be created or written (error names why); no partial file is left. */
LAMIVEXOUT_API int32_t LamivexOut_WritePng(const char* path, const LamivexImage* image,
                                           const LamivexPngOptions* options, LamivexError* error);

/* ---- Crops --------------------------------------------------------------------------------------- */

enum {
    LAMIVEX_CROP_NONE = 0,   /* the image's own rectangle, also where it reaches outside the canvas */
    LAMIVEX_CROP_CANVAS = 1, /* the part inside the canvas */
    LAMIVEX_CROP_VISIBLE = 2 /* the part inside the canvas, trimmed to its pixels with alpha above 1
                                (1/255 of the largest value) when those span at least two columns and
                                two rows; an image without alpha (grey) is cut to the canvas only */
};

/* Crops pixels (packed rows of *rect in format) in place: the part kept is moved to the front of the
   buffer, packed, and *rect receives its rectangle ((0, 0, 0, 0) when nothing is kept). The 8-bit crops
   equal Lamivex_UnderScan and Lamivex_Minimize of lamivex.h. Returns 0, or 318 for a null argument, an
   unknown format or crop. */
LAMIVEXOUT_API int32_t LamivexOut_Crop(void* pixels, uint32_t format, LamivexRect* rect,
                                       const LamivexRect* canvas, int32_t crop);

/* ---- Pools of writers ---------------------------------------------------------------------------- */

/* Threads that encode and write the images of LamivexOut_Extract, shared by every extraction given the
   pool, so that documents extracted at once share the processors and a document extracted alone (or
   last) gets every thread. Any thread may use a pool. */
typedef struct LamivexWriterPool LamivexWriterPool;

typedef struct LamivexPoolOptions {
    uint32_t size;   /* sizeof(LamivexPoolOptions) */
    int32_t threads; /* writing threads, 1 to 256 */
    /* At most this many threads decode or encode at one time, the extractions' threads included (each
       holds a turn while it decodes, a writer while it encodes): the processors the work takes. 0: as
       many as threads. */
    int32_t busy;
    /* At most this many decoded images are held, waiting or being written, by all extractions
       together (each extraction holds one more while it decodes): the memory the work takes. 0: twice
       the threads. */
    int32_t images;
} LamivexPoolOptions;

/* Returns 0 with *pool set, 318 for a bad option or a null pool, 316. */
LAMIVEXOUT_API int32_t LamivexOut_CreatePool(const LamivexPoolOptions* options, LamivexWriterPool** pool);

/* Stops the work of the pool cleanly, from any thread: the images not yet being written are dropped,
   those being written are finished, no extraction starts another image, and each extraction that did
   not finish returns LAMIVEX_CANCELLED without writing its manifest. A cancelled pool stays cancelled. */
LAMIVEXOUT_API void LamivexOut_CancelPool(LamivexWriterPool* pool);

/* Stops the threads and releases the pool; null is ignored. No extraction may be using it. */
LAMIVEXOUT_API void LamivexOut_ClosePool(LamivexWriterPool* pool);

/* Removes every temporary file being written at this moment by any thread of this library. Only for a
   process about to end at once (a second Ctrl+C): safe to call in a signal or console handler. */
LAMIVEXOUT_API void LamivexOut_RemovePendingFiles(void);

/* ---- Extracting a document ----------------------------------------------------------------------- */

/* LamivexExtractOptions.flags */
enum {
    LAMIVEX_EXTRACT_MASKS = 1, /* also write each chosen layer's user mask, as a grey image */
    /* Where the stored merged image is blank (LAMIVEX_MERGED_BLANK), write the composite of the visible
       layers on transparency (LamivexDoc_Composite) as merged.png in its place. */
    LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK = 2,
    /* Each layer as it looks in the document, alone on transparency (LamivexDoc_RenderLayer: its pixels,
       or its shape or fill drawn from what the file describes, with masks, vector mask, effects, opacity
       and fill opacity), over the part of the canvas it can change, in place of its stored pixels. */
    LAMIVEX_EXTRACT_RENDERED = 4,
    /* The layers' stored pixels and the merged image of a 16- or 32-bit document as 16-bit RGBA PNG
       files (LAMIVEX_RGBA16); masks, rendered layers, the composite and 8-bit documents stay 8-bit. */
    LAMIVEX_EXTRACT_DEPTH16 = 8,
    /* Decode with LAMIVEX_COLOR_MANAGED: every mode through its embedded profile to sRGB. */
    LAMIVEX_EXTRACT_COLOR_MANAGED = 16
};

/* What happened to one chosen image (LamivexExtractEvent.what). */
enum {
    LAMIVEX_EXTRACT_WRITTEN = 0,        /* its file is written */
    LAMIVEX_EXTRACT_NO_PIXELS = 1,      /* it has no pixels (a zero-area layer, or cut away by the crop):
                                           no file, since a PNG cannot be empty */
    LAMIVEX_EXTRACT_DECODE_FAILED = 2,  /* it could not be decoded: no file */
    LAMIVEX_EXTRACT_WRITE_FAILED = 3,   /* its file could not be written */
    LAMIVEX_EXTRACT_MANIFEST_FAILED = 4 /* manifest.json could not be written (told once, last) */
};

typedef struct LamivexExtractEvent {
    int32_t what;  /* LAMIVEX_EXTRACT_* above */
    int32_t layer; /* the layer's index, -1 for the merged image and the manifest */
    int32_t mask;  /* 1 for a layer's mask */
    int32_t code;  /* failures: the result code; else 0 */
    /* The file's name in the folder ("merged.png", "layer-003-Sky.png", "manifest.json"); for an image
       without pixels or one that failed to decode, the name it would have had. */
    const char* file;
    /* Failures: what went wrong, naming the image: "layer 3 "Ink": corrupt run-length data",
       "composite: layer 2 "Top": ...", "mask of layer 1 ...", "cannot write the PNG file: No space left
       on device". Else "". */
    const char* message;
    /* merged.png written as the composite (LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK): the compositor's words
       ("exact: ..." or "approximate: ..."). Else "". */
    const char* composite;
} LamivexExtractEvent;

/* Told about each chosen image once it is settled, then about a manifest that cannot be written: on the
   thread that called LamivexOut_Extract, in the order of the images (see LamivexOut_Extract). */
typedef void (*LamivexExtractCallback)(void* context, const LamivexExtractEvent* event);

/* A zero-filled record with size set (or a null pointer) extracts the merged image and every layer,
   uncropped, at the default compression, on the calling thread. */
typedef struct LamivexExtractOptions {
    uint32_t size;       /* sizeof(LamivexExtractOptions) */
    uint32_t flags;      /* LAMIVEX_EXTRACT_* above */
    int32_t crop;        /* LAMIVEX_CROP_* */
    int32_t compression; /* LAMIVEX_PNG_* */
    /* The images to write: null for the merged image and every layer; else imageCount entries, each -1
       for the merged image or a layer index (a group chooses every layer inside it, at any depth).
       Each image is written once, whatever the list repeats. */
    const int32_t* images;
    int32_t imageCount;
    const char* document; /* the manifest's "document": the document's path as the caller names it */
    /* Writers shared with other extractions (LamivexOut_CreatePool); null: every image is decoded and
       written in turn on the calling thread. */
    LamivexWriterPool* pool;
    LamivexExtractCallback callback; /* may be null */
    void* context;                   /* given to callback */
} LamivexExtractOptions;

/* What an extraction did (counts of the chosen images). */
typedef struct LamivexExtractReport {
    uint32_t size;          /* in: sizeof(LamivexExtractReport) */
    int32_t images;         /* chosen */
    int32_t written;        /* files written */
    int32_t noPixels;       /* without pixels: no file */
    int32_t decodeFailures; /* could not be decoded */
    int32_t writeFailures;  /* could not be written (the manifest included) */
    int32_t manifest;       /* 1 when manifest.json was written */
    char composite[512];    /* merged.png is the composite: the compositor's words; else "" */
} LamivexExtractReport;

/* Writes the chosen images of document as PNG files into folder (UTF-8; created when missing, with its
   parents), then manifest.json, which lists every file written with what it holds and where it lies on
   the canvas, and describes every layer (the schema is in docs/outputs.md):
     merged.png             the stored merged image (or its composite, see the flags);
     layer-NNN-NAME.png     a layer, NNN its index zero-padded to three digits, NAME its name made safe
                            for every file system: ASCII letters, digits, '-', '_', '.' and what lies
                            beyond ASCII are kept, but for spaces, controls, invisible and bidirectional
                            characters; every run of what is not kept becomes one '_'; leading and
                            trailing '_' and '.' are dropped; at most 40 characters; a Windows device
                            name (CON, NUL, COM1 ...) gets '_' after its base name; "layer-NNN.png" when
                            nothing is left. The index keeps the names unique;
     mask-NNN-NAME.png      a layer's user mask (LAMIVEX_EXTRACT_MASKS), the mask's own rectangle.
   Images are RGBA, RGB where every pixel is opaque (8 bits, or 16 with LAMIVEX_EXTRACT_DEPTH16); masks
   are grey. An image without pixels gets no file. One extraction at a time writes into a folder: it
   holds the folder's lock (a file ".lamivex-lock" locked through the system, removed at the end; the
   lock ends with the process that held it, however it ended, so a leftover file of a killed process
   blocks nothing). Then, before the first image is written, the manifest of an earlier extraction is
   removed, and so are the temporary files of ours that a process killed outright left in the folder;
   the manifest is written last, so a folder holds one only when its extraction ran to the end.
   The images are settled in order: the merged image, then by layer index, a mask after its layer's
   picture; callback hears of each in that order, on this thread, as soon as it and every one before it
   is settled.
   Returns 0 when every chosen image was written (or had none); 402 when some could not be decoded or
   written (error gives the first such problem; the manifest, which says "complete": false, lists the
   others); 401 when the pool was cancelled (no manifest); 400 when the folder cannot be made ready or
   the manifest cannot be written; 403 when another extraction holds the folder (nothing in it was
   changed); 311 for a chosen index not below the layer count; 318 for a null
   argument, unknown flags, crop or compression; 316. report (when not null) is filled in every case. */
LAMIVEXOUT_API int32_t LamivexOut_Extract(LamivexDoc* document, const char* folder,
                                          const LamivexExtractOptions* options, LamivexExtractReport* report,
                                          LamivexError* error);

/* 1 when folder holds the manifest of an extraction that ran to the end with every image written
   ("complete": true) and was written after document (a path) last changed: the document needs no new
   extraction. 0 otherwise (no such manifest, an incomplete one, a newer document, a null argument). */
LAMIVEXOUT_API int32_t LamivexOut_IsExtracted(const char* document, const char* folder);

/* How many images LamivexOut_Extract would settle for options in document (its report's images), without
   writing anything: to check a choice of images and size a progress display before any folder is made.
   Returns 0 with *count set, 311 for a chosen index not below the layer count, 318. */
LAMIVEXOUT_API int32_t LamivexOut_CountImages(LamivexDoc* document, const LamivexExtractOptions* options,
                                              int32_t* count);

/* ---- Folders of a batch ---------------------------------------------------------------------------- */

/* The folders for a batch of documents, each relative to the batch's output folder. places[i] is where
   document i lies, relative, with '/' between names: "a.psd", or "scans/2019/a.psd" for a document of a
   folder walked; its folder is its place without the extension ("scans/2019/a"), NAME.out for a name
   without one. Two documents never share a folder: compared as Windows and macOS compare names (ASCII
   letters in any case, trailing dots and spaces ignored), the later of two that would ("a.psd" after
   "a.psb") keeps its extension ("a.psd"), and after that gets "-2", "-3" ... added; so does a folder
   that would lie inside another document's folder under a name that one writes ("hero/merged.png.psd"
   beside "hero.psd"); a folder of the tree named as such a file gets '_' after it. A Windows device
   name (CON, NUL ...) gets '_' after it.
   folders receives the folders, each followed by a NUL, in the order of places; *needed (when not
   null) the bytes they take. renamed (when not null) receives count entries: 1 where a document's folder
   is not its plain name.
   Returns 0; 317 when size is below what they take (nothing written; *needed says how much); 318 for a
   null argument, a negative count, or a place that is empty, absolute, or holds an empty, "." or ".."
   name. */
LAMIVEXOUT_API int32_t LamivexOut_DocumentFolders(const char* const* places, int32_t count, char* folders,
                                                  size_t size, size_t* needed, int32_t* renamed);

#ifdef __cplusplus
}
#endif

#endif /* LAMIVEXOUT_H */
