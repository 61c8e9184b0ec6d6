// The action descriptor parser on descriptors built byte by byte: every value type, lookups and their
// fallbacks, and damaged input (cut short anywhere, absurd counts, deep nesting, NaN, unknown types).
#include "format/Descriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include "DescriptorBuilder.h"
#include "exports/Lamivex.h"
#include "file/ZanFile.h"

using psd::DescRef;
using psd::Descriptor;
using psd::DescType;
using psdtest::Bytes;
using psdtest::Desc;
using psdtest::DescList;
using psdtest::DescValue;

namespace {

CZanBytes View(const Bytes& b) {
    CZanBytes out;
    CZanReader(b.data(), b.size()).TakeAt(0, b.size(), out);
    return out;
}

DescValue Typed(const std::string& type, const Bytes& bytes) {
    return DescValue{type, bytes};
}

Bytes Be32(uint32_t v) {
    Bytes b;
    psdtest::Put32(b, v);
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        psdtest::PutBytes(out, p);
    return out;
}

Bytes Key(const std::string& k) {
    Bytes b;
    psdtest::PutKey(b, k);
    return b;
}

Bytes Text(const std::string& s) {
    Bytes b;
    psdtest::PutText(b, s);
    return b;
}

// A drop shadow as Photoshop stores one, with a value of every common type.
Desc Effects() {
    return Desc("null")
        .Unit("Scl ", "#Prc", 100)
        .Bool("masterFXSwitch", true)
        .Object("DrSh", Desc("DrSh")
                            .Bool("enab", true)
                            .Enum("Md  ", "BlnM", "mltp")
                            .Object("Clr ", psdtest::Rgb(10, 20, 30))
                            .Unit("Opct", "#Prc", 75)
                            .Bool("uglg", true)
                            .Unit("lagl", "#Ang", 120)
                            .Unit("Dstn", "#Pxl", 5)
                            .Long("Nose", 3)
                            .Text("Nm  ", u"Тень \U0001F600"))
        .List("Grad", DescList().Double(0.25).Long(-7).Object(psdtest::Rgb(1, 2, 3)));
}

TEST(Descriptor, ReadsEveryCommonTypeAndLooksItUpByKey) {
    const Bytes bytes = Effects().Versioned();
    const Descriptor d = Descriptor::ParseVersioned(View(bytes));
    ASSERT_TRUE(d.Ok()) << d.Failure();
    EXPECT_EQ(d.End(), bytes.size());
    const DescRef root = d.Root();
    EXPECT_EQ(root.ClassId(), "null");
    EXPECT_EQ(root.Size(), 4u);
    EXPECT_EQ(root.Get("Scl ").Unit(), "#Prc");
    EXPECT_EQ(root.Number("Scl ", 0), 100);
    EXPECT_TRUE(root.Bool("masterFXSwitch", false));

    const DescRef shadow = root.Get("DrSh");
    ASSERT_TRUE(shadow.Is(DescType::kObject));
    EXPECT_EQ(shadow.ClassId(), "DrSh");
    EXPECT_EQ(shadow.Get("Md  ").ClassId(), "BlnM");
    EXPECT_EQ(shadow.Enum("Md  "), "mltp");
    EXPECT_EQ(shadow.Get("Clr ").ClassId(), "RGBC");
    EXPECT_EQ(shadow.Get("Clr ").Number("Grn ", 0), 20);
    EXPECT_EQ(shadow.Number("Opct", 0), 75);
    EXPECT_EQ(shadow.Get("lagl").Unit(), "#Ang");
    EXPECT_EQ(shadow.Number("Nose", 0), 3);
    EXPECT_EQ(shadow.Get("Nm  ").Text(), "Тень \U0001F600");  // the terminating NUL is not text

    const DescRef list = root.Get("Grad");
    ASSERT_EQ(list.Size(), 3u);
    EXPECT_EQ(list[0].Number(), 0.25);
    EXPECT_EQ(list[1].Number(), -7);
    EXPECT_EQ(list[2].Number("Bl  ", 0), 3);
    EXPECT_TRUE(list[1].Key().empty());
    EXPECT_EQ(shadow[1].Key(), "Md  ");
}

TEST(Descriptor, MissingOrMistypedValuesGiveTheFallback) {
    const Bytes bytes = Effects().Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    ASSERT_TRUE(d.Ok()) << d.Failure();
    const DescRef root = d.Root();
    EXPECT_FALSE(root.Get("none"));
    EXPECT_EQ(root.Get("none").Get("deeper").Number("Opct", 42), 42);  // a chain through nothing
    EXPECT_EQ(root.Get("DrSh").Get("Md  ").Number(-1), -1);            // an enum is not a number
    EXPECT_TRUE(root.Get("DrSh").Bool("Opct", true));                  // a number is not a bool
    EXPECT_EQ(root.Get("Grad").Get("Rd  ").Number(9), 9);              // a list has no keys
    EXPECT_FALSE(root.Get("Grad")[3]);
    EXPECT_EQ(root.Get("Scl ").Text(), "");
    EXPECT_EQ(root.Get("Scl ").Size(), 0u);
    EXPECT_FALSE(Descriptor().Ok());
    EXPECT_FALSE(Descriptor().Root());
}

TEST(Descriptor, ARepeatedKeyGivesTheLastValue) {
    const Bytes bytes = Desc().Long("Opct", 1).Long("Opct", 2).Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    EXPECT_EQ(d.Root().Number("Opct", 0), 2);
}

TEST(Descriptor, NumbersThatAreNotFiniteGiveTheFallback) {
    const double inf = std::numeric_limits<double>::infinity();
    const Bytes bytes = Desc()
                            .Double("nan ", std::nan(""))
                            .Double("inf ", inf)
                            .Unit("ninf", "#Pxl", -inf)
                            .Double("big ", 1e308)
                            .Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    ASSERT_TRUE(d.Ok()) << d.Failure();
    EXPECT_EQ(d.Root().Number("nan ", 5), 5);
    EXPECT_EQ(d.Root().Number("inf ", 5), 5);
    EXPECT_EQ(d.Root().Number("ninf", 5), 5);
    EXPECT_EQ(d.Root().Number("big ", 5), 1e308);
}

TEST(Descriptor, ReadsTheRarerTypes) {
    // A reference of each form, a class, raw data, unit floats, a large integer and an object array.
    const Bytes reference =
        Concat({Be32(7),      Text("prop"), Be32(0),     Key("Lyr "),      Key("Opct"),  // prop
                Text("Clss"), Be32(0),      Key("Lyr "),                                 // class
                Text("Enmr"), Be32(0),      Key("Lyr "), Key("Ordn"),      Key("Trgt"),  // enum
                Text("rele"), Be32(0),      Key("Lyr "), Be32(0xFFFFFFFE),               // offset -2
                Text("Idnt"), Be32(12),                                                  // identifier
                Text("indx"), Be32(3),                                                   // index
                Text("name"), Be32(0),      Key("Lyr "), Be32(2),          Bytes{0, 'A', 0, 'b'}});
    const Bytes unitFloats = Concat({Text("#Pxl"), Be32(3), psdtest::DoubleValue(1.5).bytes,
                                     psdtest::DoubleValue(-2).bytes, psdtest::DoubleValue(8).bytes});
    Bytes objectArray = Be32(2);
    psdtest::PutBytes(objectArray, Desc("Pnt ").Item("Hrzn", Typed("UnFl", unitFloats)).Build());
    const Bytes bytes = Desc()
                            .Item("ref ", Typed("obj ", reference))
                            .Item("type", Typed("type", Concat({Be32(0), Key("Grsc")})))
                            .Item("raw ", psdtest::RawValue({1, 2, 3}))
                            .Item("flts", Typed("UnFl", unitFloats))
                            .Item("comp", Typed("comp", Concat({Be32(1), Be32(5)})))
                            .Item("arry", Typed("ObAr", objectArray))
                            .Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    ASSERT_TRUE(d.Ok()) << d.Failure();
    const DescRef ref = d.Root().Get("ref ");
    ASSERT_EQ(ref.Size(), 7u);
    EXPECT_EQ(ref[0].Unit(), "prop");
    EXPECT_EQ(ref[0].ClassId(), "Lyr ");
    EXPECT_EQ(ref[0].Text(), "Opct");
    EXPECT_EQ(ref[2].Text(), "Trgt");
    EXPECT_EQ(ref[3].Number(), -2);
    EXPECT_EQ(ref[4].Number(), 12);
    EXPECT_EQ(ref[5].Number(), 3);
    EXPECT_EQ(ref[6].Text(), "Ab");
    EXPECT_EQ(d.Root().Get("type").ClassId(), "Grsc");
    const CZanBytes raw = d.Root().Get("raw ").Raw();
    ASSERT_EQ(raw.Size(), 3u);
    EXPECT_EQ(raw.At(2), 3);
    const DescRef floats = d.Root().Get("flts");
    ASSERT_EQ(floats.Size(), 3u);
    EXPECT_EQ(floats.Unit(), "#Pxl");
    EXPECT_EQ(floats[1].Number(), -2);
    EXPECT_EQ(floats[2].Unit(), "#Pxl");
    EXPECT_EQ(d.Root().Number("comp", 0), 4294967301.0);
    EXPECT_EQ(d.Root().Get("arry").Get("Hrzn")[0].Number(), 1.5);
}

TEST(Descriptor, EveryCutOfAValidDescriptorFailsCleanly) {
    const Bytes bytes = Effects().Build();
    for (size_t n = 0; n < bytes.size(); ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
        const Descriptor d = Descriptor::Parse(View(cut));
        EXPECT_FALSE(d.Ok()) << n;
        EXPECT_FALSE(d.Root()) << n;
        // Cut inside a value, or where a count promises more items than the bytes left can hold.
        const bool named = d.Failure().find("ends inside") != std::string::npos ||
                           d.Failure().find("items in the") != std::string::npos;
        EXPECT_TRUE(named) << n << ": " << d.Failure();
    }
}

TEST(Descriptor, RefusesCountsTheBytesCannotHold) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* failure;
    };
    const Case cases[] = {
        {"items", Concat({Be32(0), Key("null"), Be32(0xFFFFFFFF)}), "an object of 4294967295 items"},
        {"list", Desc().Item("list", Typed("VlLs", Be32(400000000))).Build(), "a list of 400000000 items"},
        {"reference", Desc().Item("ref ", Typed("obj ", Be32(1000))).Build(), "a reference of 1000 items"},
        {"unit floats", Desc().Item("flts", Typed("UnFl", Concat({Text("#Pxl"), Be32(3)}))).Build(),
         "unit floats of 3 items"},
        {"text", Desc().Item("text", Typed("TEXT", Be32(0x7FFFFFFF))).Build(), "ends inside a text"},
        {"key", Concat({Be32(0), Be32(0xFFFFFFF0)}), "ends inside an object's class id"},
        {"raw", Desc().Item("raw ", Typed("tdta", Be32(100))).Build(), "ends inside raw data"},
        {"type", Desc().Item("what", Typed("Zzz\x01", Bytes(8, 0))).Build(), "unknown value type \"Zzz?\""},
        {"form", Desc().Item("ref ", Typed("obj ", Concat({Be32(1), Text("huh?"), Be32(0)}))).Build(),
         "unknown reference form \"huh?\""},
    };
    for (const Case& c : cases) {
        const Descriptor d = Descriptor::Parse(View(c.bytes));
        EXPECT_FALSE(d.Ok()) << c.what;
        EXPECT_NE(d.Failure().find(c.failure), std::string::npos) << c.what << ": " << d.Failure();
    }
}

