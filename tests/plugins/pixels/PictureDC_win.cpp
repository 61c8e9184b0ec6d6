#include "PictureDC.h"

namespace lvx::plugins::test {

PictureDC MakePictureDC(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ kept = SelectObject(dc, bitmap);
    auto** objects = new HGDIOBJ[2]{bitmap, kept};
    return {dc, static_cast<std::uint8_t*>(bits), objects};
}

void FreePictureDC(PictureDC& picture) {
    auto** objects = static_cast<HGDIOBJ*>(picture.platform);
    SelectObject(picture.dc, objects[1]);
    DeleteObject(objects[0]);
    DeleteDC(picture.dc);
    delete[] objects;
}

void Flush() {
    GdiFlush();
}

}  // namespace lvx::plugins::test
