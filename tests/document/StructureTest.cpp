// The file's structures through the document interface: blocks, resources and channel tables as stored,
// and known structures as JSON text, from documents and blocks built here; damaged bytes are refused
// with a reason and never read past.
#include <cstddef>
#include <cstring>
#include <string>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"

using namespace psdtest;
using namespace std::string_literals;

namespace {

void PutBe(Bytes& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& out, const std::u16string& text) {
    PutBe(out, text.size(), 4);
    for (const char16_t c : text)
        PutBe(out, c, 2);
}

struct Json {
    int32_t code = -1;
    std::string text, message;
    uint64_t length = 0;
};

Json StructureOf(int32_t kind, const char* key, int32_t id, const Bytes& data, uint64_t capacity = 1 << 16) {
    Json out;
    std::string text(capacity, '\0');
    LamivexError error{};
    out.code = LamivexDoc_StructureJson(kind, key, id, data.data(), data.size(),
                                        capacity ? text.data() : nullptr, capacity, &out.length, &error);
    if (out.code == LAMIVEX_OK)
        out.text = text.c_str();
    else
        out.message = error.message;
    return out;
}

Json BlockOf(const char* key, const Bytes& data) {
    return StructureOf(LAMIVEX_STRUCTURE_BLOCK, key, 0, data);
}

// A document with one layer carrying blocks, resources and the document's own blocks.
Bytes Sample(const Bytes& documentInfo) {
    Document d = Canvas(2, 2);
    Layer layer = LayerAt(Rect{0, 0, 2, 2},
                          {RawChannel(-1, Bytes(4, 9)), RawChannel(0, Bytes(4, 1)),
                           RawChannel(1, Bytes(4, 2)), RawChannel(2, Bytes(4, 3))},
                          "Text");
    layer.additionalInfo = {LuniBlock(u"Text"), InfoBlock("SoCo", Desc("null").Long("Lvl ", 7).Versioned()),
                            InfoBlock("lyid", Bytes{0, 0, 0, 5})};
    d.layers = {layer};
    d.resources = {Resource{1005, "", {0, 72, 0, 0, 0, 1, 0, 2, 0, 72, 128, 0, 0, 1, 0, 2}},
                   Resource{4000, "caf\x8e", {1, 2, 3}}};
    d.documentInfo = documentInfo;
    return d.Build();
}

}  // namespace

