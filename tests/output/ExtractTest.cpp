// LamivexOut_Extract as a host calls it: the files of a folder, the manifest, the events and the report,
// what it refuses, and what it leaves when it cannot finish (a damaged layer, a cancelled pool, a disk
// that fills up): never a partial file, never a file outside its folder.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTest.h"
#include "PngDecode.h"
#include "lamivexout.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using namespace psdtest;
namespace fs = std::filesystem;

constexpr int32_t kW = 12, kH = 8;

Bytes Plane(const Rect& r, uint8_t seed) {
    return Ramp(r.Width(), r.Height(), seed);
}

Layer PixelLayer(const Rect& r, const std::string& name, uint8_t seed, uint8_t alpha = 255) {
    return LayerAt(r,
                   {RleChannel(-1, Flat(r.Width(), r.Height(), alpha), r.Width(), r.Height()),
                    RleChannel(0, Plane(r, seed), r.Width(), r.Height()),
                    RleChannel(1, Plane(r, static_cast<uint8_t>(seed + 1)), r.Width(), r.Height()),
                    RleChannel(2, Plane(r, static_cast<uint8_t>(seed + 2)), r.Width(), r.Height())},
                   name);
}

Layer MaskedLayer(const Rect& r, const std::string& name, const Rect& mask) {
    Layer layer = PixelLayer(r, name, 40);
    layer.maskData = MaskData(mask, 255, 0);
    layer.channels.push_back(RawChannel(-2, Ramp(mask.Width(), mask.Height(), 9)));
    return layer;
}

Layer Divider(uint32_t type, const std::string& name) {
    Layer layer = LayerAt({0, 0, 0, 0}, {}, name);
    layer.additionalInfo.push_back(DividerBlock(type));
    return layer;
}

Resource BlankMerged() {
    Bytes data;
    Put32(data, 1);
    Put8(data, 0);
    const std::u16string writer = u"Adobe Photoshop";
    Put32(data, static_cast<uint32_t>(writer.size()));
    for (char16_t u : writer)
        Put16(data, static_cast<uint16_t>(u));
    Put32(data, 0);
    Put32(data, 1);
    return Resource{1057, "", data};
}

// Layers bottom first: Sky (0), a group "Trees" (3) holding Oak (1) and a masked Pine (2), and Sun (4)
// reaching past the canvas.
Document Scene() {
    Document d = Canvas(kW, kH);
    d.layers = {PixelLayer({0, 0, kW, kH}, "Sky", 10),
                Divider(3, "</Layer group>"),
                PixelLayer({1, 1, 5, 7}, "Oak", 20, 200),
                MaskedLayer({6, 1, 9, 7}, "Pine", {5, 0, 10, 4}),
                Divider(1, "Trees"),
                PixelLayer({9, -3, 15, 3}, "Sun", 30)};
    for (uint8_t c = 0; c < 3; ++c)
        d.mergedPlanes.push_back(Ramp(kW, kH, static_cast<uint8_t>(70 + c)));
    return d;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).generic_string());
    return names;
}

struct Event {
    int32_t what, layer, mask, code;
    std::string file, message, composite;
};

struct Extraction {
    int32_t code = -1;
    std::string message;
    LamivexExtractReport report{};
    std::vector<Event> events;
    std::vector<std::thread::id> threads;
};

void Collect(void* context, const LamivexExtractEvent* e) {
    auto* run = static_cast<Extraction*>(context);
    run->events.push_back({e->what, e->layer, e->mask, e->code, e->file, e->message, e->composite});
    run->threads.push_back(std::this_thread::get_id());
}

Extraction Extract(LamivexDoc* doc, const std::string& folder, LamivexExtractOptions options = {}) {
    Extraction run;
    options.size = sizeof options;
    options.callback = Collect;
    options.context = &run;
    run.report.size = sizeof run.report;
    LamivexError error{};
    run.code = LamivexOut_Extract(doc, folder.c_str(), &options, &run.report, &error);
    if (run.code != 0) run.message = error.message;
    return run;
}

