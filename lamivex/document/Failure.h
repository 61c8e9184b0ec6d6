// The document interface's failures: a code and a message in words that names what and where. The core
// throws CoreError; this is the one place that turns it into the interface's code and message.
#ifndef LAMIVEX_DOCUMENT_FAILURE_H
#define LAMIVEX_DOCUMENT_FAILURE_H

#include <cstdint>
#include <string>

#include "file/CoreError.h"

struct LamivexDoc;

// Thrown by the document interface's own checks; every exported function turns it into its code and
// message.
struct DocumentFailure {
    int32_t code;
    std::string message;
};

// What e means to the interface's caller. doc (null when there is none yet) names the layer; opening:
// e ended the open of doc, whose records read so far name where; otherwise it ended a decode or a
// composite of the open document.
DocumentFailure Explain(const CoreError& e, const LamivexDoc* doc, bool opening);

#endif
