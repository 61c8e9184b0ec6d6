// The composite drawn in bands of rows against the same composite in one band: byte for byte the same,
// on generated documents with nested groups of every kind (isolated, pass-through, faded, masked,
// feathered, cut by a vector mask), adjustment layers, layer effects, clipping to layers, groups and
// adjustments, and on the corpus ($LAMIVEX_CORPUS, when set). A budget below one row's buffers is
// refused with 316 before the canvas is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DescriptorBuilder.h"
#include "PathBuilder.h"
#include "PsdBuilder.h"
#include "composite/Compositor.h"
#include "document/PsdDocument.h"

using namespace psdtest;

namespace {

Bytes SectionDivider(uint32_t type, const std::string& blendKey = "") {
    Bytes data;
    Put32(data, type);
    if (!blendKey.empty()) {
        PutText(data, "8BIM");
        PutText(data, blendKey);
    }
    return psdtest::InfoBlock("lsct", data);
}

// A user mask over rect (plane random), sometimes feathered, sometimes weakened.
void AddMask(std::mt19937& rng, Layer& l, const Rect& rect) {
    const auto pick = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    Bytes plane(static_cast<size_t>(rect.Width()) * static_cast<size_t>(rect.Height()));
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uint8_t>(pick(2) ? 255 : rng());
    l.channels.push_back(RleChannel(-2, plane, rect.Width(), rect.Height()));
    const bool feather = pick(3) == 0, density = pick(4) == 0;
    l.maskData = MaskData(rect, pick(2) ? 255 : 0, feather || density ? 0x10 : 0, 28);
    if (feather || density) {
        l.maskData[18] = static_cast<uint8_t>((density ? 1 : 0) | (feather ? 2 : 0));
        size_t at = 19;
        if (density) l.maskData[at++] = static_cast<uint8_t>(rng());
        if (feather) {
            const double radius = 0.5 + pick(60) / 10.0;
            uint64_t bits = 0;
            std::memcpy(&bits, &radius, sizeof bits);
            for (int shift = 56; shift >= 0; shift -= 8)
                l.maskData[at++] = static_cast<uint8_t>(bits >> shift);
        }
    }
}

// A vector mask: a random quadrilateral over the canvas (w x h), sometimes inverted.
void AddVectorMask(std::mt19937& rng, Layer& l, int32_t w, int32_t h) {
    const auto at = [&](int32_t n) {
        return static_cast<double>(rng() % static_cast<uint32_t>(4 * n + 1)) / 4;
    };
    l.additionalInfo.push_back(psdtest::InfoBlock(
        "vmsk", VectorMaskBytes(rng() % 3 == 0 ? 1 : 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h))
                    .Polygon({{at(w), at(h)}, {at(w), at(h)}, {at(w), at(h)}, {at(w), at(h)}}, 1)
                    .Build()));
}

const char* const kModes[] = {"norm", "mul ", "scrn", "over", "diff", "lddg", "idiv", "hLit", "lum "};

// Layer effects that reach beyond the layer and read its shape around each pixel: a drop shadow, an
// outer or inner glow, an inner shadow, a stroke, sizes and distances of up to a dozen pixels.
Bytes AddEffects(std::mt19937& rng) {
    const auto pick = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    const auto color = [&] { return Rgb(pick(256), pick(256), pick(256)); };
    Desc root("null");
    root.Unit("Scl ", "#Prc", 100).Bool("masterFXSwitch", true);
    const auto effect = [&] {
        Desc d("null");
        d.Bool("enab", true)
            .Enum("Md  ", "BlnM", pick(2) ? "Nrml" : "Mltp")
            .Unit("Opct", "#Prc", 20 + pick(81));
        return d;
    };
    for (const char* key : {"DrSh", "IrSh"})
        if (pick(2))
            root.Object(key, effect()
                                 .Object("Clr ", color())
                                 .Bool("uglg", false)
                                 .Unit("lagl", "#Ang", pick(360))
                                 .Unit("Dstn", "#Pxl", pick(12))
                                 .Unit("Ckmt", "#Prc", pick(50))
                                 .Unit("blur", "#Pxl", pick(12)));
    for (const char* key : {"OrGl", "IrGl"})
        if (pick(3) == 0)
            root.Object(key, effect()
                                 .Object("Clr ", color())
                                 .Unit("Ckmt", "#Prc", pick(50))
                                 .Unit("blur", "#Pxl", 1 + pick(12)));
    if (pick(2)) {
        static const char* const kPositions[] = {"OutF", "InsF", "CtrF"};
        root.Object("FrFX", effect()
                                .Enum("Styl", "FStl", kPositions[pick(3)])
                                .Enum("PntT", "FrFl", "SClr")
                                .Unit("Sz  ", "#Pxl", 1 + pick(8))
                                .Object("Clr ", color()));
    }
    Bytes out;
    Put32(out, 0);
    PutBytes(out, root.Versioned());
    return out;
}