class ExtractTest : public ::testing::Test {
  protected:
    TempFolder temp_;
    const fs::path dir_{temp_.path()};
};

TEST_F(ExtractTest, WritesEveryImageAndTheManifestInOrder) {
    const Bytes bytes = Scene().Build();
    const Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    LamivexExtractOptions options{};
    options.flags = LAMIVEX_EXTRACT_MASKS;
    options.document = "scene.psd";
    const Extraction run = Extract(o.doc.get(), (dir_ / "out").string(), options);
    ASSERT_EQ(run.code, 0) << run.message;
    EXPECT_EQ(
        FilesIn(dir_ / "out"),
        (std::set<std::string>{"merged.png", "layer-000-Sky.png", "layer-001-Oak.png", "layer-002-Pine.png",
                               "mask-002-Pine.png", "layer-004-Sun.png", "manifest.json"}));
    std::vector<std::string> told;
    for (const Event& e : run.events) {
        told.push_back(e.file);
        EXPECT_EQ(e.what, LAMIVEX_EXTRACT_WRITTEN);
    }
    EXPECT_EQ(told,
              (std::vector<std::string>{"merged.png", "layer-000-Sky.png", "layer-001-Oak.png",
                                        "layer-002-Pine.png", "mask-002-Pine.png", "layer-004-Sun.png"}));
    for (const auto& thread : run.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(run.report.images, 6);
    EXPECT_EQ(run.report.written, 6);
    EXPECT_EQ(run.report.manifest, 1);

    // The pixels are the document interface's; the mask is grey; an opaque image is RGB.
    const lvx::output::test::DecodedPng oak =
        lvx::output::test::readPng((dir_ / "out" / "layer-001-Oak.png").string());
    ASSERT_EQ(oak.error, "");
    EXPECT_EQ(oak.colourType, 6);
    const psdtest::Image decoded = DecodeOf(o.doc.get(), 1);
    EXPECT_TRUE(std::vector<uint16_t>(decoded.pixels.begin(), decoded.pixels.end()) == oak.samples);
    EXPECT_EQ(lvx::output::test::readPng((dir_ / "out" / "mask-002-Pine.png").string()).colourType, 0);
    EXPECT_EQ(lvx::output::test::readPng((dir_ / "out" / "merged.png").string()).colourType, 2);

    const std::string manifest = ReadFile(dir_ / "out" / "manifest.json");
    EXPECT_EQ(manifest.rfind("{\n  \"document\": \"scene.psd\",\n  \"width\": 12,\n  \"height\": 8,\n", 0),
              0u);
    EXPECT_NE(manifest.find("\n  \"complete\": true,\n"), std::string::npos);
    EXPECT_NE(manifest.find(
                  "{\"file\": \"layer-004-Sun.png\", \"image\": \"layer\", \"layer\": 4, \"name\": \"Sun\", "
                  "\"kind\": \"pixel\", \"parent\": null, \"bounds\": {\"left\": 9, \"top\": -3, "
                  "\"right\": 15, \"bottom\": 3}"),
              std::string::npos);
    EXPECT_NE(
        manifest.find("{\"index\": 3, \"name\": \"Trees\", \"kind\": \"group\", \"parent\": null, "
                      "\"visible\": true, \"opacity\": 255, \"fillOpacity\": 255, \"blendMode\": \"norm\""),
        std::string::npos);
    EXPECT_NE(manifest.find("\"file\": \"layer-002-Pine.png\", \"maskFile\": \"mask-002-Pine.png\"}"),
              std::string::npos);

    // The same document and options give the same folder, byte for byte, also through a pool.
    LamivexPoolOptions poolOptions{sizeof(LamivexPoolOptions), 3, 0, 0};
    LamivexWriterPool* pool = nullptr;
    ASSERT_EQ(LamivexOut_CreatePool(&poolOptions, &pool), 0);
    options.pool = pool;
    const Extraction pooled = Extract(o.doc.get(), (dir_ / "again").string(), options);
    LamivexOut_ClosePool(pool);
    ASSERT_EQ(pooled.code, 0);
    for (const std::string& name : FilesIn(dir_ / "out"))
        EXPECT_EQ(ReadFile(dir_ / "out" / name), ReadFile(dir_ / "again" / name)) << name;
    for (const auto& thread : pooled.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());  // told on the caller's thread, whoever wrote
}

TEST_F(ExtractTest, CropsAndChoices) {
    const Bytes bytes = Scene().Build();
    const Opened o = OpenBytes(bytes);
    // The group brings its layers; -1 the merged image; repeats are written once.
    const int32_t chosen[] = {3, -1, 2, 3};
    LamivexExtractOptions options{};
    options.images = chosen;
    options.imageCount = 4;
    options.crop = LAMIVEX_CROP_CANVAS;
    options.flags = LAMIVEX_EXTRACT_MASKS;
    const Extraction run = Extract(o.doc.get(), (dir_ / "some").string(), options);
    ASSERT_EQ(run.code, 0) << run.message;
    EXPECT_EQ(FilesIn(dir_ / "some"),
              (std::set<std::string>{"merged.png", "layer-001-Oak.png", "layer-002-Pine.png",
                                     "mask-002-Pine.png", "manifest.json"}));
    int32_t count = 0;
    options.size = sizeof options;
    ASSERT_EQ(LamivexOut_CountImages(o.doc.get(), &options, &count), 0);
    EXPECT_EQ(count, run.report.images);
    // The mask is cut to the canvas; so is Sun, which reaches past it.
    EXPECT_EQ(lvx::output::test::readPng((dir_ / "some" / "mask-002-Pine.png").string()).width, 5u);
    options.images = nullptr;
    options.imageCount = 0;
    ASSERT_EQ(Extract(o.doc.get(), (dir_ / "all").string(), options).code, 0);
    const lvx::output::test::DecodedPng sun =
        lvx::output::test::readPng((dir_ / "all" / "layer-004-Sun.png").string());
    EXPECT_EQ(sun.width, 3u);
    EXPECT_EQ(sun.height, 3u);
    EXPECT_NE(ReadFile(dir_ / "all" / "manifest.json").find("\"crop\": \"canvas\""), std::string::npos);

    // An empty choice writes the manifest alone; an index the document lacks is refused before the
    // folder is made.
    const int32_t none = 0;
    options.images = &none;
    options.imageCount = 0;
    const Extraction empty = Extract(o.doc.get(), (dir_ / "none").string(), options);
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(FilesIn(dir_ / "none"), std::set<std::string>{"manifest.json"});
    const int32_t missing[] = {-1, 6};
    options.images = missing;
    options.imageCount = 2;
    const Extraction refused = Extract(o.doc.get(), (dir_ / "refused").string(), options);
    EXPECT_EQ(refused.code, LAMIVEX_BAD_INDEX);
    EXPECT_EQ(refused.message, "no layer 6 (the document has 5 layers)");
    EXPECT_FALSE(fs::exists(dir_ / "refused"));
    EXPECT_EQ(LamivexOut_CountImages(o.doc.get(), &options, &count), LAMIVEX_BAD_INDEX);
}

// Layer names become file names inside the folder, whatever they hold.
TEST_F(ExtractTest, NoNameLeadsOutsideTheFolder) {
    Document d = Canvas(4, 4);
    const std::vector<std::string> names = {"../x",
                                            "..",
                                            "CON",
                                            "",
                                            "a\x01\x02\x1b[2J",
                                            std::string(1000, 'n'),
                                            "/etc/passwd",
                                            "..\\..\\win",
                                            "nul.txt",
                                            "\xE2\x80\xAEgnp.exe"};
    for (size_t i = 0; i < names.size(); ++i)
        d.layers.push_back(PixelLayer({0, 0, 2, 2}, "", static_cast<uint8_t>(i)));
    // Names longer than a Pascal name holds go in the Unicode name block.
    for (size_t i = 0; i < names.size(); ++i) {
        std::u16string units(names[i].begin(), names[i].end());
        if (i == 9) units = u"\u202Egnp.exe";
        d.layers[i].additionalInfo.push_back(LuniBlock(units));
    }
    for (uint8_t c = 0; c < 3; ++c)
        d.mergedPlanes.push_back(Flat(4, 4, c));
    const Bytes bytes = d.Build();
    const Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    const fs::path folder = dir_ / "deep" / "folder";
    const Extraction run = Extract(o.doc.get(), folder.string());
    ASSERT_EQ(run.code, 0) << run.message;
    EXPECT_EQ(FilesIn(dir_),
              (std::set<std::string>{
                  "deep", "deep/folder", "deep/folder/manifest.json", "deep/folder/merged.png",
                  "deep/folder/layer-000-x.png", "deep/folder/layer-001.png",
                  "deep/folder/layer-002-CON_.png", "deep/folder/layer-003.png",
                  "deep/folder/layer-004-a_2J.png", "deep/folder/layer-005-" + std::string(40, 'n') + ".png",
                  "deep/folder/layer-006-etc_passwd.png", "deep/folder/layer-007-win.png",
                  "deep/folder/layer-008-nul_.txt.png", "deep/folder/layer-009-gnp.exe.png"}));
}

TEST_F(ExtractTest, ADamagedLayerFailsAloneAndTheManifestSaysSo) {
    Document d = Scene();
    d.layers[2].channels[1].payload[10] ^= 0x7F;  // Oak's red plane: a run that overruns its row
    d.layers[2].channels[1].payload[11] = 0x80;
    const Bytes bytes = d.Build();
    const Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK);
    const Extraction run = Extract(o.doc.get(), (dir_ / "out").string());
    EXPECT_EQ(run.code, LAMIVEX_INCOMPLETE);
    EXPECT_EQ(run.report.decodeFailures, 1);
    EXPECT_EQ(run.report.written, 4);
    ASSERT_EQ(run.events.size(), 5u);
    EXPECT_EQ(run.events[2].what, LAMIVEX_EXTRACT_DECODE_FAILED);
    EXPECT_EQ(run.events[2].file, "layer-001-Oak.png");
    EXPECT_EQ(run.events[2].code, LAMIVEX_CORRUPT_RLE);
    EXPECT_EQ(run.message, run.events[2].message);
    EXPECT_NE(run.message.find("layer 1 \"Oak\""), std::string::npos) << run.message;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "layer-001-Oak.png"));
    const std::string manifest = ReadFile(dir_ / "out" / "manifest.json");
    EXPECT_NE(manifest.find("\n  \"complete\": false,\n"), std::string::npos);
    EXPECT_EQ(manifest.find("\"file\": \"layer-001-Oak.png\""), std::string::npos);
}

