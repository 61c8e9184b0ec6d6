/*
 * Checks the text written about an extraction: JSON escaping of strings, rectangles and numbers,
 * the printable forms of blend keys and layer kinds, and the manifest that Manifest::json builds
 * from its document fields, files and layers. Each manifest is compared whole or by its tail, so
 * key order, spacing and line breaks are all part of what is tested. manifestSaysComplete is then
 * checked against output of Manifest::json, changed or cut short, and against text built to look
 * like it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Json.h"
#include "LayerWords.h"
#include "Manifest.h"

namespace lvx::output {
namespace {

TEST(Json, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(jsonString("plain"), "\"plain\"");
    EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(jsonString("\n\t\x01\x7F"), "\"\\n\\t\\u0001\\u007f\"");
    EXPECT_EQ(jsonString("\xC3\xA9"), "\"\xC3\xA9\"");  // UTF-8 passes through
    // The largest int32 value in bottom shows that each edge is printed in full.
    EXPECT_EQ(jsonRect(LamivexRect{-3, 0, 5, 2147483647}),
              "{\"left\": -3, \"top\": 0, \"right\": 5, \"bottom\": 2147483647}");
}

// NaN and infinity have no JSON literal, so both come out as null; finite values use the shortest
// text that reads back to the same double.
TEST(Json, NumbersReadBackExactlyAndNeverAsNaN) {
    EXPECT_EQ(jsonNumber(0), "0");
    EXPECT_EQ(jsonNumber(2.5), "2.5");
    EXPECT_EQ(jsonNumber(0.1), "0.1");
    EXPECT_EQ(jsonNumber(1e6), "1e+06");  // the shortest form, valid JSON
    EXPECT_EQ(jsonNumber(std::nan("")), "null");
    EXPECT_EQ(jsonNumber(HUGE_VAL), "null");
}

TEST(LayerWords, BlendKeysAndKinds) {
    LamivexLayer layer{};
    std::memcpy(layer.blendMode, "pass", 5);
    EXPECT_EQ(blendKey(layer.blendMode), "pass");
    // Each unprintable byte and the backslash itself become \x with two lowercase hex digits, so
    // 'a', 0x01, '\\', 0xFF reads back without ambiguity.
    std::memcpy(layer.blendMode, "a\x01\\\xFF", 5);  // damaged key: unprintable bytes made visible
    EXPECT_EQ(blendKey(layer.blendMode), "a\\x01\\x5c\\xff");
    // Zero bytes end the key, but the space before them is kept, so the key stays four characters.
    std::memcpy(layer.blendMode, "mul \0\0\0", 8);
    EXPECT_EQ(blendKey(layer.blendMode), "mul ");

    // The text kind is named "type", and a kind number outside the known set gives "unknown".
    EXPECT_STREQ(kindName(LAMIVEX_KIND_SMART_OBJECT), "smartobject");
    EXPECT_STREQ(kindName(LAMIVEX_KIND_TEXT), "type");
    EXPECT_STREQ(kindName(LAMIVEX_KIND_ADJUSTMENT), "adjustment");
    EXPECT_STREQ(kindName(99), "unknown");
}

// With no files or layers, merged defaults to "stored", composite to null and complete to true,
// and both arrays print as [] on one line.
TEST(Manifest, ListsEachFileWithItsPlace) {
    Manifest manifest;
    manifest.document = "dir/a \"b\".psd";
    manifest.width = 20;
    manifest.height = 10;
    manifest.crop = "visible";
    EXPECT_EQ(
        manifest.json(),
        "{\n  \"document\": \"dir/a \\\"b\\\".psd\",\n  \"width\": 20,\n  \"height\": 10,\n"
        "  \"merged\": \"stored\",\n  \"composite\": null,\n  \"crop\": \"visible\",\n  \"complete\": true,\n"
        "  \"files\": [],\n  \"layers\": []\n}\n");

    // Fields in order: file, image, layer, name, kind, parent, bounds, uncropped; a layer or
    // parent of -1 and an empty name or kind are each printed as null.
    ManifestFile merged{"merged.png", "merged", -1, "", "", -1, {0, 0, 20, 10}, {0, 0, 20, 10}};
    // The uncropped top of -2 against a bounds top of 0 shows that the two rectangles are printed
    // independently.
    ManifestFile mask{
        "mask-002-\xD0\xA4.png", "mask", 2, "\xD0\xA4", "group", 5, {1, 0, 4, 3}, {1, -2, 4, 3}};
    manifest.files = {merged, mask};
    // mergedBlank turns "merged" into "blank", and a non-empty composite is printed as a string
    // instead of null.
    manifest.mergedBlank = true;
    manifest.composite = "approximate: 1 text layer is drawn from its stored pixels";
    EXPECT_EQ(manifest.json(),
              "{\n  \"document\": \"dir/a \\\"b\\\".psd\",\n  \"width\": 20,\n  \"height\": 10,\n"
              "  \"merged\": \"blank\",\n"
              "  \"composite\": \"approximate: 1 text layer is drawn from its stored pixels\",\n"
              "  \"crop\": \"visible\",\n  \"complete\": true,\n  \"files\": [\n"
              "    {\"file\": \"merged.png\", \"image\": \"merged\", \"layer\": null, \"name\": null, "
              "\"kind\": null, "
              "\"parent\": null, \"bounds\": {\"left\": 0, \"top\": 0, \"right\": 20, \"bottom\": 10}, "
              "\"uncropped\": {\"left\": 0, \"top\": 0, \"right\": 20, \"bottom\": 10}},\n"
              "    {\"file\": \"mask-002-\xD0\xA4.png\", \"image\": \"mask\", \"layer\": 2, \"name\": "
              "\"\xD0\xA4\", "
              "\"kind\": \"group\", \"parent\": 5, \"bounds\": {\"left\": 1, \"top\": 0, \"right\": 4, "
              "\"bottom\": 3}, "
              "\"uncropped\": {\"left\": 1, \"top\": -2, \"right\": 4, \"bottom\": 3}}\n  ],\n  \"layers\": "
              "[]\n}\n");
}

// Every layer and group, with what rebuilding the document takes and the files that hold it.
TEST(Manifest, DescribesEveryLayer) {
    Manifest manifest;
    manifest.document = "a.psd";
    manifest.crop = "none";
    ManifestLayer group;
    group.info.index = 1;
    group.info.kind = LAMIVEX_KIND_GROUP;
    // A parent of -1 prints as null, as for files.
    group.info.parent = -1;
    // visible is stored as a number but printed as a JSON boolean.
    group.info.visible = 0;
    group.info.opacity = 128;
    group.info.fillOpacity = 255;
    std::memcpy(group.info.blendMode, "pass", 5);
    group.name = "Trees";
    ManifestLayer text;
    text.info.index = 0;
    text.info.kind = LAMIVEX_KIND_TEXT;
    text.info.parent = 1;
    text.info.visible = 1;
    text.info.opacity = 255;
    text.info.fillOpacity = 51;
    text.info.clipping = 1;
    text.info.bounds = {1, 2, 3, 4};
    // This mask prints as an object with enabled, bounds, defaultColor, flags, density and
    // feather, while the group's zeroed mask record prints as "mask": null.
    text.info.mask = LamivexMask{1, 0, {0, 0, 2, 2}, 255, 2, 200, 1, 1.5};
    std::memcpy(text.info.blendMode, "mul ", 5);
    text.name = "Pine";
    text.file = "layer-000-Pine.png";
    manifest.layers = {text, group};
    const std::string json = manifest.json();
    // The layers array is the end of the manifest, so matching it through the closing brace also
    // checks nothing follows it.
    EXPECT_NE(
        json.find(
            "  \"layers\": [\n"
            "    {\"index\": 0, \"name\": \"Pine\", \"kind\": \"type\", \"parent\": 1, \"visible\": true, "
            "\"opacity\": 255, \"fillOpacity\": 51, \"blendMode\": \"mul \", \"clipping\": 1, "
            "\"bounds\": {\"left\": 1, \"top\": 2, \"right\": 3, \"bottom\": 4}, \"mask\": {\"enabled\": "
            "false, \"bounds\": {\"left\": 0, \"top\": 0, \"right\": 2, \"bottom\": 2}, \"defaultColor\": "
            "255, \"flags\": 2, \"density\": 200, \"feather\": 1.5}, \"file\": \"layer-000-Pine.png\", "
            "\"maskFile\": null},\n"
            "    {\"index\": 1, \"name\": \"Trees\", \"kind\": \"group\", \"parent\": null, "
            "\"visible\": false, \"opacity\": 128, \"fillOpacity\": 255, \"blendMode\": \"pass\", "
            "\"clipping\": 0, \"bounds\": {\"left\": 0, \"top\": 0, \"right\": 0, \"bottom\": 0}, "
            "\"mask\": null, \"file\": null, \"maskFile\": null}\n  ]\n}\n"),
        std::string::npos)
        << json;
}

TEST(Manifest, SaysCompleteOnlyWhenEveryImageWasWritten) {
    Manifest manifest;
    manifest.document = "a.psd";
    manifest.crop = "none";
    manifest.files = {
        ManifestFile{"layer-000-x.png", "layer", 0, "x", "pixel", -1, {0, 0, 1, 1}, {0, 0, 1, 1}}};
    const std::string complete = manifest.json();
    EXPECT_TRUE(manifestSaysComplete(complete));
    // Clearing complete is the only change between the two manifests, so the check depends on that
    // key's value.
    manifest.complete = false;
    const std::string incomplete = manifest.json();
    EXPECT_NE(incomplete.find("\"complete\": false"), std::string::npos);
    EXPECT_FALSE(manifestSaysComplete(incomplete));
    // A name or a path that spells the key is escaped, so it cannot pass for it.
    manifest.document = "x\n  \"complete\": true,\n.psd";
    manifest.files[0].name = "\n  \"complete\": true,\n";
    manifest.composite = "\n  \"complete\": true,\n";
    EXPECT_FALSE(manifestSaysComplete(manifest.json()));
    // Anything else is not a manifest of ours, or not all of one.
    EXPECT_FALSE(manifestSaysComplete(""));
    // Removing the last three characters drops the closing brace and newline, and a manifest cut
    // short there is refused.
    EXPECT_FALSE(manifestSaysComplete(complete.substr(0, complete.size() - 3)));
    // The line alone is not enough: it has to sit inside a top-level object.
    EXPECT_FALSE(manifestSaysComplete("[\n  \"complete\": true,\n]\n"));
}

}  // namespace
}  // namespace lvx::output
