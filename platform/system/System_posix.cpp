// String copy and yield where the system has no calls of these names.
#include <sched.h>
#include <time.h>

#include <cstring>

#include "lvx/System.h"

namespace lvx {

char* lstrcpyA(char* dst, const char* src) {
    return static_cast<char*>(std::memcpy(dst, src, std::strlen(src) + 1));
}

void Sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace lvx