TEST(Descriptor, RefusesMoreNodesThanItKeeps) {
    DescList many;
    for (size_t i = 0; i <= Descriptor::kMaxNodes; ++i)
        many.Add(psdtest::BoolValue(true));
    const Bytes bytes = Desc().List("many", many).Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    EXPECT_FALSE(d.Ok());
    EXPECT_NE(d.Failure().find("more than 262144 values"), std::string::npos) << d.Failure();
}

// Objects nested depth deep, the innermost holding a number.
Bytes Nested(int depth) {
    Desc inner = Desc().Long("leaf", 1);
    for (int i = 1; i < depth; ++i)
        inner = Desc().Object("in  ", inner);
    return inner.Build();
}

TEST(Descriptor, NestingIsBoundedWithoutExhaustingTheStack) {
    const Bytes deepest = Nested(Descriptor::kMaxDepth);
    const Descriptor ok = Descriptor::Parse(View(deepest));
    ASSERT_TRUE(ok.Ok()) << ok.Failure();
    DescRef r = ok.Root();
    for (int i = 1; i < Descriptor::kMaxDepth; ++i)
        r = r.Get("in  ");
    EXPECT_EQ(r.Number("leaf", 0), 1);

    EXPECT_FALSE(Descriptor::Parse(View(Nested(Descriptor::kMaxDepth + 1))).Ok());

    // Ten thousand lists in lists: built directly, as the builder's copies would be quadratic.
    Bytes deep = Concat({Be32(0), Key("null"), Be32(1), Key("list")});
    for (int i = 0; i < 10000; ++i)
        psdtest::PutBytes(deep, Concat({Text("VlLs"), Be32(1)}));
    psdtest::PutBytes(deep, Concat({Text("bool"), Bytes{1}}));
    const Descriptor d = Descriptor::Parse(View(deep));
    EXPECT_FALSE(d.Ok());
    EXPECT_NE(d.Failure().find("nests more than 64 deep"), std::string::npos) << d.Failure();
}