TEST(Structures, BlocksResourcesAndChannelsAsStored) {
    // The document's blocks: one padded to 4 bytes, one that is not (its neighbour follows at once).
    Bytes own = InfoBlock("lnk2", Bytes{1, 2, 3, 0});
    const Bytes unpadded = InfoBlock("Patt", Bytes{4, 5, 6});
    own.insert(own.end(), unpadded.begin(), unpadded.end());
    const Bytes last = InfoBlock("Txt2", Bytes{7, 8, 9, 10}, "8B64");
    own.insert(own.end(), last.begin(), last.end());
    const Bytes bytes = Sample(own);
    const Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    LamivexDoc* doc = o.doc.get();

    LamivexBlock block{};
    const char* keys[] = {"luni", "SoCo", "lyid"};
    for (int32_t n = 0; n < 3; ++n) {
        ASSERT_EQ(LamivexDoc_GetBlock(doc, 0, n, &block), LAMIVEX_OK);
        EXPECT_STREQ(block.key, keys[n]);
    }
    EXPECT_EQ(block.size, 4u);
    EXPECT_EQ(block.data[3], 5);
    // The bytes are the document's own, not a copy.
    EXPECT_TRUE(block.data > bytes.data() && block.data < bytes.data() + bytes.size());
    EXPECT_EQ(LamivexDoc_GetBlock(doc, 0, 3, &block), LAMIVEX_BAD_INDEX);
    EXPECT_EQ(LamivexDoc_GetBlock(doc, 1, 0, &block), LAMIVEX_BAD_INDEX);
    EXPECT_EQ(LamivexDoc_GetBlock(doc, 0, -1, &block), LAMIVEX_BAD_INDEX);
    EXPECT_EQ(LamivexDoc_GetBlock(doc, 0, 0, nullptr), LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexDoc_GetBlock(nullptr, 0, 0, &block), LAMIVEX_INVALID_ARGUMENT);

    const char* own_keys[] = {"lnk2", "Patt", "Txt2"};
    const uint64_t own_sizes[] = {4, 3, 4};
    for (int32_t n = 0; n < 3; ++n) {
        ASSERT_EQ(LamivexDoc_GetBlock(doc, -1, n, &block), LAMIVEX_OK) << n;
        EXPECT_STREQ(block.key, own_keys[n]);
        EXPECT_EQ(block.size, own_sizes[n]);
    }
    EXPECT_EQ(block.data[0], 7);
    EXPECT_EQ(LamivexDoc_GetBlock(doc, -1, 3, &block), LAMIVEX_BAD_INDEX);

    LamivexResource resource{};
    ASSERT_EQ(LamivexDoc_GetResource(doc, 0, &resource), LAMIVEX_OK);
    EXPECT_EQ(resource.id, 1005);
    EXPECT_EQ(resource.size, 16u);
    ASSERT_EQ(LamivexDoc_GetResource(doc, 1, &resource), LAMIVEX_OK);
    EXPECT_EQ(resource.id, 4000);
    EXPECT_STREQ(resource.name, "caf\xC3\xA9");  // a Mac Roman name in UTF-8
    EXPECT_EQ(resource.data[2], 3);
    EXPECT_EQ(LamivexDoc_GetResource(doc, 2, &resource), LAMIVEX_BAD_INDEX);

    // The channel table as stored: ids in order and the bytes each takes.
    ASSERT_EQ(LamivexDoc_GetChannelCount(doc, 0), 4);
    LamivexChannel channel{};
    channel.size = sizeof channel;
    ASSERT_EQ(LamivexDoc_GetChannel(doc, 0, 0, &channel), LAMIVEX_OK);
    EXPECT_EQ(channel.id, -1);
    EXPECT_EQ(channel.storedSize, 6u);  // two bytes of compression code and four of pixels
    ASSERT_EQ(LamivexDoc_GetChannel(doc, 0, 3, &channel), LAMIVEX_OK);
    EXPECT_EQ(channel.id, 2);
    ASSERT_EQ(LamivexDoc_GetChannel(doc, LAMIVEX_MERGED_IMAGE, 0, &channel), LAMIVEX_OK);
    EXPECT_EQ(channel.storedSize, 0u);
    // A caller built against an older header, whose record ends before storedSize, gets what fits.
    LamivexChannel older{};
    older.size = offsetof(LamivexChannel, storedSize);
    older.storedSize = 77;
    ASSERT_EQ(LamivexDoc_GetChannel(doc, 0, 0, &older), LAMIVEX_OK);
    EXPECT_EQ(older.id, -1);
    EXPECT_EQ(older.storedSize, 77u);
}

TEST(Structures, ADamagedDocumentBlockRefusesTheDocument) {
    Bytes own = InfoBlock("lnk2", Bytes{1, 2, 3, 4});
    const Bytes cut = InfoBlock("Patt", Bytes(40, 1));
    own.insert(own.end(), cut.begin(), cut.begin() + 20);  // its length says 40, 8 are there
    const Opened o = OpenBytes(Sample(own));
    EXPECT_EQ(o.code, LAMIVEX_OUT_OF_FILE);
    EXPECT_NE(o.message.find("global information block"), std::string::npos) << o.message;
}