// Records of a random subtree, bottom first: a layer, or a group around a few of them.
void AddNode(std::mt19937& rng, int32_t w, int32_t h, int depth, std::vector<Layer>& out) {
    const auto pick = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    if (depth > 0 && pick(3) != 0) {
        Layer end = LayerAt(Rect{}, {}, "</Layer group>");
        end.additionalInfo = {SectionDivider(3)};
        out.push_back(end);
        for (int n = 1 + pick(3); n > 0; --n)
            AddNode(rng, w, h, depth - 1, out);
        Layer folder = LayerAt(Rect{}, {}, "group");
        folder.additionalInfo = {SectionDivider(1, pick(2) ? "pass" : kModes[pick(9)])};
        folder.opacity = static_cast<uint8_t>(pick(2) ? 255 : rng());
        folder.clipping = static_cast<uint8_t>(pick(4) == 0);
        folder.flags = static_cast<uint8_t>(pick(8) == 0 ? 2 : 0);
        if (pick(4) == 0) {
            const int32_t x = pick(static_cast<uint32_t>(w)), y = pick(static_cast<uint32_t>(h));
            AddMask(rng, folder, Rect{x, y, x + 1 + pick(static_cast<uint32_t>(w)), h + 1});
        }
        if (pick(6) == 0) AddVectorMask(rng, folder, w, h);
        out.push_back(folder);
        return;
    }
    if (pick(8) == 0) {  // an adjustment layer: invert or posterize, masked or not, clipped or not
        Layer a = LayerAt(Rect{}, {}, "adjustment");
        a.additionalInfo.push_back(
            pick(2) ? psdtest::InfoBlock("nvrt", {})
                    : psdtest::InfoBlock("post", {0, static_cast<uint8_t>(2 + pick(6)), 0, 0}));
        a.blendKey = kModes[pick(9)];
        a.opacity = static_cast<uint8_t>(pick(2) ? 255 : rng());
        a.clipping = static_cast<uint8_t>(pick(3) == 0);
        if (pick(3) == 0) {
            const int32_t x = pick(static_cast<uint32_t>(w)), y = pick(static_cast<uint32_t>(h));
            AddMask(
                rng, a,
                Rect{x, y, x + 1 + pick(static_cast<uint32_t>(w)), y + 1 + pick(static_cast<uint32_t>(h))});
        }
        if (pick(4) == 0) AddVectorMask(rng, a, w, h);
        out.push_back(a);
        return;
    }
    const int32_t left = pick(static_cast<uint32_t>(w + 8)) - 8, top = pick(static_cast<uint32_t>(h + 8)) - 8;
    const Rect r{left, top, left + 1 + pick(static_cast<uint32_t>(w)),
                 top + 1 + pick(static_cast<uint32_t>(h))};
    Layer l = LayerAt(r, {}, "layer");
    for (int16_t id : {-1, 0, 1, 2}) {
        const Bytes plane =
            Ramp(r.Width(), r.Height(), static_cast<uint8_t>(rng()), static_cast<uint8_t>(1 + pick(9)));
        l.channels.push_back(pick(2) ? RawChannel(id, plane) : RleChannel(id, plane, r.Width(), r.Height()));
    }
    l.blendKey = kModes[pick(9)];
    l.opacity = static_cast<uint8_t>(pick(2) ? 255 : rng());
    l.clipping = static_cast<uint8_t>(pick(3) == 0);
    if (pick(4) == 0)
        l.additionalInfo.push_back(psdtest::InfoBlock("iOpa", {static_cast<uint8_t>(rng()), 0, 0, 0}));
    if (pick(4) == 0) {
        const int32_t x = left + pick(5), y = top + pick(5);
        AddMask(rng, l,
                Rect{x, y, x + 1 + pick(static_cast<uint32_t>(w)), y + 1 + pick(static_cast<uint32_t>(h))});
    }
    if (pick(6) == 0) AddVectorMask(rng, l, w, h);
    if (pick(4) == 0) l.additionalInfo.push_back(psdtest::InfoBlock("lfx2", AddEffects(rng)));
    out.push_back(l);
}

struct Drawn {
    int32_t code;
    std::string message;
    std::vector<uint8_t> pixels;
};

