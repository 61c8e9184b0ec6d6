// The banded decode against the plane-by-plane route on many generated documents, intact and damaged:
// same result code, same rectangle, same buffer bytes, also after a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "PsdBuilder.h"
#include "TempFiles.h"
#include "exports/Lamivex.h"

using namespace psdtest;

namespace {

struct Outcome {
    int32_t code = 0;
    lvx::RECT rect{-7, -7, -7, -7};
    std::vector<uint8_t> buffer;
};

template <typename Decode>
Outcome Run(Decode decode, size_t size) {
    Outcome o;
    o.buffer.assign(size, 0x3C);
    try {
        decode(o.buffer.data(), static_cast<uint32_t>(size), &o.rect);
    } catch (const CoreError& e) {
        o.code = e.code;
    }
    return o;
}

Bytes RandomPlane(std::mt19937& rng, int32_t w, int32_t h) {
    Bytes p(static_cast<size_t>(w) * static_cast<size_t>(h));
    const int style = static_cast<int>(rng() % 3);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = style == 0   ? static_cast<uint8_t>(rng())
               : style == 1 ? static_cast<uint8_t>(i / 7)
                            : static_cast<uint8_t>(rng() % 2 * 255);
    return p;
}

Layer RandomLayer(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    // Mostly small; sometimes wider than a band so that bands are single rows, sometimes tall.
    const int shape = pick(6);
    const int32_t w = shape == 0 ? 17000 + pick(100) : 1 + pick(70);
    const int32_t h = shape == 0 ? 1 + pick(3) : shape == 1 ? 300 + pick(400) : pick(40);
    const int32_t left = pick(40) - 20, top = pick(40) - 20;
    Layer l = LayerAt(Rect{left, top, left + w, top + h});
    const bool masked = pick(2) == 0;
    Rect maskRect{left + pick(30) - 15, top + pick(30) - 15, 0, 0};
    maskRect.right = maskRect.left + pick(60);
    maskRect.bottom = maskRect.top + pick(60);
    if (masked)
        l.maskData =
            MaskData(maskRect, pick(2) ? 255 : static_cast<uint8_t>(pick(256)), pick(4) == 0 ? 2 : 0);
    const int channels = pick(7);
    const int16_t ids[] = {-1, 0, 1, 2, -1, 0, 3, -2, -3};
    for (int c = 0; c < channels; ++c) {
        const int16_t id = ids[pick(9)];
        if (id == -2 && !masked) continue;
        if (id == -3) {
            l.channels.push_back(Channel{-3, 1, Bytes(static_cast<size_t>(pick(20)), 0x81), {}});
            continue;
        }
        const Rect r = id == -2 ? maskRect : l.bounds;
        const Bytes plane = RandomPlane(rng, r.Width(), r.Height());
        l.channels.push_back(pick(2) ? RawChannel(id, plane) : RleChannel(id, plane, r.Width(), r.Height()));
    }
    return l;
}

Document RandomDocument(std::mt19937& rng) {
    const uint32_t w = 1 + rng() % 90, h = 1 + rng() % 90;
    Document d = Canvas(w, h, static_cast<uint16_t>(rng() % 6));
    d.mergedCompression = static_cast<uint16_t>(rng() % 2);
    const int layers = static_cast<int>(rng() % 4);
    for (int i = 0; i < layers; ++i)
        d.layers.push_back(RandomLayer(rng));
    return d;
}

// Width of a layer's user mask rectangle, read back from its mask data (top, left, bottom, right).
int64_t MaskWidth(const Layer& l) {
    auto field = [&](size_t at) {
        return static_cast<int32_t>(uint32_t{l.maskData[at]} << 24 | uint32_t{l.maskData[at + 1]} << 16 |
                                    uint32_t{l.maskData[at + 2]} << 8 | l.maskData[at + 3]);
    };
    return l.maskData.size() < 16 ? 0 : int64_t{field(12)} - field(4);
}

// Whether the banded route must take image i of an intact document: a non-empty image of at most 64
// channels with at least 7 rows and no mask wider than itself, whose one-row band (at most six image
// rows and a mask row) then always fits the scratch buffer, which holds the image's own plane.
bool BandedMustRun(const Document& d, int32_t i) {
    if (i < 0) return d.width != 0 && d.height >= 7 && d.channelCount <= 64;
    const Layer& l = d.layers[static_cast<size_t>(i)];
    const Rect& b = l.bounds;
    bool wideMask = false;
    for (const Channel& c : l.channels)
        wideMask = wideMask || (c.id == -2 && MaskWidth(l) > b.Width());
    return b.Width() > 0 && b.Height() >= 7 && l.channels.size() <= 64 && !wideMask;
}

// The document in file, or null when the library refuses to open it (only other exceptions escape).
std::unique_ptr<CLamivex> Open(const TempFile& file) {
    try {
        return std::make_unique<CLamivex>(file.path(), 30001);
    } catch (const CLamivex::CException&) {
    } catch (const CZanFileException&) {
    }
    return nullptr;
}

// Every image of the open document through both routes. intact: the document the bytes were built
// from, when they are undamaged.
void Compare(const CLamivex* doc, const std::string& what, const Document* intact = nullptr) {
    for (int32_t i = -1; i < doc->GetLayerCount(); ++i) {
        ImageInfo info{};
        info.index = i;
        doc->GetImageInfo(&info);
        const int64_t area =
            (int64_t{info.bounds.right} - info.bounds.left) * (int64_t{info.bounds.bottom} - info.bounds.top);
        if (area < 0 || area > 4'000'000) continue;
        const size_t size = static_cast<size_t>(area) * 4 + 8;  // a little spare: the tail is filled too
        const Outcome banded =
            Run([&](uint8_t* b, uint32_t n, lvx::RECT* r) { doc->GetImage(i, b, n, r); }, size);
        const Outcome plain =
            Run([&](uint8_t* b, uint32_t n, lvx::RECT* r) { doc->GetImagePlain(i, b, n, r); }, size);
        ASSERT_EQ(banded.code, plain.code) << what << " image " << i;
        if (intact != nullptr && BandedMustRun(*intact, i)) {
            Outcome alone;
            alone.buffer.assign(size, 0x3C);
            ASSERT_TRUE(doc->GetImageBanded(i, alone.buffer.data(), static_cast<uint32_t>(size), &alone.rect))
                << what << " image " << i << ": the banded route declined";
            ASSERT_TRUE(alone.buffer == plain.buffer) << what << " image " << i;
            ASSERT_EQ(std::memcmp(&alone.rect, &plain.rect, sizeof alone.rect), 0) << what << " image " << i;
        }
        ASSERT_EQ(std::memcmp(&banded.rect, &plain.rect, sizeof banded.rect), 0) << what << " image " << i;
        ASSERT_TRUE(banded.buffer == plain.buffer) << what << " image " << i;
    }
}

}  // namespace

