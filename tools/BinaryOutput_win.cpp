// Windows: standard output and error in binary mode, so the program writes the same bytes as on Linux
// (a text-mode stream would put a carriage return before every line feed).
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {
const bool binaryOutput = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();
}  // namespace