TEST_F(ExtractTest, TheCompositeStandsInForABlankMergedImageOnlyWhenAsked) {
    Document d = Scene();
    d.resources.push_back(BlankMerged());
    const Bytes bytes = d.Build();
    const Opened o = OpenBytes(bytes);
    const int32_t merged = -1;
    LamivexExtractOptions options{};
    options.images = &merged;
    options.imageCount = 1;
    const Extraction stored = Extract(o.doc.get(), (dir_ / "stored").string(), options);
    options.flags = LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK;
    const Extraction composite = Extract(o.doc.get(), (dir_ / "composite").string(), options);
    ASSERT_EQ(stored.code, 0);
    ASSERT_EQ(composite.code, 0);
    EXPECT_EQ(stored.events[0].composite, "");
    EXPECT_EQ(composite.events[0].composite.rfind("exact: ", 0), 0u) << composite.events[0].composite;
    EXPECT_EQ(std::string(composite.report.composite), composite.events[0].composite);
    EXPECT_NE(ReadFile(dir_ / "stored" / "merged.png"), ReadFile(dir_ / "composite" / "merged.png"));
    const std::string manifest = ReadFile(dir_ / "composite" / "manifest.json");
    EXPECT_NE(manifest.find("\"merged\": \"blank\",\n  \"composite\": \"exact: "), std::string::npos);
    EXPECT_NE(ReadFile(dir_ / "stored" / "manifest.json").find("\"composite\": null"), std::string::npos);
}

