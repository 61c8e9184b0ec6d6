#include "PngFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lamivexout.h"
#include "lvx/TemporaryFile.h"

namespace lvx::output {

Status writePngFile(const std::string& path, const LamivexImage& image, bool keepAlpha,
                    const PngEncoding& encoding) {
    if (Status status = checkPngImage(image); !status.ok()) return status;
    TemporaryFile temporary(path);
    if (temporary.file() == nullptr) return Status::failure(LAMIVEX_WRITE_FAILED, temporary.error());
    std::FILE* file = temporary.file();
    int writeError = 0;
    Status status = encodePng(image, keepAlpha, encoding, [file, &writeError](const uint8_t* data, size_t n) {
        if (std::fwrite(data, 1, n, file) == n) return true;
        writeError = errno;
        return false;
    });
    if (writeError != 0) return Status::failure(LAMIVEX_WRITE_FAILED, std::strerror(writeError));
    if (!status.ok()) return status;
    if (std::string problem = temporary.commit(); !problem.empty())
        return Status::failure(LAMIVEX_WRITE_FAILED, problem);
    return {};
}

}  // namespace lvx::output