TEST(Structures, DescriptorsAsJson) {
    const Bytes fill =
        Desc("null")
            .Object("Clr ", Desc("RGBC").Double("Rd  ", 255).Double("Grn ", 0.5).Double("Bl  ", 0))
            .Unit("Opct", "#Prc", 50)
            .Enum("Md  ", "BlnM", "Mltp")
            .Text("Nm  ", u"Ро\"за")
            .Bool("enab", true)
            .Long("Cnt ", -3)
            .List("Lst ", DescList().Long(1).Double(2.5))
            .Versioned();
    const Json json = BlockOf("SoCo", fill);
    ASSERT_EQ(json.code, LAMIVEX_OK) << json.message;
    EXPECT_EQ(
        json.text,
        "{\"_classID\":\"null\",\"Clr \":{\"_classID\":\"RGBC\",\"Rd  \":255.0,\"Grn \":0.5,\"Bl  \":0.0},"
        "\"Opct\":{\"_unit\":\"#Prc\",\"value\":50.0},\"Md  \":{\"_type\":\"BlnM\",\"_enum\":\"Mltp\"},"
        "\"Nm  \":\"Ро\\\"за\",\"enab\":true,\"Cnt \":-3,\"Lst \":[1,2.5]}");
    EXPECT_EQ(json.length, json.text.size());
    // Numbers: the fewest digits that read back the same, plain from 1e-5 to 1e17, an exponent outside.
    EXPECT_EQ(BlockOf("SoCo", Desc("null")
                                  .Double("a   ", 0.1)
                                  .Double("b   ", -123456.789)
                                  .Double("c   ", 1e20)
                                  .Double("d   ", 1.5e-7)
                                  .Double("e   ", 1e16)
                                  .Double("f   ", 1.0 / 3)
                                  .Versioned())
                  .text,
              "{\"_classID\":\"null\",\"a   \":0.1,\"b   \":-123456.789,\"c   \":1e+20,\"d   \":1.5e-07,"
              "\"e   \":10000000000000000.0,\"f   \":0.3333333333333333}");
    // A key of bytes that are not UTF-8 comes out as their Latin-1 letters, so the text stays UTF-8.
    EXPECT_EQ(BlockOf("SoCo", Desc("n\xE9").Double("Gr\x9C ", 1).Versioned()).text,
              "{\"_classID\":\"n\xC3\xA9\",\"Gr\xC2\x9C \":1.0}");
    // The same descriptor on its own, and after the prefixes other blocks store before it.
    EXPECT_EQ(StructureOf(LAMIVEX_STRUCTURE_DESCRIPTOR, nullptr, 0, fill).text, json.text);
    Bytes effects{0, 0, 0, 0};
    effects.insert(effects.end(), fill.begin(), fill.end());
    EXPECT_EQ(BlockOf("lfx2", effects).text, json.text);
    Bytes smart{'s', 'o', 'L', 'D', 0, 0, 0, 4};
    smart.insert(smart.end(), fill.begin(), fill.end());
    EXPECT_EQ(BlockOf("SoLd", smart).text, json.text);

    // Too small a buffer: the length it needs, and 317.
    const Json small = StructureOf(LAMIVEX_STRUCTURE_BLOCK, "SoCo", 0, fill, 10);
    EXPECT_EQ(small.code, LAMIVEX_BUFFER_TOO_SMALL);
    EXPECT_EQ(small.length, json.text.size());
    // A structure the library does not know, an unknown kind, a bad key.
    EXPECT_EQ(BlockOf("abcd", fill).code, LAMIVEX_INVALID_ARGUMENT);
    // A key of any four bytes is named in a message that stays UTF-8.
    const Json odd = BlockOf("l\xE9\x01t", fill);
    EXPECT_EQ(odd.code, LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(odd.message, "block \"l\\xE9\\x01t\" has no known structure");
    EXPECT_EQ(StructureOf(LAMIVEX_STRUCTURE_RESOURCE, nullptr, 1011, fill).code, LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(StructureOf(99, nullptr, 0, fill).code, LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(StructureOf(LAMIVEX_STRUCTURE_BLOCK, "SoC", 0, fill).code, LAMIVEX_INVALID_ARGUMENT);
}

TEST(Structures, TextLinkedFilesAndVectorMasks) {
    // A type tool block: version, transform, the text descriptor with its engine data, the warp.
    const std::string engine = "\n\n<< /EngineDict << /Editor << /Text (\xFE\xFF\x00H\x00i) >> >> >>"s;
    Bytes text;
    PutBe(text, 1, 2);
    for (double v : {1.0, 0.0, 0.0, 1.0, 17.0, 28.5}) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        PutBe(text, bits, 8);
    }
    PutBe(text, 50, 2);
    const Bytes body = Desc("TxLr")
                           .Text("Txt ", u"Hi")
                           .Item("EngineData", RawValue(Bytes(engine.begin(), engine.end())))
                           .Versioned();
    text.insert(text.end(), body.begin(), body.end());
    PutBe(text, 1, 2);
    const Bytes warp = Desc("warp").Enum("warpStyle", "warpStyle", "warpNone").Versioned();
    text.insert(text.end(), warp.begin(), warp.end());
    for (int i = 0; i < 4; ++i)
        PutBe(text, static_cast<uint32_t>(i), 4);
    const Json json = BlockOf("TySh", text);
    ASSERT_EQ(json.code, LAMIVEX_OK) << json.message;
    EXPECT_EQ(
        json.text,
        "{\"version\":1,\"transform\":[1.0,0.0,0.0,1.0,17.0,28.5],\"text_version\":50,\"text\":{\"_classID\":"
        "\"TxLr\",\"Txt \":\"Hi\",\"EngineData\":{\"EngineDict\":{\"Editor\":{\"Text\":\"Hi\"}}}},"
        "\"warp_version\":1,\"warp\":{\"_classID\":\"warp\",\"warpStyle\":{\"_type\":\"warpStyle\","
        "\"_enum\":\"warpNone\"}},\"bounds\":[0,1,2,3]}");

    // Linked files: an embedded PNG, its bytes left where they are.
    Bytes item;
    item.insert(item.end(), {'l', 'i', 'F', 'D'});
    PutBe(item, 2, 4);
    item.push_back(3);
    item.insert(item.end(), {'a', 'b', 'c'});
    PutText(item, u"pic.png");
    item.insert(item.end(), {'p', 'n', 'g', ' ', '8', 'B', 'I', 'M'});
    PutBe(item, 5, 8);
    item.push_back(0);
    item.insert(item.end(), {9, 8, 7, 6, 5});
    Bytes links;
    PutBe(links, item.size(), 8);
    links.insert(links.end(), item.begin(), item.end());
    while (links.size() % 4 != 0)
        links.push_back(0);
    const size_t at = 8 + item.size() - 5;  // where the file's bytes lie in the block: at the item's end
    const Json linked = BlockOf("lnk2", links);
    ASSERT_EQ(linked.code, LAMIVEX_OK) << linked.message;
    EXPECT_EQ(linked.text,
              "[{\"kind\":\"liFD\",\"version\":2,\"uuid\":\"abc\",\"filename\":\"pic.png\",\"filetype\":"
              "\"png \",\"creator\":\"8BIM\",\"datasize\":5,\"open_file\":null,\"linked_file\":null,"
              "\"data\":{\"_raw\":[" +
                  std::to_string(at) + ",5]}}]");

    // A vector mask: version, flags (disabled), an initial fill record, a closed subpath of one knot.
    Bytes mask;
    PutBe(mask, 3, 4);
    PutBe(mask, 4, 4);
    Bytes record(26, 0);
    record[1] = 8;  // initial fill rule
    record[3] = 1;
    mask.insert(mask.end(), record.begin(), record.end());
    record.assign(26, 0);
    record[1] = 0;  // closed subpath length record: one knot, operation combine
    record[3] = 1;
    record[5] = 1;
    mask.insert(mask.end(), record.begin(), record.end());
    record.assign(26, 0);
    record[1] = 1;  // a linked knot: every point at (x 0.5, y 0.25)
    for (int p = 0; p < 3; ++p) {
        record[2 + 8 * p + 1] = 0x40;      // y = 0.25 in 8.24
        record[2 + 8 * p + 4 + 1] = 0x80;  // x = 0.5
    }
    mask.insert(mask.end(), record.begin(), record.end());
    const Json vector = BlockOf("vmsk", mask);
    ASSERT_EQ(vector.code, LAMIVEX_OK) << vector.message;
    EXPECT_EQ(vector.text,
              "{\"version\":3,\"invert\":false,\"not_link\":false,\"disable\":true,\"initial_fill_rule\":1,"
              "\"components\":[{\"operation\":1,\"subpaths\":[{\"closed\":true,\"knots\":[{\"preceding\":"
              "[0.5,0.25],\"anchor\":[0.5,0.25],\"leaving\":[0.5,0.25]}]}]}]}");

    // Every prefix of these blocks is refused with a reason or read as far as it is whole; none reads
    // past its end (the sanitizer builds check that).
    for (const auto& [key, whole] :
         {std::pair{"TySh", text}, std::pair{"lnk2", links}, std::pair{"vmsk", mask}})
        for (size_t n = 0; n < whole.size(); ++n) {
            const Json cut = BlockOf(key, Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n)));
            EXPECT_TRUE(cut.code == LAMIVEX_OK || (cut.code == LAMIVEX_OUT_OF_FILE && !cut.message.empty()))
                << key << " cut at " << n << ": " << cut.code;
        }
}