// A new extraction into a folder removes what an earlier one left that could mislead: its manifest
// and the temporary files of a process killed outright. Other files stay.
TEST_F(ExtractTest, AnEarlierRunsManifestAndTemporariesGoOtherFilesStay) {
    const Bytes bytes = Scene().Build();
    const Opened o = OpenBytes(bytes);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    for (const char* name : {"manifest.json", "layer-009-Old.png.tmp-AbC123", "manifest.json.tmp-x9",
                             "notes.txt", "notes.txt.tmp-AbC123"})
        std::ofstream(out / name) << "old";
    const int32_t none = 0;
    LamivexExtractOptions options{};
    options.images = &none;
    options.imageCount = 0;
    ASSERT_EQ(Extract(o.doc.get(), out.string(), options).code, 0);
    EXPECT_EQ(FilesIn(out), (std::set<std::string>{"manifest.json", "notes.txt", "notes.txt.tmp-AbC123"}));
    EXPECT_NE(ReadFile(out / "manifest.json"), "old");
    // A file where the folder should be is a write failure, before anything is written.
    std::ofstream(dir_ / "file") << "x";
    const Extraction blocked = Extract(o.doc.get(), (dir_ / "file").string());
    EXPECT_EQ(blocked.code, LAMIVEX_WRITE_FAILED);
    EXPECT_EQ(blocked.message.rfind("cannot create the output directory: ", 0), 0u) << blocked.message;
    EXPECT_TRUE(blocked.events.empty());
}

