/* Composites a document through the C interface, for the Python package's tests to compare with:
       lamivex_composite_helper FILE [hide N]... [show N]... [group N] [background R G B]
   writes one line, "CODE COUNT... SUMMARY" (the result code, the report's twelve counts and its sentence)
   or "CODE MESSAGE" after a failure, then on success the canvas's RGBA bytes. */
#include <lamivexdoc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [hide N]... [show N]... [group N] [background R G B]\n", argv[0]);
        return 2;
    }
    int32_t* hide = calloc((size_t)argc, sizeof(int32_t));
    int32_t* show = calloc((size_t)argc, sizeof(int32_t));
    if (hide == NULL || show == NULL) return 1;
    LamivexCompositeOptions options = {
        .size = sizeof(LamivexCompositeOptions), .flags = LAMIVEX_COMPOSITE_RGBA, .hide = hide, .show = show};
    for (int a = 2; a < argc; ++a) {
        const char* word = argv[a];
        if (a + 1 >= argc) return 2;
        const int32_t value = (int32_t)strtol(argv[++a], NULL, 10);
        if (strcmp(word, "hide") == 0) {
            hide[options.hideCount++] = value;
        } else if (strcmp(word, "show") == 0) {
            show[options.showCount++] = value;
        } else if (strcmp(word, "group") == 0) {
            options.flags |= LAMIVEX_COMPOSITE_GROUP;
            options.group = value;
        } else if (strcmp(word, "background") == 0 && a + 2 < argc) {
            options.flags |= LAMIVEX_COMPOSITE_BACKGROUND;
            options.background[0] = (uint8_t)value;
            options.background[1] = (uint8_t)atoi(argv[++a]);
            options.background[2] = (uint8_t)atoi(argv[++a]);
        } else {
            return 2;
        }
    }
    LamivexDoc* doc;
    LamivexError error;
    if (LamivexDoc_OpenFile(argv[1], 30001, &doc, &error) != 0) {
        printf("%d %s\n", (int)error.code, error.message);
        return 0;
    }
    LamivexDocInfo info;
    LamivexDoc_GetInfo(doc, &info);
    const size_t size = (size_t)info.width * (size_t)info.height * 4;
    unsigned char* pixels = malloc(size ? size : 1);
    LamivexCompositeReport report;
    const int32_t code = pixels ? LamivexDoc_Composite(doc, &options, pixels, size, NULL, &report, &error) : 316;
    if (code != 0) {
        printf("%d %s\n", (int)code, pixels ? error.message : "out of memory");
    } else {
        printf("0 %d %d %d %d %d %d %d %d %d %d %d %d %s\n", (int)report.layersDrawn, (int)report.effects,
               (int)report.adjustments, (int)report.fills, (int)report.texts, (int)report.shapes,
               (int)report.smartObjects, (int)report.vectorMasks, (int)report.maskParameters,
               (int)report.dissolves, (int)report.blendIf, (int)report.knockouts, report.summary);
        fwrite(pixels, 1, size, stdout);
    }
    free(pixels);
    free(hide);
    free(show);
    LamivexDoc_Close(doc);
    return 0;
}
