/* Composites a PSD document as its layers' visibility says and compares the result, on white, with the
   merged image the file stores; then composites it again with every layer shown. */
#include <lamivexdoc.h>
#include <stdio.h>
#include <stdlib.h>

/* The largest difference between the colours of two RGBA images of n bytes. */
static int largest_difference(const unsigned char* a, const unsigned char* b, size_t n) {
    int largest = 0;
    for (size_t i = 0; i < n; ++i) {
        const int d = abs((int)a[i] - (int)b[i]);
        if (i % 4 != 3 && d > largest) largest = d;
    }
    return largest;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.psd\n", argv[0]);
        return 2;
    }
    LamivexDoc* doc;
    LamivexError error;
    if (LamivexDoc_OpenFile(argv[1], 30001, &doc, &error) != 0) {
        fprintf(stderr, "%s: %s\n", argv[1], error.message);
        return 1;
    }
    LamivexDocInfo info;
    LamivexDoc_GetInfo(doc, &info);
    const size_t size = (size_t)info.width * (size_t)info.height * 4;
    unsigned char* composite = malloc(size ? size : 1);
    unsigned char* stored = malloc(size ? size : 1);
    int32_t* every = malloc(sizeof(int32_t) * (size_t)(info.layerCount + 1));
    int status = 1;
    /* On white, as a document without merged transparency stores its image. */
    LamivexCompositeOptions options = {.size = sizeof(LamivexCompositeOptions),
                                       .flags = LAMIVEX_COMPOSITE_RGBA | LAMIVEX_COMPOSITE_BACKGROUND,
                                       .background = {255, 255, 255}};
    LamivexCompositeReport report;
    if (composite && stored && every &&
        LamivexDoc_Composite(doc, &options, composite, size, NULL, &report, &error) == 0 &&
        LamivexDoc_DecodeMerged(doc, LAMIVEX_RGBA, stored, size, NULL, &error) == 0) {
        printf("%s: %d x %d, %d layers drawn, %s\n", argv[1], (int)info.width, (int)info.height,
               (int)report.layersDrawn, report.summary);
        printf("  largest difference from the stored merged image: %d\n",
               largest_difference(composite, stored, size));
        /* Every layer shown, hidden ones too. */
        for (int32_t i = 0; i < info.layerCount; ++i)
            every[i] = i;
        options.show = every;
        options.showCount = info.layerCount;
        if (LamivexDoc_Composite(doc, &options, composite, size, NULL, &report, &error) == 0) {
            printf("  every layer shown: %d layers drawn, largest difference %d\n", (int)report.layersDrawn,
                   largest_difference(composite, stored, size));
            status = 0;
        }
    }
    if (status != 0)
        fprintf(stderr, "%s: %s\n", argv[1], composite && stored && every ? error.message : "out of memory");
    free(composite);
    free(stored);
    free(every);
    LamivexDoc_Close(doc);
    return status;
}
