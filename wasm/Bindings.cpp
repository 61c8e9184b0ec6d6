// The functions lamivex.wasm exports to JavaScript (js/src/wasm.js): thin calls of lamivexdoc.h that
// take and give plain numbers, so that the JavaScript side never depends on the layout of a C record.
// Records come back as a row of doubles in the module's one field buffer (every value a record holds,
// pointers of the 32-bit address space included, is exact in a double); texts as pointers to UTF-8.
// One failure record and one composite report are kept here, between a call and the JavaScript that
// reads them: a module instance serves one thread.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "lamivexdoc.h"

namespace {

LamivexError lastError;
LamivexCompositeReport lastReport;
double fields[64];

// The order of the values in fields after each call; js/src/wasm.js reads them in the same order and
// checks their count (LamivexWasm_FieldCount).
enum : int32_t { kInfoFields = 9, kLayerFields = 35, kReportFields = 12, kChannelFields = 11 };

int32_t Fail(int32_t code, const char* message) {
    lastError.code = code;
    int32_t n = 0;
    for (; message[n] != '\0' && n + 1 < static_cast<int32_t>(sizeof lastError.message); ++n)
        lastError.message[n] = message[n];
    lastError.message[n] = '\0';
    return code;
}

void PutRect(double*& at, const LamivexRect& rect) {
    *at++ = rect.left;
    *at++ = rect.top;
    *at++ = rect.right;
    *at++ = rect.bottom;
}

}  // namespace

