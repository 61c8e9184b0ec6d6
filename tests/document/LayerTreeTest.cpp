// The layer tree, names, kinds and masks as the document interface describes them.
#include <cstring>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"

using namespace psdtest;

namespace {

// Builds a 1 x 1 layer whose only pixel data is a single sample of 7 in channel 0. The given
// blocks replace the layer's additional info outright, so a divider or name block passed in is the
// only block it carries.
Layer Plain(const std::string& name, std::vector<Bytes> blocks = {}) {
    Layer l = LayerAt(Rect{0, 0, 1, 1}, {RawChannel(0, Bytes{7})}, name);
    l.additionalInfo = std::move(blocks);
    return l;
}

// End marker of a group: an empty rectangle with a divider of type 3. In file order, bottom first,
// it comes before the group's content, and the folder that opens the group comes after that
// content.
Layer Marker() {
    Layer l = LayerAt(Rect{}, {}, "</Layer group>");
    l.additionalInfo = {DividerBlock(3)};
    return l;
}

// The divider type sets the folder's state: the tree test expects type 1 open and type 2 closed. A
// non-empty blendKey is written into the divider and is reported as the group's mode in place of
// the record's own. Flags 0x02 is what the tree test passes for a folder it expects hidden.
Layer Folder(const std::string& name, uint32_t type = 1, const std::string& blendKey = "",
             uint8_t flags = 0) {
    Layer l = LayerAt(Rect{}, {}, name);
    l.additionalInfo = {DividerBlock(type, blendKey)};
    l.flags = flags;
    return l;
}

// The built bytes go into the caller's keep rather than a local, so they live on after this call
// along with the returned document.
Opened OpenLayers(const std::vector<Layer>& layers, Bytes& keep) {
    Document d = Canvas(2, 2);
    d.layers = layers;
    keep = d.Build();
    return OpenBytes(keep);
}

// An "lfx2" block: the master switch, then each effect by its key, switched on or off.
Bytes EffectsBlock(bool master, const std::vector<std::pair<std::string, bool>>& effects) {
    // Each effect becomes an object under its own key with both "enab" and "present" set. The
    // EffectsBlock test expects an effect to count only when it is switched on and the master
    // switch is also on.
    Desc root("null");
    root.Bool("masterFXSwitch", master);
    for (const auto& [key, on] : effects)
        root.Object(key, Desc(key).Bool("enab", on).Bool("present", true));
    // A 32-bit zero goes ahead of the versioned descriptor in the block.
    Bytes out;
    Put32(out, 0);
    PutBytes(out, root.Versioned());
    return out;
}

// Field order matches the brace lists in the tree tests: parent is a layer index, -1 at the top
// level, and visible is the layer's own flag while effective also takes in its ancestors.
struct Expected {
    const char* name;
    int32_t parent, depth, descendants, children, kind, visible, effective;
};

void ExpectTree(const LamivexDoc* doc, const std::vector<Expected>& expected) {
    // ASSERT rather than EXPECT: with a wrong count the loop below would index layers that do not
    // exist.
    ASSERT_EQ(LayerCountOf(doc), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const LamivexLayer l = LayerOf(doc, static_cast<int32_t>(i));
        const Expected& e = expected[i];
        EXPECT_STREQ(l.name, e.name) << i;
        EXPECT_EQ(l.index, static_cast<int32_t>(i));
        EXPECT_EQ(l.parent, e.parent) << e.name;
        EXPECT_EQ(l.depth, e.depth) << e.name;
        EXPECT_EQ(l.descendantCount, e.descendants) << e.name;
        EXPECT_EQ(l.childCount, e.children) << e.name;
        EXPECT_EQ(l.kind, e.kind) << e.name;
        EXPECT_EQ(l.visible, e.visible) << e.name;
        EXPECT_EQ(l.effectiveVisible, e.effective) << e.name;
    }
}

// One-letter aliases keep the expected tree tables readable.
constexpr int32_t G = LAMIVEX_KIND_GROUP, P = LAMIVEX_KIND_PIXEL;

}  // namespace

