/* Prints the size of every structure of lamivexdoc.h and the offset of each field, as JSON, so that the
   Python package's ctypes declarations can be compared with what the compiler lays out. */
#include <stddef.h>
#include <stdio.h>

#include "lamivexdoc.h"

#define FIELD(type, field) printf("\"%s\": %zu, ", #field, offsetof(type, field))
#define SIZE(type) printf("\"size\": %zu}", sizeof(type))

int main(void) {
    printf("{\"Rect\": {");
    FIELD(LamivexRect, left);
    FIELD(LamivexRect, top);
    FIELD(LamivexRect, right);
    FIELD(LamivexRect, bottom);
    SIZE(LamivexRect);
    printf(", \"Error\": {");
    FIELD(LamivexError, code);
    FIELD(LamivexError, message);
    SIZE(LamivexError);
    printf(", \"DocInfo\": {");
    FIELD(LamivexDocInfo, width);
    FIELD(LamivexDocInfo, height);
    FIELD(LamivexDocInfo, channels);
    FIELD(LamivexDocInfo, layerCount);
    FIELD(LamivexDocInfo, recordCount);
    FIELD(LamivexDocInfo, merged);
    SIZE(LamivexDocInfo);
    printf(", \"Mask\": {");
    FIELD(LamivexMask, present);
    FIELD(LamivexMask, enabled);
    FIELD(LamivexMask, rect);
    FIELD(LamivexMask, defaultColor);
    FIELD(LamivexMask, flags);
    FIELD(LamivexMask, density);
    FIELD(LamivexMask, hasFeather);
    FIELD(LamivexMask, feather);
    SIZE(LamivexMask);
    printf(", \"Layer\": {");
    FIELD(LamivexLayer, index);
    FIELD(LamivexLayer, record);
    FIELD(LamivexLayer, parent);
    FIELD(LamivexLayer, depth);
    FIELD(LamivexLayer, descendantCount);
    FIELD(LamivexLayer, childCount);
    FIELD(LamivexLayer, kind);
    FIELD(LamivexLayer, groupOpen);
    FIELD(LamivexLayer, name);
    FIELD(LamivexLayer, bounds);
    FIELD(LamivexLayer, visible);
    FIELD(LamivexLayer, effectiveVisible);
    FIELD(LamivexLayer, opacity);
    FIELD(LamivexLayer, fillOpacity);
    FIELD(LamivexLayer, blendMode);
    FIELD(LamivexLayer, clipping);
    FIELD(LamivexLayer, flags);
    FIELD(LamivexLayer, layerId);
    FIELD(LamivexLayer, groupId);
    FIELD(LamivexLayer, features);
    FIELD(LamivexLayer, mask);
    SIZE(LamivexLayer);
    printf(", \"CompositeOptions\": {");
    FIELD(LamivexCompositeOptions, size);
    FIELD(LamivexCompositeOptions, flags);
    FIELD(LamivexCompositeOptions, group);
    FIELD(LamivexCompositeOptions, hide);
    FIELD(LamivexCompositeOptions, hideCount);
    FIELD(LamivexCompositeOptions, show);
    FIELD(LamivexCompositeOptions, showCount);
    FIELD(LamivexCompositeOptions, background);
    SIZE(LamivexCompositeOptions);
    printf(", \"RenderOptions\": {");
    FIELD(LamivexRenderOptions, size);
    FIELD(LamivexRenderOptions, flags);
    FIELD(LamivexRenderOptions, background);
    SIZE(LamivexRenderOptions);
    printf(", \"CompositeReport\": {");
    FIELD(LamivexCompositeReport, layersDrawn);
    FIELD(LamivexCompositeReport, effects);
    FIELD(LamivexCompositeReport, adjustments);
    FIELD(LamivexCompositeReport, fills);
    FIELD(LamivexCompositeReport, texts);
    FIELD(LamivexCompositeReport, shapes);
    FIELD(LamivexCompositeReport, smartObjects);
    FIELD(LamivexCompositeReport, vectorMasks);
    FIELD(LamivexCompositeReport, maskParameters);
    FIELD(LamivexCompositeReport, dissolves);
    FIELD(LamivexCompositeReport, blendIf);
    FIELD(LamivexCompositeReport, knockouts);
    FIELD(LamivexCompositeReport, summary);
    SIZE(LamivexCompositeReport);
    printf(", \"Format\": {");
    FIELD(LamivexFormat, size);
    FIELD(LamivexFormat, version);
    FIELD(LamivexFormat, colorMode);
    FIELD(LamivexFormat, depth);
    FIELD(LamivexFormat, colorChannels);
    FIELD(LamivexFormat, mergedTransparency);
    FIELD(LamivexFormat, mergedCompression);
    FIELD(LamivexFormat, iccProfile);
    FIELD(LamivexFormat, iccProfileSize);
    SIZE(LamivexFormat);
    printf(", \"Channel\": {");
    FIELD(LamivexChannel, size);
    FIELD(LamivexChannel, id);
    FIELD(LamivexChannel, kind);
    FIELD(LamivexChannel, compression);
    FIELD(LamivexChannel, rect);
    FIELD(LamivexChannel, depth);
    FIELD(LamivexChannel, planeSize);
    FIELD(LamivexChannel, name);
    FIELD(LamivexChannel, storedSize);
    SIZE(LamivexChannel);
    printf(", \"Block\": {");
    FIELD(LamivexBlock, key);
    FIELD(LamivexBlock, data);
    FIELD(LamivexBlock, size);
    SIZE(LamivexBlock);
    printf(", \"Resource\": {");
    FIELD(LamivexResource, id);
    FIELD(LamivexResource, name);
    FIELD(LamivexResource, data);
    FIELD(LamivexResource, size);
    SIZE(LamivexResource);
    printf(", \"kinds\": [%d, %d, %d, %d, %d, %d, %d]", LAMIVEX_KIND_PIXEL, LAMIVEX_KIND_GROUP,
           LAMIVEX_KIND_TEXT, LAMIVEX_KIND_SHAPE, LAMIVEX_KIND_SMART_OBJECT, LAMIVEX_KIND_FILL,
           LAMIVEX_KIND_ADJUSTMENT);
    printf(", \"options\": [%d, %d, %d, %d, %d, %d, %d, %d, %d]}\n", LAMIVEX_RGBA, LAMIVEX_BGRA,
           LAMIVEX_IGNORE_MASK, LAMIVEX_RGBA16, LAMIVEX_COLOR_MANAGED, LAMIVEX_MERGED_IMAGE, LAMIVEX_MERGED_BLANK,
           LAMIVEX_COMPOSITE_GROUP, LAMIVEX_COMPOSITE_BACKGROUND);
    return 0;
}