Drawn Draw(LamivexDoc& doc, const LamivexCompositeOptions& options, int64_t budget) {
    const LamivexDocInfo info = doc.Info();
    Drawn d{
        0,
        {},
        std::vector<uint8_t>(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4, 0x5A)};
    try {
        lvx::RECT rect{};
        LamivexCompositeReport report{};
        doc.Composite(options, d.pixels.data(), d.pixels.size(), rect, report, budget);
    } catch (const DocumentFailure& f) {
        d.code = f.code;
        d.message = f.message;
    } catch (const CoreError& e) {
        const DocumentFailure f = Explain(e, &doc, false);
        d.code = f.code;
        d.message = f.message;
    }
    return d;
}

std::unique_ptr<LamivexDoc> OpenBytes(const Bytes& bytes) {
    auto doc = std::make_unique<LamivexDoc>();
    doc->OpenMemory(bytes.data(), bytes.size(), OpenLimits{});
    return doc;
}

// The composite in one band against bands of one or two rows (the smallest budget that is not refused)
// and of a few more; every budget refused is refused before the canvas is touched. Whether any budget
// was refused: the document needs buffers, and was drawn in bands.
bool CompareBands(LamivexDoc& doc, const std::string& what, const LamivexCompositeOptions& options = {}) {
    const Drawn whole = Draw(doc, options, Compositor::kScratchBytes);
    const std::vector<uint8_t> untouched(whole.pixels.size(), 0x5A);
    int tried = 0;
    bool refused = false;
    for (int64_t budget = 1; budget < Compositor::kScratchBytes && tried < 2; budget *= 2) {
        const Drawn banded = Draw(doc, options, budget);
        if (banded.code == LAMIVEX_NO_MEMORY) {
            EXPECT_EQ(banded.message.rfind("the groups and clipping of the composite need ", 0), 0u) << what;
            EXPECT_TRUE(banded.pixels == untouched) << what << ": refused after drawing";
            refused = true;
            continue;
        }
        ++tried;
        budget *= 4;  // the next try: bands of 8 to 16 rows
        EXPECT_EQ(banded.code, whole.code) << what << ": " << banded.message << " / " << whole.message;
        if (whole.code == LAMIVEX_OK) {
            EXPECT_TRUE(banded.pixels == whole.pixels) << what << " at " << budget / 8;
        }
    }
    return refused;
}

}  // namespace

TEST(CompositeBands, GeneratedDocumentsDrawTheSameInBandsOfAnyHeight) {
    std::mt19937 rng(2024);
    int banded = 0;
    for (int round = 0; round < 300; ++round) {
        const auto w = static_cast<int32_t>(1 + rng() % 40), h = static_cast<int32_t>(1 + rng() % 40);
        Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
        for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n)
            AddNode(rng, w, h, 4, d.layers);
        const Bytes bytes = d.Build();
        auto doc = OpenBytes(bytes);
        banded += CompareBands(*doc, "document " + std::to_string(round));
    }
    EXPECT_GT(banded, 150);
}

TEST(CompositeBands, NestedGroupsTakeTheBandsBufferNotTheCanvas) {
    // Isolated groups each holding a layer below the group nested in it: every level needs a buffer.
    // Sixty of them over 300 x 200 fit a budget of one row's buffers, 60 x 5 x 300 bytes, and not one
    // byte less; the result is that of the whole canvas at once.
    constexpr int32_t w = 300, h = 200;
    std::vector<Layer> layers;
    for (int k = 0; k < 60; ++k) {
        Layer end = LayerAt(Rect{}, {}, "</Layer group>");
        end.additionalInfo = {SectionDivider(3)};
        const Rect r{k, k, w - k, h - k};
        Layer l = LayerAt(r,
                          {RawChannel(-1, Flat(r.Width(), r.Height(), 200)),
                           RawChannel(0, Ramp(r.Width(), r.Height(), static_cast<uint8_t>(k))),
                           RawChannel(1, Flat(r.Width(), r.Height(), static_cast<uint8_t>(4 * k))),
                           RawChannel(2, Ramp(r.Width(), r.Height(), 0, 3))},
                          "layer");
        layers.insert(layers.begin(), {end, l});
        Layer folder = LayerAt(Rect{}, {}, "group");
        folder.additionalInfo = {SectionDivider(1, k % 2 ? "mul " : "norm")};
        layers.push_back(folder);
    }
    Document d = Canvas(w, h);
    d.layers = layers;
    const Bytes bytes = d.Build();
    auto doc = OpenBytes(bytes);
    const Drawn whole = Draw(*doc, {}, Compositor::kScratchBytes);
    ASSERT_EQ(whole.code, LAMIVEX_OK) << whole.message;
    // The outermost group goes onto the transparent canvas as it is: 59 levels need a buffer.
    const int64_t row = 59 * 5 * w;
    const Drawn refused = Draw(*doc, {}, row - 1);
    EXPECT_EQ(refused.code, LAMIVEX_NO_MEMORY);
    EXPECT_EQ(refused.message, "the groups and clipping of the composite need " + std::to_string(row) +
                                   " bytes of buffers a row, more than the " + std::to_string(row - 1) +
                                   " bytes it may hold");
    for (int64_t rows : {1, 7, 199}) {
        const Drawn banded = Draw(*doc, {}, row * rows);
        ASSERT_EQ(banded.code, LAMIVEX_OK) << banded.message;
        EXPECT_TRUE(banded.pixels == whole.pixels) << rows << " rows a band";
    }
}