TEST(LayerTree, GroupsNestAndEndMarkersAreNoLayers) {
    // File order, bottom first: a, [marker, b, [marker, c, inner], hidden outer], d.
    Bytes keep;
    const Opened o = OpenLayers({Plain("a"), Marker(), Plain("b"), Marker(), Plain("c"), Folder("inner", 2),
                                 Folder("outer", 1, "pass", 0x02), Plain("d")},
                                keep);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    // Records 0..7 are a, marker, b, marker, c, inner, outer, d. Dropping the two markers gives
    // layers a=0, b=1, c=2, inner=3, outer=4, d=5. So b's parent is 4 and c's is 3. Outer has
    // children b and inner and descendants b, c and inner: 2 and 3. Each layer inside the hidden
    // outer is effectively invisible even with its own flag set.
    ExpectTree(o.doc.get(), {{"a", -1, 0, 0, 0, P, 1, 1},
                             {"b", 4, 1, 0, 0, P, 1, 0},
                             {"c", 3, 2, 0, 0, P, 1, 0},
                             {"inner", 4, 1, 1, 1, G, 1, 0},
                             {"outer", -1, 0, 3, 2, G, 0, 0},
                             {"d", -1, 0, 0, 0, P, 1, 1}});
    const LamivexLayer inner = LayerOf(o.doc.get(), 3), outer = LayerOf(o.doc.get(), 4);
    EXPECT_EQ(inner.groupOpen, 0);
    EXPECT_EQ(outer.groupOpen, 1);
    EXPECT_STREQ(outer.blendMode, "pass");  // the divider's key, not the record's "norm"
    EXPECT_STREQ(inner.blendMode, "norm");
    // The record index still counts the end markers. Outer is layer 4 but record 6, and the eight
    // records include both markers.
    EXPECT_EQ(outer.record, 6);
    EXPECT_EQ(LayerOf(o.doc.get(), 5).record, 7);
    LamivexDocInfo info{};
    LamivexDoc_GetInfo(o.doc.get(), &info);
    EXPECT_EQ(info.recordCount, 8);
}

TEST(LayerTree, UnbalancedDividersKeepEveryLayer) {
    Bytes keep;
    // A folder with no end marker before it is an empty group; an end marker never closed leaves its
    // layers at the level around it. A divider of type 0 marks an ordinary layer.
    const Opened o =
        OpenLayers({Folder("lonely", 1), Marker(), Plain("x"), Plain("y", {DividerBlock(0)})}, keep);
    // Lonely finds no marker before it, so it stays an empty group. The stray marker adds no
    // level, so x stays at the top. The type 0 divider leaves y a pixel layer.
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    ExpectTree(o.doc.get(),
               {{"lonely", -1, 0, 0, 0, G, 1, 1}, {"x", -1, 0, 0, 0, P, 1, 1}, {"y", -1, 0, 0, 0, P, 1, 1}});
}