TEST(Descriptor, VersionedBlocksNeedVersion16) {
    Bytes bytes = Effects().Versioned();
    bytes[3] = 15;
    const Descriptor d = Descriptor::ParseVersioned(View(bytes));
    EXPECT_EQ(d.Failure(), "an unknown descriptor version 15");
    EXPECT_FALSE(Descriptor::ParseVersioned(View(Bytes{0, 0})).Ok());
    // A descriptor that starts further into its block, as in "vscg" after the fill's key.
    Bytes shifted = Text("SoCo");
    psdtest::PutBytes(shifted, Desc().Object("Clr ", psdtest::Rgb(1, 2, 3)).Versioned());
    const Descriptor s = Descriptor::ParseVersioned(View(shifted), 4);
    ASSERT_TRUE(s.Ok()) << s.Failure();
    EXPECT_EQ(s.Root().Get("Clr ").Number("Rd  ", 0), 1);
    EXPECT_EQ(s.End(), shifted.size());
    EXPECT_FALSE(Descriptor::ParseVersioned(View(shifted), shifted.size() + 1).Ok());
}

// Where the layer blocks that hold a descriptor keep it: the offset of its version field.
struct DescriptorBlock {
    const char* key;
    uint64_t at;
};
constexpr DescriptorBlock kDescriptorBlocks[] = {
    {"lfx2", 4}, {"lmfx", 4}, {"SoCo", 0}, {"GdFl", 0}, {"PtFl", 0}, {"vstk", 0}, {"vscg", 4}, {"vogk", 4},
    {"artb", 0}, {"artd", 0}, {"CgEd", 0}, {"blwh", 0}, {"vibA", 0}, {"pths", 0}, {"SoLd", 8}, {"TySh", 52},
};

