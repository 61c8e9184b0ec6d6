// The PNG writer on Windows: the system's imaging component (WIC) encodes, so the program needs no
// PNG library of its own. Paths are in the ANSI code page, as the program receives them.
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "PendingFiles.h"
#include "PngFile.h"

namespace lvx::host {

namespace {

// An interrupted extract (Ctrl+C, the console closed) must not leave its temporary files.
BOOL WINAPI removePendingTemporaries(DWORD) {
    forEachPendingFile([](const char* name) { DeleteFileA(name); });
    return FALSE;  // the default handler ends the program
}

std::string hresultText(const char* what, HRESULT hr) {
    char text[64];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

std::wstring widen(const std::string& ansi) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), n);
    wide.pop_back();  // the NUL
    return wide;
}

// Owns one COM interface pointer.
template <typename T>
class Com {
  public:
    Com() = default;
    ~Com() {
        if (p_) p_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** put() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

// COM for this thread while the object lives (the writer runs on worker threads too).
class ComScope {
  public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // Another apartment model set by the caller is fine: COM is usable either way.
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT hr_;
};

// A new file `PATH.tmp-XXXXXX` beside path, removed when the object goes unless release() was called.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& finalPath) {
        thread_local std::mt19937 random{std::random_device{}()};
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && !created_; ++attempt) {
            std::string name = finalPath + ".tmp-";
            for (int i = 0; i < 6; ++i)
                name += kLetters[random() % (sizeof kLetters - 1)];
            HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                name_ = name;
                created_ = true;
            } else if (GetLastError() != ERROR_FILE_EXISTS) {
                error_ = GetLastError();
                break;
            }
        }
        if (created_) pending_.emplace(name_.c_str());
    }
    ~TemporaryFile() {
        if (created_) DeleteFileA(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return created_; }
    DWORD error() const { return error_; }
    const std::string& name() const { return name_; }
    void release() { created_ = false; }

  private:
    std::string name_;
    bool created_ = false;
    DWORD error_ = ERROR_FILE_EXISTS;
    std::optional<PendingFile> pending_;  // released after the file is removed
};

std::string systemErrorText(DWORD error) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                   0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(error) : message;
}

// WIC's PNG encoder has no compression level; its row filter is the knob it offers.
WICPngFilterOption filterFor(PngCompression compression) {
    switch (compression) {
        case PngCompression::Fast:
            return WICPngFilterNone;
        case PngCompression::Default:
            return WICPngFilterSub;
        case PngCompression::Best:
            return WICPngFilterAdaptive;
    }
    return WICPngFilterSub;
}

// Encodes image into the file at wideName: 24-bit BGR when alpha is dropped, else 32-bit BGRA (the
// image's own layout, written straight from its rows).
std::string encode(const std::wstring& wideName, const Image& image, bool alpha, PngCompression compression) {
    Com<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) return hresultText("creating the imaging factory", hr);
    Com<IWICStream> stream;
    hr = factory->CreateStream(stream.put());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(wideName.c_str(), GENERIC_WRITE);
    if (FAILED(hr)) return hresultText("opening the temporary file", hr);
    Com<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (FAILED(hr)) return hresultText("creating the PNG encoder", hr);

    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    hr = encoder->CreateNewFrame(frame.put(), options.put());
    if (FAILED(hr)) return hresultText("creating the PNG frame", hr);
    if (options.get() != nullptr) {
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_UI1;
        value.bVal = static_cast<BYTE>(filterFor(compression));
        options->Write(1, &option, &value);  // an encoder that ignores the option still writes a PNG
    }
    hr = frame->Initialize(options.get());
    const auto width = static_cast<UINT>(image.width());
    const auto height = static_cast<UINT>(image.height());
    if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
    WICPixelFormatGUID format = alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (FAILED(hr)) return hresultText("setting up the PNG frame", hr);
    if (!IsEqualGUID(format, alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR))
        return "the PNG encoder does not take this pixel format";

    // Rows go in bands; without alpha each band is packed to three bytes a pixel first.
    const size_t inStride = size_t{width} * 4;
    const size_t outStride = alpha ? inStride : size_t{width} * 3;
    const UINT bandRows =
        static_cast<UINT>(std::max<size_t>(1, std::min<size_t>(height, (4u << 20) / inStride)));
    std::vector<BYTE> packed;
    if (!alpha) packed.resize(outStride * bandRows);
    for (UINT top = 0; top < height && SUCCEEDED(hr); top += bandRows) {
        const UINT rows = std::min(bandRows, height - top);
        const BYTE* in = image.pixels.data() + top * inStride;
        if (alpha) {
            hr = frame->WritePixels(rows, static_cast<UINT>(inStride), static_cast<UINT>(inStride * rows),
                                    const_cast<BYTE*>(in));
        } else {
            BYTE* out = packed.data();
            for (size_t i = 0, n = size_t{rows} * width; i < n; ++i) {
                out[i * 3] = in[i * 4];
                out[i * 3 + 1] = in[i * 4 + 1];
                out[i * 3 + 2] = in[i * 4 + 2];
            }
            hr = frame->WritePixels(rows, static_cast<UINT>(outStride), static_cast<UINT>(outStride * rows),
                                    out);
        }
    }
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (FAILED(hr)) return hresultText("PNG encoder", hr);
    return {};
}

}  // namespace

std::string writePngFile(const std::string& path, const Image& image, const PngWriteOptions& options) {
    if (std::string error = checkPngImage(image); !error.empty()) return error;
    ComScope com;
    if (!com.usable()) return "COM cannot be started";

    TemporaryFile temp(path);
    if (!temp.created()) return systemErrorText(temp.error());
    const bool alpha = !(options.dropOpaqueAlpha && isOpaque(image));
    std::string error;
    try {
        error = encode(widen(temp.name()), image, alpha, options.compression);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (!error.empty()) return error;
    if (!MoveFileExA(temp.name().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return systemErrorText(GetLastError());
    temp.release();
    return {};
}

void removeTemporaryFilesOnSignals() {
    SetConsoleCtrlHandler(removePendingTemporaries, TRUE);
}

}  // namespace lvx::host