TEST(LayerTree, FullNamesInUtf8) {
    // The stored name holds 80 bytes, but the Unicode block holds 100 characters. The expected
    // result is all 100 of them, 200 bytes in UTF-8, so the Unicode name is not cut to the stored
    // name's length.
    Layer longName = Plain(std::string(80, 'p'), {LuniBlock(std::u16string(100, u'ж'))});
    std::string expectedLong;
    for (int i = 0; i < 100; ++i)
        expectedLong += "ж";
    // The first three cases check plain UTF-16 to UTF-8, surrogate pair included. A lone high
    // surrogate becomes U+FFFD. A stored count of 3 that takes in a terminator yields "ok". The
    // last two cases have no Unicode block, so the stored byte name is read: as UTF-8 when it is
    // valid UTF-8, else as Mac Roman.
    const struct {
        const char* what;
        Layer layer;
        std::string name;
    } cases[] = {
        {"Cyrillic", Plain("Fon", {LuniBlock(u"Фон")}), "Фон"},
        {"CJK", Plain("bg", {LuniBlock(u"背景")}), "背景"},
        {"emoji (a surrogate pair)", Plain("?", {LuniBlock(u"\U0001F600 smile")}), "\U0001F600 smile"},
        {"a lone surrogate", Plain("?", {LuniBlock(std::u16string{u'a', char16_t(0xD800), u'b'})}),
         "a\xEF\xBF\xBD"
         "b"},
        {"a stored terminator", Plain("x", {LuniBlock(std::u16string{u'o', u'k', 0}, 3)}), "ok"},
        {"never cut", longName, expectedLong},
        {"UTF-8 in the stored name",
         Plain("\xC3\xBCn\xC3\xAF"
               "c\xC3\xB8"
               "d\xC3\xA9"),
         "ünïcødé"},
        {"Mac Roman in the stored name", Plain("caf\x8E \xA5"), "café •"},
    };
    for (const auto& c : cases) {
        Bytes keep;
        const Opened o = OpenLayers({c.layer}, keep);
        ASSERT_EQ(o.code, LAMIVEX_OK) << c.what;
        EXPECT_EQ(std::string(LayerOf(o.doc.get(), 0).name), c.name) << c.what;
    }
}

TEST(LayerTree, KindsFromTheirBlocks) {
    // Eight zero bytes serve as every block's body: only the block keys decide the kind here.
    const Bytes some(8, 0);
    auto shape = [&](std::vector<Bytes> blocks) {
        Layer l = Plain("s", std::move(blocks));
        l.flags = 0x18;  // pixel data irrelevant to the appearance
        return l;
    };
    const struct {
        const char* what;
        Layer layer;
        int32_t kind;
    } cases[] = {
        {"pixels", Plain("p"), LAMIVEX_KIND_PIXEL},
        {"text", Plain("t", {InfoBlock("TySh", some)}), LAMIVEX_KIND_TEXT},
        {"smart object", Plain("o", {InfoBlock("PlLd", some)}), LAMIVEX_KIND_SMART_OBJECT},
        {"solid colour fill", Plain("f", {InfoBlock("SoCo", some)}), LAMIVEX_KIND_FILL},
        {"levels", Plain("a", {InfoBlock("levl", some)}), LAMIVEX_KIND_ADJUSTMENT},
        {"shape: a fill in a path", shape({InfoBlock("SoCo", some), InfoBlock("vmsk", some)}),
         LAMIVEX_KIND_SHAPE},
        {"vector mask on pixels that count", Plain("v", {InfoBlock("vmsk", some)}), LAMIVEX_KIND_PIXEL},
        {"text wins over its path", shape({InfoBlock("TySh", some), InfoBlock("vogk", some)}),
         LAMIVEX_KIND_TEXT},
    };
    for (const auto& c : cases) {
        Bytes keep;
        const Opened o = OpenLayers({c.layer}, keep);
        ASSERT_EQ(o.code, LAMIVEX_OK) << c.what;
        EXPECT_EQ(LayerOf(o.doc.get(), 0).kind, c.kind) << c.what;
    }
}

