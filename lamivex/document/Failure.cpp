#include "document/Failure.h"

#include "document/PsdDocument.h"
#include "lamivexdoc.h"

DocumentFailure Explain(const CoreError& e, const LamivexDoc* doc, bool opening) {
    const std::string layer = doc != nullptr && e.layer >= 0 ? doc->DescribeRecord(e.layer) : std::string();
    const std::string what = e.part != nullptr ? e.part : LamivexDoc_ResultText(e.code);
    if (opening) {
        switch (e.code) {
            case LAMIVEX_OUT_OF_FILE:
                if (e.end != 0)
                    return {e.code, "the file ends at byte " + std::to_string(doc ? doc->Size() : 0) +
                                        " inside " + what + (layer.empty() ? "" : " of " + layer)};
                return {e.code, "damaged document: " + what + (layer.empty() ? "" : " in " + layer)};
            case LAMIVEX_COMPRESSION:
                return {e.code, (layer.empty() ? std::string("the merged image") : layer) +
                                    " has a channel of unknown compression " + std::to_string(e.value)};
            case LAMIVEX_PLANE_TOO_LARGE:
                return {e.code, what + (layer.empty() ? "" : " of " + layer) + " has " +
                                    std::to_string(e.end) + " pixels, more than the pixel budget of " +
                                    std::to_string(e.expected)};
            default:
                return {e.code, what};
        }
    }
    std::string where = layer.empty() ? "the merged image" : layer;
    if (e.channel != CoreError::kNoChannel) where += ", channel " + std::to_string(e.channel);
    if (e.code == LAMIVEX_NO_MEMORY && e.expected != 0)
        return {e.code, what + " need " + std::to_string(e.end) +
                            (e.value == 1 ? " bytes of buffers, more than the "
                                          : " bytes of buffers a row, more than the ") +
                            std::to_string(e.expected) +
                            (e.value == 1 ? " bytes they may hold" : " bytes it may hold")};
    // The core reports a buffer too small for a mask as the eight exports do.
    if (e.code == LAMIVEX_UNSUPPORTED)
        return {LAMIVEX_BUFFER_TOO_SMALL, where + ": the buffer is smaller than the mask"};
    if (e.code == LAMIVEX_CORRUPT_ZIP && e.expected != 0)
        return {e.code, where + ": " + what + " (" + std::to_string(e.end) + " bytes, the plane holds " +
                            std::to_string(e.expected) + ")"};
    // A row that runs past the end of the file: a file cut short (a layer's rows are proven inside its
    // channel's stored length at open, so only the merged image's rows can end past the file).
    if (e.code == LAMIVEX_CORRUPT_RLE && doc != nullptr && e.end > doc->Size())
        return {e.code, where + ": the file ends at byte " + std::to_string(doc->Size()) +
                            " inside the run-length data (a row runs to byte " + std::to_string(e.end) + ")"};
    if (e.code == LAMIVEX_COMPRESSION && e.part == nullptr)
        return {e.code, where + ": compression " + std::to_string(e.value) + " is not read here"};
    return {e.code, where + ": " + what};
}