// A second extraction into a folder while the first writes there (started from the first one's
// callback: the same process, on both targets) is refused with 403 and changes nothing; the first
// finishes and gives the lock up. A lock's file left by a process that was killed blocks nothing.
TEST_F(ExtractTest, OneWriterAtATimeInAFolder) {
    const Bytes bytes = Scene().Build();
    const Opened o = OpenBytes(bytes);
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    std::ofstream(out / ".lamivex-lock") << "";  // left by a process killed outright
    struct Second {
        LamivexDoc* doc;
        std::string folder;
        std::set<std::string> before, after;
        Extraction run;
        bool tried = false;
    } second;
    second.doc = o.doc.get();
    second.folder = out.string();
    LamivexExtractOptions options{};
    options.size = sizeof options;
    options.callback = [](void* context, const LamivexExtractEvent*) {
        auto* s = static_cast<Second*>(context);
        if (s->tried) return;
        s->tried = true;
        s->before = FilesIn(s->folder);
        s->run = Extract(s->doc, s->folder);
        s->after = FilesIn(s->folder);
    };
    options.context = &second;
    LamivexExtractReport report{};
    report.size = sizeof report;
    LamivexError error{};
    ASSERT_EQ(LamivexOut_Extract(o.doc.get(), out.string().c_str(), &options, &report, &error), 0)
        << error.message;
    ASSERT_TRUE(second.tried);
    EXPECT_EQ(second.run.code, LAMIVEX_FOLDER_BUSY);
    EXPECT_EQ(second.run.message.rfind("another extraction is writing into the folder", 0), 0u)
        << second.run.message;
    EXPECT_TRUE(second.run.events.empty());
    EXPECT_EQ(second.before, second.after);
    EXPECT_EQ(std::string(LamivexOut_ResultText(LAMIVEX_FOLDER_BUSY)),
              "another extraction is writing into the folder");
    const std::set<std::string> files = FilesIn(out);
    EXPECT_EQ(files.count("manifest.json"), 1u);
    EXPECT_EQ(files.count(".lamivex-lock"), 0u);
    // Given up, the folder takes the next writer.
    EXPECT_EQ(Extract(o.doc.get(), out.string()).code, 0);
}

