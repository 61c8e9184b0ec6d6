// Damaged input through the document interface, opened from memory: every prefix and many mutations of
// a document with every feature, the fuzzer's reproducers, and damaged copies of the real-file corpus.
// The sanitizer build runs these under AddressSanitizer and UndefinedBehaviorSanitizer.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "DocumentHarness.h"
#include "DocumentTest.h"

using namespace psdtest;

namespace {

Bytes Featured() {
    Document d = Canvas(6, 5, 4);
    d.mergedCompression = 1;
    d.resources = {Resource{1005, "res", Bytes(5, 1)}, LayerGroups({3, 0, 1, 2})};
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {DividerBlock(3)};
    Layer masked = LayerAt(Rect{-1, -1, 5, 4},
                           {RawChannel(-1, Ramp(6, 5, 9)), RleChannel(0, Ramp(6, 5, 1), 6, 5),
                            RleChannel(-2, Flat(2, 2, 128), 2, 2), RleChannel(-3, Ramp(3, 2, 40), 3, 2)},
                           "masked");
    // Its -2 plane is flagged as rendered from a vector mask, so the composite reads the -3 plane over
    // the real user mask's rectangle (0, 0)-(3, 2) instead; density 200 and feather 2.0 follow.
    masked.maskData = MaskData(Rect{1, 1, 3, 3}, 255, 0x18, 20);
    masked.maskData.insert(masked.maskData.end() - 2,
                           {0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3});
    masked.maskData.resize(36);
    masked.maskData.insert(masked.maskData.end(), {0x03, 200, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    masked.additionalInfo = {InfoBlock("lyid", Bytes(4, 2)), LuniBlock(u"m\u00e4sk \U0001F600"),
                             InfoBlock("iOpa", {9, 0, 0, 0})};
    Layer folder = LayerAt(Rect{}, {}, "folder");
    folder.additionalInfo = {DividerBlock(1, "pass")};
    Layer plain = LayerAt(Rect{2, 2, 4, 4},
                          {RawChannel(1, Flat(2, 2, 3)), RleChannel(2, Ramp(2, 2, 5), 2, 2)}, "plain");
    plain.flags = 2;
    d.layers = {end, masked, folder, plain};
    return d.Build();
}

}  // namespace

// Images of up to a megabyte get their buffer: a mutated size of thousands of pixels costs no more.
constexpr uint64_t kSmallPixels = uint64_t{1} << 18;

TEST(DocumentRobustness, EveryPrefixAndManyMutations) {
    const Bytes bytes = Featured();
    for (size_t n = 0; n <= bytes.size(); ++n)
        ASSERT_EQ(ExerciseDocumentInterface(bytes.data(), n, kSmallPixels), "")
            << "prefix of " << n << " bytes";
    std::mt19937 rng(18);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = bytes;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k) {
            const size_t at = rng() % damaged.size();
            damaged[at] =
                rng() % 4 == 0 ? static_cast<uint8_t>(damaged[at] ^ 0x80) : static_cast<uint8_t>(rng());
        }
        ASSERT_EQ(ExerciseDocumentInterface(damaged.data(), damaged.size(), kSmallPixels), "")
            << "mutation round " << round;
    }
}

TEST(DocumentRobustness, FuzzerReproducers) {
    for (const auto& entry : std::filesystem::directory_iterator(LAMIVEX_CRASHERS_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ExerciseDocumentInterface(bytes.data(), bytes.size()), "") << entry.path().filename();
    }
}

TEST(DocumentRobustness, DamagedCorpusFiles) {
    const char* dir = std::getenv("LAMIVEX_CORPUS");
    if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "LAMIVEX_CORPUS is not set";
    std::mt19937 rng(2026);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".psd" && ext != ".psb") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(ExerciseDocumentInterface(bytes.data(), bytes.size(), 4u << 20), "") << name;
        // Damage lands where the structure is dense: the first 4 KiB, and anywhere. Large files get
        // fewer copies: they cost time, not variety.
        const int rounds = bytes.size() > (1u << 20) ? 2 : 12;
        for (int round = 0; round < rounds; ++round) {
            Bytes damaged = bytes;
            for (int k = 0; k < 4; ++k) {
                const size_t span = round % 2 == 0 ? std::min<size_t>(damaged.size(), 4096) : damaged.size();
                damaged[rng() % span] = static_cast<uint8_t>(rng());
            }
            if (round % 3 == 0) damaged.resize(damaged.size() - rng() % (damaged.size() / 2 + 1));
            ASSERT_EQ(ExerciseDocumentInterface(damaged.data(), damaged.size(), 4u << 20), "")
                << name << ", damaged copy " << round;
        }
    }
    EXPECT_GT(files, 0);
}
