// A file that shrinks under an open document (another program truncates it, or saves over it in place):
// every read of both interfaces answers 303 "the file changed while it was read", and the process goes
// on. Without the guard the next read of a page past the new end ends the process with SIGBUS. Linux
// only: on Windows no writer can open or cut a file the library has mapped (FileAccess and the Windows
// platform tests show the share mode); the Windows program meets pages gone from its views in
// file_change_test.py under Wine. And the words of an open the system or another holder refuses.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "DocumentTest.h"
#include "lamivex.h"
#include "lvx/FileApi.h"

using namespace psdtest;

namespace {

// Two layers of 64 x 64 raw pixels and a mask: the channel data spans several pages, well past the
// first one that a cut to a few hundred bytes leaves.
Bytes PagesOfPixels() {
    Document d = Canvas(64, 64);
    Layer masked = LayerAt(
        Rect{0, 0, 64, 64},
        {RawChannel(-1, Flat(64, 64, 200)), RawChannel(0, Ramp(64, 64, 1)), RawChannel(1, Ramp(64, 64, 2)),
         RawChannel(2, Ramp(64, 64, 3)), RawChannel(-2, Ramp(64, 64, 5))},
        "masked");
    masked.maskData = MaskData(Rect{0, 0, 64, 64}, 0, 0);
    d.layers = {masked, LayerAt(Rect{8, 8, 56, 56},
                                {RawChannel(0, Flat(48, 48, 9)), RawChannel(1, Flat(48, 48, 99)),
                                 RawChannel(2, Flat(48, 48, 199)), RawChannel(-1, Ramp(48, 48, 7))},
                                "top")};
    return d.Build();
}

struct Read {
    int32_t code;
    std::string message;
};

using Reader = std::function<Read(LamivexDoc*)>;

Read DecodeLayer(LamivexDoc* doc) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    LamivexError error{};
    const int32_t code = LamivexDoc_DecodeLayer(doc, 0, 0, pixels.data(), pixels.size(), nullptr, &error);
    return {code, code != LAMIVEX_OK ? error.message : ""};
}

Read DecodeMask(LamivexDoc* doc) {
    std::vector<uint8_t> pixels(64 * 64);
    LamivexError error{};
    const int32_t code = LamivexDoc_DecodeMask(doc, 0, pixels.data(), pixels.size(), nullptr, &error);
    return {code, code != LAMIVEX_OK ? error.message : ""};
}

Read DecodeMerged(LamivexDoc* doc) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    LamivexError error{};
    const int32_t code = LamivexDoc_DecodeMerged(doc, 0, pixels.data(), pixels.size(), nullptr, &error);
    return {code, code != LAMIVEX_OK ? error.message : ""};
}

Read Composite(LamivexDoc* doc) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    LamivexError error{};
    LamivexCompositeReport report{};
    const int32_t code =
        LamivexDoc_Composite(doc, nullptr, pixels.data(), pixels.size(), nullptr, &report, &error);
    return {code, code != LAMIVEX_OK ? error.message : ""};
}

}  // namespace

TEST(FileChange, EveryReadOfTheDocumentInterfaceAnswers303) {
    const Bytes bytes = PagesOfPixels();
    ASSERT_GT(bytes.size(), 5u * 4096);
    struct Case {
        const char* name;
        Reader read;
        const char* where;
    };
    const Case cases[] = {
        {"layer", DecodeLayer, "layer 0 \"masked\": "},
        {"mask", DecodeMask, "layer 0 \"masked\": "},
        {"merged image", DecodeMerged, "the merged image: "},
        {"composite", Composite, "the composite: "},
    };
    for (const Case& c : cases) {
        // The last cut is inside the last page: its bytes past the cut read as zeros, without a fault.
        for (const off_t cut : {off_t{0}, off_t{600}, static_cast<off_t>(bytes.size() - 100)}) {
            const std::string what = std::string(c.name) + " cut to " + std::to_string(cut);
            TempFile file(bytes);
            Opened o = OpenPath(file.path());
            ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
            ASSERT_EQ(c.read(o.doc.get()).code, LAMIVEX_OK) << what;
            ASSERT_EQ(truncate(file.path(), cut), 0);
            const Read r = c.read(o.doc.get());
            EXPECT_EQ(r.code, LAMIVEX_OUT_OF_FILE) << what;
            const std::string name = std::string(file.path()).substr(std::string(file.path()).rfind('/') + 1);
            EXPECT_EQ(r.message, c.where + std::string("the file changed while it was read: ") + name +
                                     " was " + std::to_string(bytes.size()) + " bytes when opened and is " +
                                     std::to_string(cut) + " bytes now")
                << what;
            // The document stays void: every later read says the same, even once the file is whole again.
            file.Rewrite(bytes);
            for (const Case& other : cases)
                EXPECT_EQ(other.read(o.doc.get()).code, LAMIVEX_OUT_OF_FILE)
                    << what << ", then " << other.name;
        }
    }
    // A document opened afterwards reads the file as it now is.
    TempFile file(bytes);
    Opened o = OpenPath(file.path());
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    for (const Case& c : cases)
        EXPECT_EQ(c.read(o.doc.get()).code, LAMIVEX_OK) << c.name;
}