TEST_F(ExtractTest, ACancelledPoolWritesNoManifestAndLeavesNoTemporaryFile) {
    const Bytes bytes = Scene().Build();
    const Opened o = OpenBytes(bytes);
    LamivexPoolOptions poolOptions{sizeof(LamivexPoolOptions), 1, 0, 0};
    LamivexWriterPool* pool = nullptr;
    ASSERT_EQ(LamivexOut_CreatePool(&poolOptions, &pool), 0);
    LamivexOut_CancelPool(pool);
    LamivexExtractOptions options{};
    options.pool = pool;
    const Extraction run = Extract(o.doc.get(), (dir_ / "out").string(), options);
    LamivexOut_ClosePool(pool);
    EXPECT_EQ(run.code, LAMIVEX_CANCELLED);
    EXPECT_EQ(run.report.manifest, 0);
    EXPECT_TRUE(FilesIn(dir_ / "out").empty());
}

#ifndef _WIN32
// A disk that fills up: the files a process may write are limited to a size (RLIMIT_FSIZE), so every
// write past it fails as on a full disk, with no root and no file system of our own. Nothing
// partial is left under any name.
TEST_F(ExtractTest, AFullDiskLeavesNoPartialFile) {
    Document d = Scene();
    d.layers.push_back(PixelLayer({0, 0, 200, 200}, "Big", 1));
    for (auto& channel : d.layers.back().channels) {
        uint32_t state = 7;
        Bytes noise(200 * 200);
        for (auto& byte : noise)
            byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
        channel = RawChannel(channel.id, noise);
    }
    const Bytes bytes = d.Build();
    const Opened o = OpenBytes(bytes);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    for (const rlim_t size : {rlim_t{20000}, rlim_t{100}}) {
        limit.rlim_cur = size;
        setrlimit(RLIMIT_FSIZE, &limit);
        const fs::path out = dir_ / ("out-" + std::to_string(size));
        const Extraction run = Extract(o.doc.get(), out.string());
        setrlimit(RLIMIT_FSIZE, &saved);
        std::set<std::string> written;
        for (const Event& e : run.events) {
            if (e.what == LAMIVEX_EXTRACT_WRITTEN) written.insert(e.file);
            if (e.what == LAMIVEX_EXTRACT_WRITE_FAILED) {
                EXPECT_EQ(e.message.rfind("cannot write the PNG file: ", 0), 0u) << e.message;
            }
        }
        for (const std::string& name : FilesIn(out)) {
            if (name == "manifest.json") continue;
            EXPECT_TRUE(written.count(name)) << name << " is left though its writing failed";
            EXPECT_EQ(lvx::output::test::readPng((out / name).string()).error, "") << name;
        }
        if (size == 20000) {
            // The small files fit, the big one does not; the manifest lists what was written.
            EXPECT_EQ(run.code, LAMIVEX_INCOMPLETE);
            EXPECT_EQ(run.report.writeFailures, 1);
            ASSERT_EQ(run.events.size(), 6u);
            EXPECT_EQ(run.events[5].file, "layer-005-Big.png");
            EXPECT_EQ(run.events[5].what, LAMIVEX_EXTRACT_WRITE_FAILED);
            EXPECT_TRUE(fs::exists(out / "manifest.json"));
        } else {
            // Nothing fits, the manifest neither.
            EXPECT_EQ(run.code, LAMIVEX_WRITE_FAILED);
            ASSERT_FALSE(run.events.empty());
            EXPECT_EQ(run.events.back().what, LAMIVEX_EXTRACT_MANIFEST_FAILED);
            EXPECT_TRUE(FilesIn(out).empty());
        }
    }
    sigaction(SIGXFSZ, &previous, nullptr);
}
#endif

}  // namespace
