#include "DocumentList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace lvx::host {
namespace {

namespace fs = std::filesystem;

TEST(DocumentList, DocumentNamesEndInPsdOrPsbInAnyCase) {
    for (const char* name : {"a.psd", "a.PSD", "b.Psd", ".psd", "x.y.pSd", "a.psb", "big.PSB"})
        EXPECT_TRUE(isDocumentName(name)) << name;
    for (const char* name : {"a.psc", "a.psd.png", "psd", "a_psd", "a.psd ", "a.psbx", ""})
        EXPECT_FALSE(isDocumentName(name)) << name;
}

std::vector<std::pair<std::string, std::string>> places(const DocumentList& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const DocumentPlace& place : list.documents)
        out.emplace_back(place.path, place.outputDir);
    return out;
}

// A tree of empty files and folders in a fresh temporary folder, entered as the current directory so
// that the operands are short relative paths.
class DocumentListTree : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // ctest runs the cases side by side, each in a process of its own.
        root_ = fs::temp_directory_path() / ("lamivex-document-list-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::current_path(root_);
        for (const char* file : {"scans/b.psd", "scans/A.PSD", "scans/notes.txt", "scans/.hidden.psd",
                                 "scans/._b.psd", "scans/2019/c.psd", "scans/2019/deep/d.psd",
                                 "scans/.cache/e.psd", "other/b.psd", "loose.psd"}) {
            if (fs::path(file).has_parent_path()) fs::create_directories(fs::path(file).parent_path());
            std::ofstream(file).put('x');
        }
        fs::create_directory_symlink(root_ / "other", "scans/link");  // not followed: a loop could hide there
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    fs::path previous_, root_;
};

TEST_F(DocumentListTree, OneDocumentWritesStraightIntoItsFolder) {
    EXPECT_EQ(places(listDocuments({"loose.psd"}, std::nullopt, false)),
              (std::vector<std::pair<std::string, std::string>>{{"loose.psd", "loose"}}));
    const DocumentList list = listDocuments({"loose.psd"}, "out", false);
    EXPECT_TRUE(list.single);
    EXPECT_FALSE(list.hasFolder);
    EXPECT_EQ(places(list), (std::vector<std::pair<std::string, std::string>>{{"loose.psd", "out"}}));
}

TEST_F(DocumentListTree, AFolderGivesItsDocumentsAndRecursiveItsSubfolders) {
    const DocumentList flat = listDocuments({"scans"}, "out", false);
    EXPECT_FALSE(flat.single);
    EXPECT_TRUE(flat.hasFolder);
    EXPECT_EQ(places(flat), (std::vector<std::pair<std::string, std::string>>{
                                {"scans/A.PSD", "out/scans/A"}, {"scans/b.psd", "out/scans/b"}}));
    // The folder's tree is copied; hidden names and linked folders are left out; sorted by path.
    const DocumentList deep = listDocuments({"scans/", "loose.psd", "other"}, "out/", true);
    EXPECT_EQ(places(deep), (std::vector<std::pair<std::string, std::string>>{
                                {"scans/2019/c.psd", "out/scans/2019/c"},
                                {"scans/2019/deep/d.psd", "out/scans/2019/deep/d"},
                                {"scans/A.PSD", "out/scans/A"},
                                {"scans/b.psd", "out/scans/b"},
                                {"loose.psd", "out/loose"},
                                {"other/b.psd", "out/other/b"}}));
    EXPECT_TRUE(deep.problems.empty());
}

TEST_F(DocumentListTree, TheCurrentFolderGoesByItsOwnName) {
    fs::current_path("scans");
    const std::string name = root_.filename().string();
    EXPECT_EQ(places(listDocuments({"."}, "../out", false)),
              (std::vector<std::pair<std::string, std::string>>{{"./A.PSD", "../out/scans/A"},
                                                                {"./b.psd", "../out/scans/b"}}));
    EXPECT_EQ(places(listDocuments({".."}, "o", false)),
              (std::vector<std::pair<std::string, std::string>>{{"../loose.psd", "o/" + name + "/loose"}}));
}

// What cannot be listed is reported and the rest is still taken. A file where a folder is expected
// takes the path an unreadable folder takes (which root, running the tests in CI, could read).
TEST_F(DocumentListTree, AFolderThatCannotBeListedIsReported) {
    std::vector<std::string> found;
    std::vector<FolderProblem> problems;
    listFolder("loose.psd", true, found, problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].folder, "loose.psd");
    EXPECT_EQ(problems[0].why.rfind("cannot read the folder: ", 0), 0u) << problems[0].why;
    EXPECT_TRUE(found.empty());
    if (::geteuid() != 0) {
        fs::permissions("scans/2019", fs::perms::none);
        const DocumentList list = listDocuments({"scans"}, "out", true);
        fs::permissions("scans/2019", fs::perms::owner_all);
        ASSERT_EQ(list.problems.size(), 1u);
        EXPECT_EQ(list.problems[0].folder, "scans/2019");
        EXPECT_EQ(list.documents.size(), 2u);  // the rest is still taken
    }
}

// A run never stops for a path: what gives no document is a problem of its own, and documents that
// would share a folder both get one, the later keeping its extension.
TEST_F(DocumentListTree, PathsWithoutDocumentsAndDocumentsOfOneName) {
    fs::create_directory("empty");
    std::ofstream("a.psb").put('x');
    std::ofstream("scans/2019/b.PSD").put('x');
    const DocumentList list =
        listDocuments({"empty", "loose.psd", "a.psb", "other", "scans/2019/b.PSD"}, "out", false);
    EXPECT_EQ(places(list),
              (std::vector<std::pair<std::string, std::string>>{{"loose.psd", "out/loose"},
                                                                {"a.psb", "out/a"},
                                                                {"other/b.psd", "out/other/b"},
                                                                {"scans/2019/b.PSD", "out/b"}}));
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_EQ(list.problems[0].folder, "empty");
    EXPECT_EQ(list.problems[0].why.rfind("no documents in the folder", 0), 0u) << list.problems[0].why;

    const DocumentList twice =
        listDocuments({"loose.psd", "scans/b.psd", "other/b.psd", "scans/A.PSD"}, "o", false);
    EXPECT_EQ(places(twice), (std::vector<std::pair<std::string, std::string>>{{"loose.psd", "o/loose"},
                                                                               {"scans/b.psd", "o/b"},
                                                                               {"other/b.psd", "o/b.psd"},
                                                                               {"scans/A.PSD", "o/A"}}));
    std::vector<bool> renamed;
    for (const DocumentPlace& place : twice.documents)
        renamed.push_back(place.renamed);
    EXPECT_EQ(renamed, (std::vector<bool>{false, false, true, false}));
}

TEST_F(DocumentListTree, APathThatIsNeitherAFileNorAFolderIsNotOpened) {
    if (::mkfifo("pipe.psd", 0600) != 0) GTEST_SKIP() << "no named pipes here";
    // Opening a pipe would wait for a writer that never comes.
    for (const std::vector<std::string>& operands :
         {std::vector<std::string>{"pipe.psd"}, std::vector<std::string>{"pipe.psd", "loose.psd"}}) {
        const DocumentList list = listDocuments(operands, "out", false);
        ASSERT_EQ(list.problems.size(), 1u);
        EXPECT_EQ(list.problems[0].folder, "pipe.psd");
        EXPECT_EQ(list.documents.size(), operands.size() - 1);
    }
}

}  // namespace
}  // namespace lvx::host