TEST(Descriptor, EveryDescriptorOfTheRealDocumentsParses) {
    int parsed = 0;
    for (const char* variable : {"LAMIVEX_CORPUS", "LAMIVEX_CORPUS2"}) {
        const char* dir = std::getenv(variable);
        if (dir == nullptr || *dir == '\0') continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".psd") continue;
            std::unique_ptr<CLamivex> doc;
            try {
                doc = std::make_unique<CLamivex>(entry.path().string().c_str(), 30001);
            } catch (const CLamivex::CException&) {
                continue;  // a file the core does not open (another mode or depth, damaged)
            } catch (const CZanFileException&) {
                continue;
            }
            for (const LayerRecord& record : doc->Layers())
                for (const InfoBlock& block : record.blocks)
                    for (const DescriptorBlock& kind : kDescriptorBlocks) {
                        if (!block.Is(kind.key)) continue;
                        const Descriptor d = Descriptor::ParseVersioned(block.data, kind.at);
                        EXPECT_TRUE(d.Ok())
                            << entry.path().filename() << " " << kind.key << ": " << d.Failure();
                        ++parsed;
                    }
        }
    }
    if (parsed == 0) GTEST_SKIP() << "no real document with descriptors (LAMIVEX_CORPUS, LAMIVEX_CORPUS2)";
    std::printf("%d descriptors parsed\n", parsed);
}

}  // namespace