// Both vector-mask bodies are a 32-bit version 3 followed by a 32-bit flags word. Flags 4 is the
// case the test expects to drop the vector-mask feature.
TEST(LayerTree, FillOpacityLayerIdAndFeatures) {
    Bytes vectorMask;
    Put32(vectorMask, 3);
    Put32(vectorMask, 0);
    Bytes disabledVectorMask;
    Put32(disabledVectorMask, 3);
    Put32(disabledVectorMask, 4);
    const Bytes shadow = EffectsBlock(true, {{"DrSh", true}});
    Bytes keep;
    const Opened o = OpenLayers({Plain("plain"),
                                 Plain("fx", {InfoBlock("lfx2", shadow), InfoBlock("iOpa", {51, 0, 0, 0}),
                                              InfoBlock("lyid", {0, 0, 1, 2})}),
                                 Plain("fx off", {InfoBlock("lfx2", EffectsBlock(false, {{"DrSh", true}})),
                                                  InfoBlock("vmsk", vectorMask)}),
                                 Plain("vm off", {InfoBlock("vsms", disabledVectorMask)})},
                                keep);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    const LamivexLayer plain = LayerOf(o.doc.get(), 0), withFx = LayerOf(o.doc.get(), 1),
                       fxOff = LayerOf(o.doc.get(), 2), vmOff = LayerOf(o.doc.get(), 3);
    // With no "iOpa" block, fill opacity reads as fully opaque, 255. With no "lyid" block the id
    // is 0.
    EXPECT_EQ(plain.fillOpacity, 255);
    EXPECT_EQ(plain.layerId, 0);
    EXPECT_EQ(plain.features, 0u);
    EXPECT_EQ(withFx.fillOpacity, 51);
    // The "lyid" bytes are read big-endian: 0x00000102 = 1 x 256 + 2 = 258.
    EXPECT_EQ(withFx.layerId, 258);
    EXPECT_EQ(withFx.features, uint32_t{LAMIVEX_FEATURE_EFFECTS});
    // The master switch being off removes the effects feature, but the vector mask on the same
    // layer still counts.
    EXPECT_EQ(fxOff.features, uint32_t{LAMIVEX_FEATURE_VECTOR_MASK});
    EXPECT_EQ(vmOff.features, 0u);
}

// Effects count only where one is present and switched on, under the master switch; the multi-effect
// form counts like the single one.
TEST(LayerTree, EffectsFeatureNeedsAnEffectSwitchedOn) {
    // A multi-effect list holding one shadow switched off and one switched on. The second entry
    // alone must be enough to set the effects feature.
    Desc two("null");
    two.Bool("masterFXSwitch", true)
        .List("dropShadowMulti", DescList()
                                     .Object(Desc("DrSh").Bool("enab", false).Bool("present", true))
                                     .Object(Desc("DrSh").Bool("enab", true).Bool("present", true)));
    Bytes multi;
    Put32(multi, 0);
    PutBytes(multi, two.Versioned());
    const struct {
        const char* what;
        Bytes block;
        bool effects;
    } cases[] = {
        {"no effect at all", EffectsBlock(true, {}), false},
        {"every effect off", EffectsBlock(true, {{"DrSh", false}, {"FrFX", false}}), false},
        {"one on among others off", EffectsBlock(true, {{"DrSh", false}, {"FrFX", true}}), true},
        {"the master switch off", EffectsBlock(false, {{"FrFX", true}}), false},
        {"the second of a multi-effect list on", multi, true},
    };
    for (const auto& c : cases) {
        Bytes keep;
        const Opened o = OpenLayers({Plain("fx", {InfoBlock("lfx2", c.block)})}, keep);
        ASSERT_EQ(o.code, LAMIVEX_OK) << c.what;
        EXPECT_EQ(LayerOf(o.doc.get(), 0).features, c.effects ? uint32_t{LAMIVEX_FEATURE_EFFECTS} : 0u)
            << c.what;
    }
}

