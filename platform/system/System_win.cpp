// String copy and yield: kernel32's own.
#include <windows.h>

#include "lvx/System.h"

namespace lvx {

char* lstrcpyA(char* dst, const char* src) {
    return ::lstrcpyA(dst, src);
}

void Sleep(uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

}  // namespace lvx
