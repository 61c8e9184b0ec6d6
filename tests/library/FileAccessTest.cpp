// Opening and mapping the document's file: failures, share modes, nothing left behind. Linux only (fork,
// /proc); tests/windows/PlatformTest.cpp checks the same on Windows with the system's own file calls.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LamivexTest.h"
#include "lvx/FileApi.h"

using namespace psdtest;

namespace {

int OpenDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

// Mappings of the test's own documents (the allocator maps and unmaps memory of its own meanwhile).
int DocumentMappings() {
    FILE* f = std::fopen("/proc/self/maps", "r");
    int n = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr)
        n += std::strstr(line, "lamivex-test-") != nullptr;
    std::fclose(f);
    return n;
}

bool CanOpenForWriting(const char* path) {
    lvx::HANDLE h = lvx::CreateFileA(path, lvx::GENERIC_WRITE, lvx::FILE_SHARE_READ | lvx::FILE_SHARE_WRITE,
                                     nullptr, lvx::OPEN_EXISTING, lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == lvx::INVALID_HANDLE_VALUE) return false;
    lvx::CloseHandle(h);
    return true;
}

}  // namespace

TEST(FileAccess, FilesThatCannotBeMappedGive100) {
    Lamivex_Close();
    EXPECT_EQ(Lamivex_Open("/nonexistent/dir/x.psd", 30001, 0), LAMIVEX_FILE_ERROR);
    EXPECT_EQ(Lamivex_Open("/tmp", 30001, 0), LAMIVEX_FILE_ERROR);
    EXPECT_EQ(OpenResult(Bytes{}), LAMIVEX_FILE_ERROR);  // an empty file has no mapping
}

TEST(FileAccess, OpenDocumentRefusesWritersUntilClosed) {
    TempFile file(Canvas(3, 3).Build());
    Lamivex_Close();
    ASSERT_TRUE(CanOpenForWriting(file.path()));
    ASSERT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_OK);
    EXPECT_FALSE(CanOpenForWriting(file.path()));

    // Another process is refused as well.
    const pid_t child = fork();
    if (child == 0) _exit(CanOpenForWriting(file.path()) ? 1 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Readers that share reading are still welcome.
    lvx::HANDLE reader = lvx::CreateFileA(file.path(), lvx::GENERIC_READ, lvx::FILE_SHARE_READ, nullptr,
                                          lvx::OPEN_EXISTING, lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, lvx::INVALID_HANDLE_VALUE);
    lvx::CloseHandle(reader);

    Lamivex_Close();
    EXPECT_TRUE(CanOpenForWriting(file.path()));
}

TEST(FileAccess, FileHeldOpenForWritingCannotBeOpened) {
    TempFile file(Canvas(3, 3).Build());
    Lamivex_Close();
    lvx::HANDLE writer =
        lvx::CreateFileA(file.path(), lvx::GENERIC_WRITE, lvx::FILE_SHARE_READ | lvx::FILE_SHARE_WRITE,
                         nullptr, lvx::OPEN_EXISTING, lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, lvx::INVALID_HANDLE_VALUE);
    EXPECT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_FILE_ERROR);
    EXPECT_EQ(Lamivex_GetLayerCount(), LAMIVEX_NOT_OPEN);
    lvx::CloseHandle(writer);

    // A holder that reads but denies reading to others keeps the document out too.
    lvx::HANDLE exclusive = lvx::CreateFileA(file.path(), lvx::GENERIC_READ, 0, nullptr, lvx::OPEN_EXISTING,
                                             lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, lvx::INVALID_HANDLE_VALUE);
    EXPECT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_FILE_ERROR);
    lvx::CloseHandle(exclusive);

    EXPECT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_OK);
    Lamivex_Close();
}

TEST(FileAccess, RefusedCreateAlwaysDoesNotTruncate) {
    const Bytes bytes = Canvas(3, 3).Build();
    TempFile file(bytes);
    Lamivex_Close();
    ASSERT_EQ(Lamivex_Open(file.path(), 30001, 0), LAMIVEX_OK);
    lvx::HANDLE h = lvx::CreateFileA(file.path(), lvx::GENERIC_WRITE, 0, nullptr, lvx::CREATE_ALWAYS,
                                     lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h, lvx::INVALID_HANDLE_VALUE);
    Lamivex_Close();
    FILE* in = std::fopen(file.path(), "rb");
    std::fseek(in, 0, SEEK_END);
    EXPECT_EQ(std::ftell(in), static_cast<long>(bytes.size()));
    std::fclose(in);
}

TEST(FileAccess, OpensAndFailuresLeaveNoDescriptorOrMappingBehind) {
    Document layered = Canvas(8, 8);
    layered.layers.push_back(LayerAt(Rect{0, 0, 8, 8}, {RawChannel(0, Flat(8, 8, 1))}));
    TempFile good(layered.Build());
    Bytes truncated = layered.Build();
    truncated.resize(60);  // inside the layer record
    TempFile bad(truncated);
    TempFile empty(Bytes{});
    Lamivex_Close();
    const int descriptors = OpenDescriptors();
    const int mappings = DocumentMappings();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(Lamivex_Open(good.path(), 30001, 0), LAMIVEX_OK);
#if !LAMIVEX_GUARD_PAGE  // guard-page builds read the file into anonymous memory instead of mapping it
        if (i == 0) {
            ASSERT_EQ(DocumentMappings(), 1);  // the check sees the view it is meant to see
        }
#endif
        Lamivex_Close();
        ASSERT_EQ(Lamivex_Open(bad.path(), 30001, 0), LAMIVEX_OUT_OF_FILE);
        ASSERT_EQ(Lamivex_Open(empty.path(), 30001, 0), LAMIVEX_FILE_ERROR);
        ASSERT_EQ(Lamivex_Open(good.path(), 0, 0), LAMIVEX_TOO_LARGE);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(DocumentMappings(), mappings);
    EXPECT_EQ(mappings, 0);
    EXPECT_TRUE(CanOpenForWriting(good.path()));
}