TEST(Structures, ResourcesAsJson) {
    const Json resolution = StructureOf(LAMIVEX_STRUCTURE_RESOURCE, nullptr, 1005,
                                        {0, 72, 0, 0, 0, 1, 0, 2, 0, 72, 128, 0, 0, 1, 0, 2});
    EXPECT_EQ(resolution.text,
              "{\"horizontal_res\":72.0,\"horizontal_res_unit\":1,\"width_unit\":2,"
              "\"vertical_res\":72.5,\"vertical_res_unit\":1,\"height_unit\":2}");
    Bytes version;
    PutBe(version, 1, 4);
    version.push_back(1);
    PutText(version, u"Adobe Photoshop");
    PutText(version, u"Adobe Photoshop CS6");
    PutBe(version, 1, 4);
    EXPECT_EQ(StructureOf(LAMIVEX_STRUCTURE_RESOURCE, nullptr, 1057, version).text,
              "{\"version\":1,\"has_composite\":true,\"writer\":\"Adobe Photoshop\",\"reader\":\"Adobe "
              "Photoshop CS6\","
              "\"file_version\":1}");
    Bytes thumbnail;
    for (uint32_t v : {1u, 2u, 1u, 8u, 8u, 3u})
        PutBe(thumbnail, v, 4);
    PutBe(thumbnail, 24, 2);
    PutBe(thumbnail, 1, 2);
    thumbnail.insert(thumbnail.end(), {0xFF, 0xD8, 0xFF});
    EXPECT_EQ(StructureOf(LAMIVEX_STRUCTURE_RESOURCE, nullptr, 1036, thumbnail).text,
              "{\"fmt\":1,\"width\":2,\"height\":1,\"widthbytes\":8,\"total_size\":8,\"size\":3,\"bits\":24,"
              "\"planes\":1,\"data\":{\"_raw\":[28,3]}}");
    const Json cut =
        StructureOf(LAMIVEX_STRUCTURE_RESOURCE, nullptr, 1057, Bytes(version.begin(), version.begin() + 12));
    EXPECT_EQ(cut.code, LAMIVEX_OUT_OF_FILE);
    EXPECT_EQ(cut.message, "the bytes end inside the writer's name (at byte 9)");
}