// A 16-bit document is drawn in one band: its nested groups' buffers cover the canvas at the depth, and
// a nesting that would need more than 64 times the budget is refused before anything is drawn.
TEST(CompositeBands, OneBandDocumentsBoundTheirGroupsBuffers) {
    constexpr int32_t w = 20, h = 10;
    std::vector<Layer> layers;
    for (int k = 0; k < 5; ++k) {
        Layer end = LayerAt(Rect{}, {}, "</Layer group>");
        end.additionalInfo = {SectionDivider(3)};
        Layer l = LayerAt(Rect{0, 0, w, h},
                          {RawChannel(0, Flat(w, 2 * h, static_cast<uint8_t>(40 * k))),
                           RawChannel(1, Flat(w, 2 * h, 9)), RawChannel(2, Flat(w, 2 * h, 200))},
                          "layer");
        layers.insert(layers.begin(), {end, l});
        Layer folder = LayerAt(Rect{}, {}, "group");
        folder.additionalInfo = {SectionDivider(1, "mul ")};
        layers.push_back(folder);
    }
    Document d = Canvas(w, h);
    d.depth = 16;
    d.mergedPlanes = {Flat(w, 2 * h, 1), Flat(w, 2 * h, 2), Flat(w, 2 * h, 3)};
    d.layers = layers;
    const Bytes bytes = d.Build();
    auto doc = OpenBytes(bytes);
    const Drawn whole = Draw(*doc, {}, Compositor::kScratchBytes);
    ASSERT_EQ(whole.code, LAMIVEX_OK) << whole.message;
    // Four of the five groups need a buffer (the outermost goes onto the empty canvas): five bytes a
    // pixel of a row at 8 bits, eight bytes a pixel here against four, over the ten rows.
    const int64_t need = 4 * 5 * w * 8 / 4 * h;
    const int64_t budget = need / Compositor::kOneBandScale - 1;  // just too little
    const Drawn refused = Draw(*doc, {}, budget);
    EXPECT_EQ(refused.code, LAMIVEX_NO_MEMORY);
    EXPECT_EQ(refused.message, "the groups and clipping of the composite need " + std::to_string(need) +
                                   " bytes of buffers, more than the " +
                                   std::to_string(budget * Compositor::kOneBandScale) +
                                   " bytes they may hold");
    EXPECT_TRUE(refused.pixels == std::vector<uint8_t>(whole.pixels.size(), 0x5A));
    const Drawn enough = Draw(*doc, {}, budget + 1);
    ASSERT_EQ(enough.code, LAMIVEX_OK) << enough.message;
    EXPECT_TRUE(enough.pixels == whole.pixels);
}

TEST(CompositeBands, CorpusDocumentsDrawTheSameInBands) {
    std::vector<std::filesystem::path> paths;
    for (const char* variable : {"LAMIVEX_CORPUS", "LAMIVEX_CORPUS2"}) {
        const char* corpus = std::getenv(variable);
        if (corpus == nullptr || !std::filesystem::is_directory(corpus)) continue;
        for (const auto& e : std::filesystem::directory_iterator(corpus))
            if (e.path().extension() == ".psd") paths.push_back(e.path());
    }
    if (paths.empty()) GTEST_SKIP() << "neither LAMIVEX_CORPUS nor LAMIVEX_CORPUS2 is set";
    std::sort(paths.begin(), paths.end());
    int compared = 0;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::unique_ptr<LamivexDoc> doc;
        try {
            doc = OpenBytes(bytes);
        } catch (const DocumentFailure&) {
            continue;
        } catch (const CoreError&) {
            continue;
        }
        const LamivexDocInfo info = doc->Info();
        // Bands of a row cost a plan of every layer a row: only documents small enough for that.
        if (int64_t{info.height} * info.layerCount > 200'000) continue;
        compared += CompareBands(*doc, path.filename().string());
    }
    EXPECT_GT(compared, 5);
}
