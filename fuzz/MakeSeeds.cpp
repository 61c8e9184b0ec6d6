// Writes the fuzzer's seed documents, composed with the test builder, into a folder: every feature the
// reader knows (masks of every length, "luni" names, resource 1026, raw and run-length channels, merged
// images of 3 to 5 channels, real user masks, unknown channel ids, empty and off-canvas layers, the
// document's patterns under fills and effects, adjustments). With
// --large also a large document (the fuzzer's; the tests that walk every seed's prefixes keep to the
// small ones).
//
//   lamivex_fuzz_seeds DIR [--large]
#include <cstdio>
#include <string>

#include "DescriptorBuilder.h"
#include "PatternBuilder.h"
#include "PsdBuilder.h"

using namespace psdtest;

namespace {

void Write(const std::string& dir, const std::string& name, const Document& d) {
    const Bytes bytes = d.Build();
    FILE* f = std::fopen((dir + "/" + name + ".psd").c_str(), "wb");
    if (f == nullptr) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Layer Masked(uint16_t compression, uint32_t maskLength) {
    Layer l = LayerAt(Rect{-2, -1, 6, 5}, {}, "masked");
    for (int16_t id : {-1, 0, 1, 2, -2}) {
        const Rect r = id == -2 ? Rect{1, 1, 4, 3} : l.bounds;
        const Bytes plane = Ramp(r.Width(), r.Height(), static_cast<uint8_t>(id * 40), 3);
        l.channels.push_back(compression ? RleChannel(id, plane, r.Width(), r.Height())
                                         : RawChannel(id, plane));
    }
    l.maskData = MaskData(Rect{1, 1, 4, 3}, 0, 0, maskLength);
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    const bool withLarge = argc == 3 && std::string(argv[2]) == "--large";
    if (argc != 2 && !withLarge) {
        std::fprintf(stderr, "usage: lamivex_fuzz_seeds DIR [--large]\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (uint16_t channels : {3, 4, 5}) {
        for (uint16_t compression : {0, 1}) {
            Document d = Canvas(5, 4, channels);
            d.mergedCompression = compression;
            Write(dir, "merged-" + std::to_string(channels) + "-" + std::to_string(compression), d);
        }
    }
    for (uint16_t compression : {0, 1}) {
        for (uint32_t maskLength : {20u, 36u}) {
            Document d = Canvas(6, 5);
            d.mergedCompression = compression;
            Layer m = Masked(compression, maskLength);
            m.additionalInfo = {InfoBlock("lyid", Bytes(4, 1)), LuniBlock(u"M\u00e4ske")};
            Layer hidden =
                LayerAt(Rect{2, 2, 4, 4},
                        {RleChannel(0, Flat(2, 2, 9), 2, 2), RawChannel(-1, Flat(2, 2, 200))}, "hidden");
            hidden.flags = 2;
            Layer real = LayerAt(Rect{0, 0, 3, 3},
                                 {RawChannel(0, Flat(3, 3, 1)), Channel{-3, 1, Bytes(10, 0x81), {}},
                                  RawChannel(5, Flat(3, 3, 2))},
                                 "real mask");
            d.layers = {m, hidden, real, LayerAt(Rect{4, 4, 4, 4}, {RleChannel(0, {}, 0, 0)}, "empty")};
            d.resources = {Resource{1005, "info", Bytes(16, 0)}, LayerGroups({1, 0, 2, 65535})};
            Write(dir, "layers-" + std::to_string(compression) + "-" + std::to_string(maskLength), d);
        }
    }
    Document cyrillic = Canvas(3, 3);
    Layer named = LayerAt(Rect{0, 0, 3, 3}, {RawChannel(0, Flat(3, 3, 50))}, "Sloy");
    named.additionalInfo = {LuniBlock(u"\u0421\u043b\u043e\u0439")};
    cyrillic.layers = {named};
    cyrillic.storedLayerCount = -1;
    Write(dir, "luni-cyrillic", cyrillic);
    // The tree: groups from section dividers (an open pass-through folder holding a closed one), a
    // fill layer with fill opacity, mask parameters, and the version information of the merged image.
    Document tree = Canvas(4, 4);
    auto divider = [](uint32_t type, const std::string& key) {
        Bytes data;
        Put32(data, type);
        if (!key.empty()) {
            PutText(data, "8BIM");
            PutText(data, key);
        }
        return InfoBlock("lsct", data);
    };
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {divider(3, "")};
    Layer fill = LayerAt(Rect{0, 0, 4, 4},
                         {RawChannel(0, Flat(4, 4, 7)), RleChannel(-2, Ramp(2, 2, 3), 2, 2)}, "fill");
    fill.additionalInfo = {InfoBlock("SoCo", Bytes(12, 0)), InfoBlock("iOpa", {128, 0, 0, 0}),
                           LuniBlock(u"\u586b\u5145 \U0001F600")};
    fill.maskData = MaskData(Rect{1, 1, 3, 3}, 255, 0x10, 18);
    for (uint8_t b : {0x03, 204, 0x40, 0x04, 0, 0, 0, 0, 0, 0, 0})
        fill.maskData.push_back(b);
    Layer inner = LayerAt(Rect{}, {}, "inner");
    inner.additionalInfo = {divider(2, "norm")};
    Layer outer = LayerAt(Rect{}, {}, "outer");
    outer.additionalInfo = {divider(1, "pass")};
    outer.flags = 2;
    tree.layers = {end, end, fill, inner, outer};
    Bytes version;
    Put32(version, 1);
    Put8(version, 0);
    Put32(version, 15);
    for (char c : std::string("Adobe Photoshop"))
        Put16(version, static_cast<uint16_t>(c));
    Put32(version, 0);
    Put32(version, 1);
    tree.resources = {Resource{1057, "", version}};
    Write(dir, "tree", tree);
    Document none = Canvas(4, 4);
    none.forceLayerInfo = true;
    Write(dir, "no-layers", none);
    // The document's patterns (run-length, with transparency) under a pattern fill and a pattern
    // overlay, and the adjustments read from binary blocks and descriptors beside them.
    Document patterns = Canvas(6, 4);
    std::vector<uint8_t> tile(3 * 2 * 4);
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = static_cast<uint8_t>(i * 37);
    patterns.documentInfo = InfoBlock("Patt", PatternsData({PatternBytes({"p", 3, 2, tile, true, true})}));
    const Desc pattern = Desc("null").Object("Ptrn", Desc("null").Text("Idnt", u"p"));
    Layer patternFill = LayerAt(Rect{}, {}, "pattern fill");
    patternFill.additionalInfo = {InfoBlock("PtFl", pattern.Versioned())};
    Layer overlaid = LayerAt(Rect{1, 1, 5, 3}, {RawChannel(0, Flat(4, 2, 9))}, "overlaid");
    Desc overlay = Desc("null").Bool("enab", true).Object("Ptrn", Desc("null").Text("Idnt", u"p"));
    Bytes effects(4, 0);  // the effects' version, then the descriptor's
    PutBytes(effects, Desc("null").Bool("masterFXSwitch", true).Object("patternFill", overlay).Versioned());
    overlaid.additionalInfo = {InfoBlock("lfx2", effects)};
    Layer map = LayerAt(Rect{}, {}, "gradient map");
    Bytes grdm = {0, 3, 0, 0, 'G', 'c', 'l', 's', 0, 0, 0, 0};  // version 3, classic, no name
    Put16(grdm, 2);                                             // two colour stops: black, white
    for (uint32_t at : {0u, 4096u}) {
        Put32(grdm, at);
        Put32(grdm, 50);
        Put16(grdm, 0);
        for (int c = 0; c < 3; ++c)
            Put16(grdm, at == 0 ? 0 : 65535);
        Put32(grdm, 0);
    }
    Put16(grdm, 0);                      // no opacity stops
    for (uint16_t v : {2, 4096, 32, 0})  // expansion, smoothness, length, mode
        Put16(grdm, v);
    grdm.resize(grdm.size() + 30, 0);  // the noise settings
    map.additionalInfo = {InfoBlock("grdm", grdm)};
    Layer blackWhite = LayerAt(Rect{}, {}, "black & white");
    blackWhite.additionalInfo = {InfoBlock("blwh", Desc("null")
                                                       .Long("Rd  ", 40)
                                                       .Bool("useTint", true)
                                                       .Object("tintColor", Rgb(225, 211, 179))
                                                       .Versioned())};
    patterns.layers = {patternFill, overlaid, map, blackWhite};
    Write(dir, "patterns", patterns);
    // A large canvas, 1600 x 1200 (seven times the 512 x 512 of older harnesses), in few bytes (flat
    // run-length planes): nested isolated and faded groups over it, a feathered mask and a layer clipped to a
    // group, so that the fuzzer starts from composites whose buffers cover millions of pixels.
    Document large = Canvas(1600, 1200);
    large.mergedCompression = 1;
    large.mergedPlanes = {Flat(1600, 1200, 255), Flat(1600, 1200, 128), Flat(1600, 1200, 0)};
    const auto wide = [](const Rect& r, uint8_t value, const std::string& name) {
        Layer l = LayerAt(r, {}, name);
        for (int16_t id : {-1, 0, 1, 2})
            l.channels.push_back(
                RleChannel(id, Flat(r.Width(), r.Height(), static_cast<uint8_t>(value + id * 30)), r.Width(),
                           r.Height()));
        return l;
    };
    Layer feathered = wide(Rect{100, 50, 1500, 1150}, 90, "feathered");
    feathered.channels.push_back(RleChannel(-2, Ramp(600, 400, 0, 1), 600, 400));
    feathered.maskData = MaskData(Rect{300, 300, 900, 700}, 0, 0x10, 18);
    for (uint8_t b : {0x02, 0x40, 0x20, 0, 0, 0, 0, 0, 0})  // feather 8.0
        feathered.maskData.push_back(b);
    Layer clipped = wide(Rect{0, 0, 1600, 600}, 30, "clipped");
    clipped.clipping = 1;
    Layer inside = LayerAt(Rect{}, {}, "isolated");
    inside.additionalInfo = {divider(1, "mul ")};
    Layer faded = LayerAt(Rect{}, {}, "faded");
    faded.additionalInfo = {divider(1, "pass")};
    faded.opacity = 180;
    large.layers = {wide(Rect{0, 0, 1600, 1200}, 200, "background"),
                    end,
                    wide(Rect{-50, -50, 800, 1250}, 60, "left"),
                    end,
                    feathered,
                    inside,
                    clipped,
                    faded};
    if (withLarge) Write(dir, "large", large);
    return 0;
}
