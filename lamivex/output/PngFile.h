// A PNG file written whole or not at all.
#pragma once

#include <string>

#include "PngEncoder.h"
#include "Status.h"

namespace lvx::output {

// Writes image as the PNG file at path (encodePng) through a temporary file beside it
// (lvx/TemporaryFile.h), renamed over path only when complete: a failure never leaves a partial PNG
// under the final name, nor the temporary file. Several threads may write different paths at once.
// 0, the encoder's code, or 400 with what went wrong ("No space left on device").
Status writePngFile(const std::string& path, const LamivexImage& image, bool keepAlpha,
                    const PngEncoding& encoding);

}  // namespace lvx::output
