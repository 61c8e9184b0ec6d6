// The rectangle helpers where the system has none of its own.
#include <algorithm>

#include "lvx/Rect.h"

namespace lvx {

bool IsRectEmpty(const RECT* r) {
    return r->right <= r->left || r->bottom <= r->top;
}

bool SetRect(RECT* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    *r = RECT{left, top, right, bottom};
    return true;
}

bool IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    RECT i{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&i)) {
        *out = RECT{0, 0, 0, 0};
        return false;
    }
    *out = i;
    return true;
}

// Windows adds with 32-bit wrap-around; unsigned addition gives the same without undefined behaviour.
bool OffsetRect(RECT* r, int32_t dx, int32_t dy) {
    auto add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    r->left = add(r->left, dx);
    r->right = add(r->right, dx);
    r->top = add(r->top, dy);
    r->bottom = add(r->bottom, dy);
    return true;
}

}  // namespace lvx