TEST(BandedDecode, EqualsThePlaneByPlaneRouteOnIntactDocuments) {
    std::mt19937 rng(20261211);
    for (int n = 0; n < 300; ++n) {
        const Document d = RandomDocument(rng);
        const TempFile file(d.Build());
        const std::unique_ptr<CLamivex> doc = Open(file);
        ASSERT_NE(doc, nullptr) << "document " << n << " was refused";
        Compare(doc.get(), "document " + std::to_string(n), &d);
        if (HasFatalFailure()) return;
    }
}

TEST(BandedDecode, EqualsThePlaneByPlaneRouteAfterDamage) {
    std::mt19937 rng(7);
    int opened = 0;
    for (int n = 0; n < 300; ++n) {
        Bytes bytes = RandomDocument(rng).Build();
        // Damage the second half, where the channel data and the merged image lie.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k) {
            const size_t at = bytes.size() / 2 + rng() % (bytes.size() - bytes.size() / 2);
            bytes[at] = static_cast<uint8_t>(rng());
        }
        if (rng() % 4 == 0) bytes.resize(bytes.size() - rng() % (bytes.size() / 3));
        const TempFile file(bytes);
        const std::unique_ptr<CLamivex> doc = Open(file);
        if (doc == nullptr) continue;  // refused: nothing to decode
        ++opened;
        Compare(doc.get(), "damaged document " + std::to_string(n));
        if (HasFatalFailure()) return;
    }
    // Damage in the pixel data leaves most documents openable (270 of these 300); a run that opened few
    // compared little.
    EXPECT_GE(opened, 200) << "of 300 damaged documents";
}

// Typical intact documents, each image of which the banded route must take, with the same bytes as the
// plane-by-plane route.
TEST(BandedDecode, TakesIntactDocumentsOfEveryKind) {
    const Rect r{-3, 2, 37, 30};  // 40 x 28, partly off the canvas
    const Bytes red = Ramp(40, 28, 1), green = Ramp(40, 28, 50, 3), blue = Flat(40, 28, 9),
                alpha = Ramp(40, 28, 200, 7), mask = Ramp(20, 12, 30, 11);
    Layer masked =
        LayerAt(r, {RleChannel(-1, alpha, 40, 28), RawChannel(0, red), RleChannel(1, green, 40, 28),
                    RawChannel(2, blue), RleChannel(-2, mask, 20, 12)});
    masked.maskData = MaskData(Rect{0, 5, 20, 17}, 77, 0);
    Layer disabledMask = masked;
    disabledMask.maskData = MaskData(Rect{0, 5, 20, 17}, 77, 2);
    // The rectangle Photoshop stores beside a vector mask: an empty plane, only the default colour acts.
    Layer invertedMask = masked;
    invertedMask.channels.back() = Channel{-2, 1, {}, {}};
    invertedMask.maskData = MaskData(Rect{0, 0, 0, -1}, 77, 0);
    const struct {
        const char* what;
        std::vector<Layer> layers;
        uint16_t mergedCompression;
        uint16_t channels;
    } cases[] = {
        {"raw RGB layer, raw merged image",
         {LayerAt(r, {RawChannel(0, red), RawChannel(1, green), RawChannel(2, blue)})},
         0,
         3},
        {"run-length RGBA layer, run-length merged image with alpha",
         {LayerAt(r, {RleChannel(-1, alpha, 40, 28), RleChannel(0, red, 40, 28), RleChannel(1, green, 40, 28),
                      RleChannel(2, blue, 40, 28)})},
         1,
         4},
        {"enabled user mask over transparency", {masked}, 1, 3},
        {"disabled user mask", {disabledMask}, 0, 5},
        {"inverted user mask rectangle", {invertedMask}, 1, 3},
        {"lane written twice, unknown id, real user mask",
         {LayerAt(r, {RleChannel(0, red, 40, 28), Channel{-3, 1, Bytes(6, 0x81), {}}, RawChannel(0, green),
                      RleChannel(5, blue, 40, 28), RawChannel(-1, alpha)})},
         1,
         2},
    };
    for (const auto& c : cases) {
        Document d = Canvas(48, 32, c.channels);
        d.mergedCompression = c.mergedCompression;
        d.layers = c.layers;
        const TempFile file(d.Build());
        const std::unique_ptr<CLamivex> doc = Open(file);
        ASSERT_NE(doc, nullptr) << c.what << " was refused";
        Compare(doc.get(), c.what, &d);
        if (HasFatalFailure()) return;
    }
}
