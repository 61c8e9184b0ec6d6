// String copy and processor yield of the original platform: the system's own on Windows
// (System_win.cpp), a stand-in elsewhere (System_posix.cpp).
#ifndef LVX_SYSTEM_H
#define LVX_SYSTEM_H

#include <cstdint>

namespace lvx {

// Copies the NUL-terminated string src, NUL included, to dst; returns dst. The caller guarantees room.
char* lstrcpyA(char* dst, const char* src);

// Sleep(0) gives up the rest of the time slice; other values sleep that many milliseconds.
void Sleep(uint32_t milliseconds);

}  // namespace lvx

#endif