extern "C" {

// Where the rows of values are, and how many each kind of record writes (0 info, 1 layer, 2 report,
// 3 channel).
EMSCRIPTEN_KEEPALIVE double* LamivexWasm_Fields() {
    return fields;
}

EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_FieldCount(int32_t record) {
    const int32_t counts[] = {kInfoFields, kLayerFields, kReportFields, kChannelFields};
    return record >= 0 && record < 4 ? counts[record] : 0;
}

// The last failure's message (UTF-8); its code is the value the failing call returned.
EMSCRIPTEN_KEEPALIVE const char* LamivexWasm_ErrorMessage() {
    return lastError.message;
}

EMSCRIPTEN_KEEPALIVE const char* LamivexWasm_ResultText(int32_t code) {
    return LamivexDoc_ResultText(code);
}

// Opens size bytes at data, which stay in the module's memory until the document is closed. maxPixels:
// the pixel budget (0: the library's default), a double since JavaScript numbers are.
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_Open(const void* data, size_t size, int32_t maxDimension,
                                              double maxPixels, LamivexDoc** document) {
    LamivexOpenOptions options{};
    options.size = sizeof options;
    options.maxDimension = maxDimension;
    options.maxPixels = maxPixels >= 1 && maxPixels < 18446744073709551616.0 ? static_cast<uint64_t>(maxPixels) : 0;
    return LamivexDoc_OpenBytes(data, size, &options, document, &lastError);
}

EMSCRIPTEN_KEEPALIVE void LamivexWasm_Close(LamivexDoc* document) {
    LamivexDoc_Close(document);
}

// fields: width, height, channels, layerCount, recordCount, merged, version, colorMode, depth.
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_Info(const LamivexDoc* document) {
    LamivexDocInfo info;
    LamivexFormat format{};
    format.size = sizeof format;
    int32_t code = LamivexDoc_GetInfo(document, &info);
    if (code == LAMIVEX_OK) code = LamivexDoc_GetFormat(document, &format);
    if (code != LAMIVEX_OK) return Fail(code, "no document");
    double* at = fields;
    for (const int32_t value : {info.width, info.height, info.channels, info.layerCount, info.recordCount,
                                info.merged, format.version, format.colorMode, format.depth})
        *at++ = value;
    return LAMIVEX_OK;
}

// fields: index, record, parent, depth, descendantCount, childCount, kind, groupOpen, name (pointer),
// bounds (4), visible, effectiveVisible, opacity, fillOpacity, blendMode (pointer), clipping, flags,
// layerId, groupId, features; mask: present, enabled, rect (4), defaultColor, flags, density,
// hasFeather, feather; and the length of the name in bytes.
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_Layer(const LamivexDoc* document, int32_t index) {
    static LamivexLayer layer;  // its blend key stays readable after the call
    const int32_t code = LamivexDoc_GetLayer(document, index, &layer);
    if (code == LAMIVEX_BAD_INDEX) return Fail(code, "no layer of that index");
    if (code != LAMIVEX_OK) return Fail(code, "no document");
    double* at = fields;
    for (const int32_t value : {layer.index, layer.record, layer.parent, layer.depth, layer.descendantCount,
                                layer.childCount, layer.kind, layer.groupOpen})
        *at++ = value;
    *at++ = reinterpret_cast<uintptr_t>(layer.name);
    PutRect(at, layer.bounds);
    for (const int32_t value : {layer.visible, layer.effectiveVisible, layer.opacity, layer.fillOpacity})
        *at++ = value;
    *at++ = reinterpret_cast<uintptr_t>(layer.blendMode);
    for (const int32_t value : {layer.clipping, layer.flags, layer.layerId, layer.groupId})
        *at++ = value;
    *at++ = layer.features;
    const LamivexMask& mask = layer.mask;
    *at++ = mask.present;
    *at++ = mask.enabled;
    PutRect(at, mask.rect);
    for (const int32_t value : {mask.defaultColor, mask.flags, mask.density, mask.hasFeather})
        *at++ = value;
    *at++ = mask.feather;
    size_t length = 0;
    while (layer.name[length] != '\0')
        ++length;
    *at++ = static_cast<double>(length);
    return LAMIVEX_OK;
}

// The decoders write the image's rectangle into fields (left, top, right, bottom).
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_DecodeLayer(LamivexDoc* document, int32_t index, uint32_t options,
                                                     void* pixels, size_t size) {
    LamivexRect rect{};
    const int32_t code = LamivexDoc_DecodeLayer(document, index, options, pixels, size, &rect, &lastError);
    double* at = fields;
    PutRect(at, rect);
    return code;
}

EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_DecodeMask(LamivexDoc* document, int32_t index, void* pixels,
                                                    size_t size) {
    LamivexRect rect{};
    const int32_t code = LamivexDoc_DecodeMask(document, index, pixels, size, &rect, &lastError);
    double* at = fields;
    PutRect(at, rect);
    return code;
}

EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_DecodeMerged(LamivexDoc* document, uint32_t options, void* pixels,
                                                      size_t size) {
    LamivexRect rect{};
    const int32_t code = LamivexDoc_DecodeMerged(document, options, pixels, size, &rect, &lastError);
    double* at = fields;
    PutRect(at, rect);
    return code;
}

// The channels of layer index (or LAMIVEX_MERGED_IMAGE): their count, or a negative code.
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_ChannelCount(const LamivexDoc* document, int32_t index) {
    const int32_t count = LamivexDoc_GetChannelCount(document, index);
    if (count < 0) Fail(-count, count == -LAMIVEX_BAD_INDEX ? "no layer of that index" : "no document");
    return count;
}

// fields: id, kind, compression, rect (4), depth, planeSize, name (pointer), the name's length in bytes.
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_Channel(const LamivexDoc* document, int32_t index, int32_t k) {
    LamivexChannel channel{};
    channel.size = sizeof channel;
    const int32_t code = LamivexDoc_GetChannel(document, index, k, &channel);
    if (code == LAMIVEX_BAD_INDEX) return Fail(code, "no channel of that index");
    if (code != LAMIVEX_OK) return Fail(code, "no document");
    double* at = fields;
    for (const int32_t value : {channel.id, channel.kind, channel.compression})
        *at++ = value;
    PutRect(at, channel.rect);
    *at++ = channel.depth;
    *at++ = static_cast<double>(channel.planeSize);
    const char* name = channel.name != nullptr ? channel.name : "";
    *at++ = reinterpret_cast<uintptr_t>(name);
    size_t length = 0;
    while (name[length] != '\0')
        ++length;
    *at++ = static_cast<double>(length);
    return LAMIVEX_OK;
}

EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_DecodeChannel(LamivexDoc* document, int32_t index, int32_t k,
                                                       void* plane, size_t size) {
    return LamivexDoc_DecodeChannel(document, index, k, plane, size, &lastError);
}

// background: 0xRRGGBB. fields after success: layersDrawn, effects, adjustments, fills, texts, shapes,
// smartObjects, vectorMasks, maskParameters, dissolves, blendIf, knockouts; the summary is
// LamivexWasm_CompositeSummary.
EMSCRIPTEN_KEEPALIVE int32_t LamivexWasm_Composite(LamivexDoc* document, uint32_t flags, int32_t group,
                                                   const int32_t* hide, int32_t hideCount,
                                                   const int32_t* show, int32_t showCount,
                                                   uint32_t background, void* pixels, size_t size) {
    LamivexCompositeOptions options{};
    options.size = sizeof options;
    options.flags = flags;
    options.group = group;
    options.hide = hide;
    options.hideCount = hideCount;
    options.show = show;
    options.showCount = showCount;
    options.background[0] = static_cast<uint8_t>(background >> 16);
    options.background[1] = static_cast<uint8_t>(background >> 8);
    options.background[2] = static_cast<uint8_t>(background);
    const int32_t code =
        LamivexDoc_Composite(document, &options, pixels, size, nullptr, &lastReport, &lastError);
    if (code != LAMIVEX_OK) return code;
    double* at = fields;
    for (const int32_t value :
         {lastReport.layersDrawn, lastReport.effects, lastReport.adjustments, lastReport.fills,
          lastReport.texts, lastReport.shapes, lastReport.smartObjects, lastReport.vectorMasks,
          lastReport.maskParameters, lastReport.dissolves, lastReport.blendIf, lastReport.knockouts})
        *at++ = value;
    return code;
}

EMSCRIPTEN_KEEPALIVE const char* LamivexWasm_CompositeSummary() {
    return lastReport.summary;
}

}  // extern "C"