TEST(LayerTree, MasksAsStored) {
    // Mask data: rectangle, default colour, flags (bit 4: parameters follow), then the real user mask
    // when 36 bytes or more, then the parameters: density (bit 0) and feather (bit 1).
    auto withParameters = [](bool real) {
        // The flags 0x10 says a parameter section follows the rectangle and default colour. When
        // real is set, the real user mask's flags byte, default colour byte and rectangle come
        // before that section.
        Bytes data = MaskData(Rect{1, 2, 5, 6}, 255, 0x10, 18);
        if (real) {
            Put8(data, 0);
            Put8(data, 255);
            PutRect(data, Rect{0, 0, 8, 8});
        }
        // The parameter flags 0x03 announce both a one-byte density (204) and an 8-byte feather.
        // The feather is written as the big-endian bit pattern of the double, high word first.
        Put8(data, 0x03);
        Put8(data, 204);
        const double feather = 2.5;
        uint64_t bits = 0;
        std::memcpy(&bits, &feather, sizeof bits);
        Put32(data, static_cast<uint32_t>(bits >> 32));
        Put32(data, static_cast<uint32_t>(bits));
        // Padding to a multiple of 4: both cases are expected to read the same parameters whether
        // or not the real mask precedes them.
        while (data.size() % 4 != 0)
            Put8(data, 0);
        return data;
    };
    const struct {
        const char* what;
        Bytes data;
        LamivexMask mask;
    } cases[] = {
        {"none", {}, LamivexMask{}},
        {"plain", MaskData(Rect{1, 2, 5, 6}, 0, 0), LamivexMask{1, 1, {1, 2, 5, 6}, 0, 0, 255, 0, 0}},
        {"disabled", MaskData(Rect{1, 2, 5, 6}, 255, 2), LamivexMask{1, 0, {1, 2, 5, 6}, 255, 2, 255, 0, 0}},
        {"density and feather", withParameters(false),
         LamivexMask{1, 1, {1, 2, 5, 6}, 255, 0x10, 204, 1, 2.5}},
        {"after the real user mask", withParameters(true),
         LamivexMask{1, 1, {1, 2, 5, 6}, 255, 0x10, 204, 1, 2.5}},
    };
    for (const auto& c : cases) {
        Layer l = Plain("m");
        l.maskData = c.data;
        Bytes keep;
        const Opened o = OpenLayers({l}, keep);
        ASSERT_EQ(o.code, LAMIVEX_OK) << c.what;
        const LamivexMask m = LayerOf(o.doc.get(), 0).mask;
        EXPECT_EQ(m.present, c.mask.present) << c.what;
        EXPECT_EQ(m.enabled, c.mask.enabled) << c.what;
        // Compares the rectangle's four edges in one step.
        EXPECT_EQ(std::memcmp(&m.rect, &c.mask.rect, sizeof m.rect), 0) << c.what;
        EXPECT_EQ(m.defaultColor, c.mask.defaultColor) << c.what;
        EXPECT_EQ(m.flags, c.mask.flags) << c.what;
        EXPECT_EQ(m.density, c.mask.density) << c.what;
        EXPECT_EQ(m.hasFeather, c.mask.hasFeather) << c.what;
        EXPECT_EQ(m.feather, c.mask.feather) << c.what;
    }
}

TEST(LayerTree, BlankMergedImageFromTheVersionInformation) {
    // A version-info resource, ID 1057: version 1, the has-real-merged-data flag byte, the writer
    // name as a count plus UTF-16 units, an empty reader name, then a file version of 1.
    auto versionInfo = [](uint8_t real, const std::u16string& writer) {
        Bytes data;
        Put32(data, 1);
        Put8(data, real);
        Put32(data, static_cast<uint32_t>(writer.size()));
        for (char16_t u : writer)
            Put16(data, static_cast<uint16_t>(u));
        Put32(data, 0);  // reader name, empty
        Put32(data, 1);
        return Resource{1057, "", data};
    };
    // Only Photoshop's word counts: another writer was seen to clear the flag over a real image.
    for (const auto& [resources, merged] : std::vector<std::pair<std::vector<Resource>, int32_t>>{
             {{}, LAMIVEX_MERGED_STORED},
             {{versionInfo(1, u"Adobe Photoshop")}, LAMIVEX_MERGED_STORED},
             {{versionInfo(0, u"Adobe Photoshop CC 2019")}, LAMIVEX_MERGED_BLANK},
             {{versionInfo(0, u"SketchBook")}, LAMIVEX_MERGED_STORED},
             {{versionInfo(0, u"Adobe")}, LAMIVEX_MERGED_STORED}}) {
        Document d = Canvas(2, 2);
        d.resources = resources;
        const Bytes bytes = d.Build();
        const Opened o = OpenBytes(bytes);
        ASSERT_EQ(o.code, LAMIVEX_OK);
        LamivexDocInfo info{};
        LamivexDoc_GetInfo(o.doc.get(), &info);
        EXPECT_EQ(info.merged, merged);
    }
}
