// What the Windows plug-in tests share: where the modules lie and the test picture.
#pragma once

#include <ole2.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The path of a module of this build: lib/NAME beside the bin folder that holds the test program.
inline std::wstring ModuleFile(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L'\\'));  // bin
    path.erase(path.find_last_of(L'\\'));  // the build folder
    return path + L"\\lib\\" + name;
}

// Run's five arguments typed by reference, as a compiled client passes them: rgvarg order (the last
// argument first), pointing at the caller's variables.
inline void RunByReference(LONG& hdc, SHORT& w, SHORT& h, LONG& clr1, LONG& clr2, VARIANT* args) {
    for (int i = 0; i < 5; ++i)
        VariantInit(&args[i]);
    args[4].vt = VT_I4 | VT_BYREF, args[4].plVal = &hdc;
    args[3].vt = VT_I2 | VT_BYREF, args[3].piVal = &w;
    args[2].vt = VT_I2 | VT_BYREF, args[2].piVal = &h;
    args[1].vt = VT_I4 | VT_BYREF, args[1].plVal = &clr1;
    args[0].vt = VT_I4 | VT_BYREF, args[0].plVal = &clr2;
}

// A 32-bit top-down picture in a memory device context; pixels are reachable in place.
struct Picture {
    Picture(int w, int h) : w(w), h(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        kept = SelectObject(dc, bitmap);
    }
    ~Picture() {
        SelectObject(dc, kept);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The test picture (the same formula as the Linux side's input, see compare_umbrino.py): opaque.
    void fill() {
        GdiFlush();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = bits + (static_cast<size_t>(y) * w + x) * 4;
                p[0] = static_cast<uint8_t>(x * 7 + y * 3);
                p[1] = static_cast<uint8_t>(x * x + y * 11);
                p[2] = static_cast<uint8_t>(x * y * 5 + 40);
                p[3] = 255;
            }
    }
    std::vector<uint8_t> pixels() {
        GdiFlush();
        return std::vector<uint8_t>(bits, bits + static_cast<size_t>(w) * h * 4);
    }
    // The device context as the 32-bit automation value Run takes.
    LONG handle() const { return static_cast<LONG>(reinterpret_cast<intptr_t>(dc)); }

    int w, h;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ kept = nullptr;
    uint8_t* bits = nullptr;
};
