#include "FileNames.h"

#include <gtest/gtest.h>

#include "DocumentFolders.h"

namespace lvx::output {
namespace {

TEST(FileNames, SanitisedLayerNames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Background", "Background"},
        {"Layer 1", "Layer_1"},
        {"a/b\\c", "a_b_c"},
        {"  spaced   out  ", "spaced_out"},
        {"..", ""},
        {"../../etc/passwd", "etc_passwd"},
        {".hidden", "hidden"},
        {"\x01\x02\x7F", ""},
        {"keep-this_one.v2", "keep-this_one.v2"},
        {"", ""},
        // Letters beyond ASCII are kept: Cyrillic, CJK, accents, emoji (with their joiners).
        {"\xD0\xA4\xD0\xBE\xD0\xBD", "\xD0\xA4\xD0\xBE\xD0\xBD"},
        {"\xE8\x83\x8C\xE6\x99\xAF 2", "\xE8\x83\x8C\xE6\x99\xAF_2"},
        {"Caf\xC3\xA9 cr\xC3\xA8me", "Caf\xC3\xA9_cr\xC3\xA8me"},
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8E\xA8", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8E\xA8"},
        // What Windows refuses or a shell would act on.
        {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
        {"name. . .", "name"},  // no trailing dots or spaces
        {"$(rm -rf ~)", "rm_-rf"},
        // Invisible characters, and those that reorder what a name shows, are dropped.
        {"evil\xE2\x80\xAEgnp.exe", "evil_gnp.exe"},  // U+202E, right-to-left override
        {"a\xC2\xA0"
         "b\xE3\x80\x80"
         "c\xE2\x80\x8B"
         "d\xEF\xBB\xBF",
         "a_b_c_d"},
        {"\xC2\x85next\xC2\x9B", "next"},   // C1 controls
        {"Caf\xE9 cr\xE8me", "Caf_cr_me"},  // bytes that are not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeLayerName(c.name), c.expected) << c.name;
}

TEST(FileNames, ReservedWindowsNamesAreNeverProduced) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"CON", "CON_"},        {"nul", "nul_"},           {"Aux.txt", "Aux_.txt"},
        {"com1", "com1_"},      {"LPT9.png", "LPT9_.png"}, {"COM\xC2\xB9", "COM\xC2\xB9_"},
        {"CONSOLE", "CONSOLE"}, {"COM10", "COM10"},        {"my con", "my_con"},
        {"prn x", "prn_x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeLayerName(c.name), c.expected) << c.name;
}

TEST(FileNames, LongNamesAreCutAtCharactersAndDoNotEndInPunctuation) {
    const std::string name = std::string(39, 'x') + " tail";
    EXPECT_EQ(sanitizeLayerName(name), std::string(39, 'x'));  // cut at 40 leaves "x...x_", then trimmed
    EXPECT_EQ(sanitizeLayerName(std::string(67, 'y')).size(), 40u);
    std::string cyrillic;
    for (int i = 0; i < 50; ++i)
        cyrillic += "\xD0\xA4";
    EXPECT_EQ(sanitizeLayerName(cyrillic), cyrillic.substr(0, 80));  // 40 characters of 2 bytes
}

TEST(FileNames, ImageFileNames) {
    EXPECT_EQ(imageFileName(-1, "ignored"), "merged.png");
    EXPECT_EQ(imageFileName(3, "Background"), "layer-003-Background.png");
    EXPECT_EQ(imageFileName(0, "///"), "layer-000.png");
    EXPECT_EQ(imageFileName(1234, "Big"), "layer-1234-Big.png");
    EXPECT_EQ(imageFileName(7, "\xD0\xA4\xD0\xBE\xD0\xBD"), "layer-007-\xD0\xA4\xD0\xBE\xD0\xBD.png");
    EXPECT_EQ(maskFileName(2, "Hills"), "mask-002-Hills.png");
    EXPECT_EQ(maskFileName(12, ""), "mask-012.png");
}

TEST(FileNames, DocumentFoldersAreTheNameWithoutItsExtension) {
    EXPECT_EQ(documentFolderName("photo.psd"), "photo");
    EXPECT_EQ(documentFolderName("photo.final.psd"), "photo.final");
    EXPECT_EQ(documentFolderName("photo"), "photo.out");  // no extension: never the file itself
    EXPECT_EQ(documentFolderName(".psd"), ".psd.out");
    EXPECT_EQ(documentFolderName("\xD0\xA4\xD0\xBE\xD0\xBD.psd"), "\xD0\xA4\xD0\xBE\xD0\xBD");
    // What Windows would take for a device, or strip.
    EXPECT_EQ(documentFolderName("CON.psd"), "CON_");
    EXPECT_EQ(documentFolderName("nul.x.psd"), "nul_.x");
    EXPECT_EQ(documentFolderName("a..psd"), "a._");
    EXPECT_EQ(documentFolderName("a .psd"), "a _");
}

TEST(FileNames, WrittenAndTemporaryNames) {
    for (const char* name : {"merged.png", "manifest.json", "layer-001-Sky.png", "mask-002.png",
                             "merged.png.tmp-Ab12Z9", "layer-000.png.tmp-x"})
        EXPECT_TRUE(writtenName(name)) << name;
    for (const char* name : {"merged.png.psd", "layer-1", "mask.png", "Merged.png", "x.png",
                             "merged.png.tmp-", "manifest.json.tmp-a.b"})
        EXPECT_FALSE(writtenName(name)) << name;
    EXPECT_TRUE(temporaryName("manifest.json.tmp-Q1w2E3"));
    EXPECT_FALSE(temporaryName("manifest.json"));
    EXPECT_FALSE(temporaryName("notes.txt.tmp-Q1w2E3"));  // not a name of ours: left alone
}

std::vector<std::string> folders(const std::vector<std::string>& places,
                                 std::vector<bool>* renamed = nullptr) {
    const auto result = documentFolders(places);
    if (!result) return {"refused"};
    std::vector<std::string> names;
    for (const auto& folder : *result) {
        names.push_back(folder.folder);
        if (renamed) renamed->push_back(folder.renamed);
    }
    return names;
}

TEST(DocumentFolders, TwoDocumentsNeverShareOne) {
    struct Case {
        std::vector<std::string> places;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"a.psd", "b.psd"}, {"a", "b"}},
        // The later of two keeps its extension, and then gets a number.
        {{"a.psd", "a.psb"}, {"a", "a.psb"}},
        {{"a.psd", "a.PSD", "A.psb", "a.psb"}, {"a", "a.PSD", "A.psb", "a.psb-2"}},
        {{"a.psd", "a.psd.psd", "a.psd"}, {"a", "a.psd", "a.psd-2"}},
        // Compared as Windows and macOS compare names: ASCII case, trailing dots and spaces.
        {{"Photo.psd", "photo.psd"}, {"Photo", "photo.psd"}},
        {{"a..psd", "a.psd"}, {"a._", "a"}},
        // Different folders never meet; the same folder reached twice does.
        {{"x/a.psd", "y/a.psd", "x/a.psb"}, {"x/a", "y/a", "x/a.psb"}},
        // A folder inside another document's folder is fine, unless under a name that one writes.
        {{"hero.psd", "hero/pose.psd"}, {"hero", "hero/pose"}},
        {{"hero.psd", "hero/merged.png.psd"}, {"hero", "hero/merged.png.psd"}},
        {{"hero/merged.png.psd", "hero.psd"}, {"hero/merged.png", "hero.psd"}},
        {{"h.psd", "h/layer-001-Sky.png/x.psd"}, {"h", "h/layer-001-Sky.png_/x"}},
        {{"h.psd", "h/layer-001-Sky.png.psd"}, {"h", "h/layer-001-Sky.png.psd"}},
        // Device names never reach the file system, in any part.
        {{"CON/aux.psd", "com1.psd"}, {"CON_/aux_", "com1_"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folders(c.places), c.expected) << c.places.front() << " ... " << c.places.size();
    std::vector<bool> renamed;
    folders({"a.psd", "a.psb", "b.psd"}, &renamed);
    EXPECT_EQ(renamed, (std::vector<bool>{false, true, false}));
}

TEST(DocumentFolders, PlacesThatWouldLeaveTheOutputFolderAreRefused) {
    for (const char* place : {"", "../a.psd", "x/../../a.psd", "./a.psd", "x//a.psd", "x/", "x/."})
        EXPECT_EQ(folders({"ok.psd", place}), std::vector<std::string>{"refused"}) << place;
}

}  // namespace
}  // namespace lvx::output