TEST(FileChange, TheEightExportsAnswer303) {
    const Bytes bytes = PagesOfPixels();
    for (const int32_t index : {0, 1, -1}) {
        TempFile file(bytes);
        Lamivex_Close();
        ASSERT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_OK);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        LamivexRect rect{};
        ASSERT_EQ(Lamivex_GetImage(index, pixels.data(), static_cast<uint32_t>(pixels.size()), &rect),
                  LAMIVEX_OK);
        ASSERT_EQ(truncate(file.path(), 700), 0);
        EXPECT_EQ(Lamivex_GetImage(index, pixels.data(), static_cast<uint32_t>(pixels.size()), &rect),
                  LAMIVEX_OUT_OF_FILE)
            << "index " << index;
        EXPECT_EQ(Lamivex_GetImage(1 - index, pixels.data(), static_cast<uint32_t>(pixels.size()), &rect),
                  LAMIVEX_OUT_OF_FILE)
            << "after index " << index;
        Lamivex_Close();
        // The slot is free again, and a whole file opens as ever.
        file.Rewrite(bytes);
        ASSERT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_OK);
        EXPECT_EQ(Lamivex_GetImage(index, pixels.data(), static_cast<uint32_t>(pixels.size()), &rect),
                  LAMIVEX_OK);
        Lamivex_Close();
    }
}

namespace {
volatile sig_atomic_t faults = 0, sent = 0;
}

TEST(FileChange, BusErrorsOfOtherMemoryStillReachTheProgramsHandler) {
    // A program's own handler of SIGBUS, there before any document, still gets what is not a document's:
    // a fault in a mapping of its own (another file cut under it), and a signal sent to it.
    struct sigaction mine {};
    mine.sa_flags = SA_SIGINFO;
    mine.sa_sigaction = [](int, siginfo_t* info, void*) {
        if (info->si_code <= 0) {
            sent = sent + 1;
            return;
        }
        faults = faults + 1;
        // Zeros over the page, so that the read goes on.
        const auto page = reinterpret_cast<uintptr_t>(info->si_addr) & ~uintptr_t{4095};
        mmap(reinterpret_cast<void*>(page), 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    };
    sigemptyset(&mine.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGBUS, &mine, &before), 0);

    const Bytes bytes = PagesOfPixels();
    TempFile document(bytes), other(Bytes(3 * 4096, 7));
    Opened o = OpenPath(document.path());
    ASSERT_EQ(o.code, LAMIVEX_OK);
    const int fd = open(other.path(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapped = mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_EQ(truncate(other.path(), 100), 0);
    const volatile uint8_t* p = static_cast<const uint8_t*>(mapped);
    EXPECT_EQ(p[50], 7);
    EXPECT_EQ(p[2 * 4096 + 5], 0);  // past the cut: the program's handler gave it zeros
    EXPECT_EQ(faults, 1);
    raise(SIGBUS);
    EXPECT_EQ(sent, 1);
    // The document's own reads are still the library's.
    EXPECT_EQ(DecodeLayer(o.doc.get()).code, LAMIVEX_OK);
    ASSERT_EQ(truncate(document.path(), 0), 0);
    EXPECT_EQ(DecodeLayer(o.doc.get()).code, LAMIVEX_OUT_OF_FILE);
    EXPECT_EQ(faults, 1);
    munmap(mapped, 3 * 4096);
    o.doc.reset();
    sigaction(SIGBUS, &before, nullptr);
}

TEST(FileRefused, AFileHeldForWritingAndAnUnreadableOneSayWhich) {
    // The file layer keeps a file another holder writes from being read; the system refuses a file
    // without read permission. Each says its own reason (root reads any file: that case needs a user).
    const Bytes bytes = PagesOfPixels();
    TempFile held(bytes), unreadable(bytes);
    const lvx::HANDLE writer =
        lvx::CreateFileA(held.path(), lvx::GENERIC_WRITE, lvx::FILE_SHARE_READ, nullptr, lvx::OPEN_EXISTING,
                         lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, lvx::INVALID_HANDLE_VALUE);
    Opened o = OpenPath(held.path());
    EXPECT_EQ(o.code, LAMIVEX_FILE_ERROR);
    EXPECT_EQ(o.message, "cannot open the file: another program holds it open for writing");
    lvx::CloseHandle(writer);
    EXPECT_EQ(OpenPath(held.path()).code, LAMIVEX_OK);
    if (geteuid() == 0) return;
    ASSERT_EQ(chmod(unreadable.path(), 0), 0);
    o = OpenPath(unreadable.path());
    EXPECT_EQ(o.code, LAMIVEX_FILE_ERROR);
    EXPECT_EQ(o.message, "cannot open the file: no permission to read it");
}
