// Windows has no memory file that can be opened by name: the input goes to one temporary file,
// rewritten for every run (the harness closes the document first, so no share mode stands in the way).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <random>

#include "HarnessStore.h"

namespace {

struct TemporaryInput {
    std::string path;
    TemporaryInput() {
        std::error_code error;
        const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
        if (error) return;
        const unsigned long long tag =
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^ std::random_device{}();
        path = (dir / ("lamivex-fuzz-" + std::to_string(tag) + ".psd")).string();
    }
    ~TemporaryInput() {
        if (!path.empty()) DeleteFileA(path.c_str());
    }
};

}  // namespace

const std::string& MemoryFilePath() {
    static const TemporaryInput input;
    return input.path;
}

bool Store(const uint8_t* data, size_t size) {
    const std::string& path = MemoryFilePath();
    if (path.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}
