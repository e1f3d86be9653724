/*
 * Mounts in-memory directories in one FILESYS_ROOT and checks which of them answers a request.
 * MountFake gives its directories one shared log of opens, so a test can tell who was asked, and
 * OpenText returns the text of the file served, so different contents under one path tell the
 * directories apart. Smaller priorities are tried first; write access, path limits and sub-roots
 * then narrow the choice.
 */
#include <gtest/gtest.h>

#include <memory>

#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "tests/filesys/rootdir_test_support.h"

namespace filesys_root_test {

using fs_test::FAKE_DIR;
using fs_test::Narrow;
using fs_test::Utf8;

namespace {

class FilesysRootTest : public ::testing::Test {
protected:
    // A directory mounted at priority, holding the files given.
    FAKE_DIR* MountFake(const std::string& label, bool writable, int32_t priority,
                        std::map<std::string, std::string> files = {}) {
        auto* dir = new FAKE_DIR(label, writable);
        dir->files = std::move(files);
        dir->opens = &opens_;
        root_.Mount(dir, priority);
        return dir;
    }

    // Which directory served an open: the text of the file it holds.
    std::string OpenText(const std::string& path, uint32_t flags, int32_t disposition, int32_t limit = -1) {
        // A limit of -1 leaves the registered path limits in force; an explicit one such as 0
        // replaces them. A failed open becomes the text "<null>", so a mismatch shows up as a
        // readable string.
        std::unique_ptr<FILE_STREAM> stream(root_.Open(Utf8(path), flags, disposition, limit, false));
        return stream ? fs_test::ReadAllText(*stream) : std::string("<null>");
    }

    FILESYS_ROOT root_;
    std::vector<std::string> opens_;
};

TEST_F(FilesysRootTest, MountsAtTheSamePriorityStackUpAndTheFirstIsTriedFirst) {
    FAKE_DIR* first = MountFake("first", false, 100, {{"x.txt", "one"}});
    FAKE_DIR* second = MountFake("second", false, 100, {{"x.txt", "two"}});
    // The map is keyed by the priority a directory really got: both ask for 100, the second finds
    // it taken and lands on 101.
    std::map<int32_t, ROOTDIR*> mounted;
    root_.CollectDirectories(mounted);
    ASSERT_EQ(mounted.size(), 2u);
    EXPECT_EQ(mounted[100], first);
    EXPECT_EQ(mounted[101], second);
    EXPECT_EQ(first->GetOwnerRoot(), &root_);

    EXPECT_EQ(OpenText("x.txt", 1, 3), "one");
    EXPECT_EQ(opens_, std::vector<std::string>({"first:x.txt"}));
    EXPECT_EQ(root_.GetLastError(), 0);

    // Missing in the first: the second answers; the error of the first
    // stays when nothing opens.
    second->files["y.txt"] = "why";
    EXPECT_EQ(OpenText("y.txt", 1, 3), "why");
    // Both miss with different codes, 12 and 2, and the root reports 2, the code of the directory
    // mounted second.
    first->errorOnMissing = 12;
    second->errorOnMissing = 2;
    EXPECT_EQ(OpenText("none", 1, 3), "<null>");
    EXPECT_EQ(root_.GetLastError(), 2);

    EXPECT_EQ(root_.Unmount(first), first);
    // Unmount hands the pointer back to the caller, who then deletes it; a second call finds
    // nothing and returns null.
    EXPECT_EQ(root_.Unmount(first), nullptr);
    delete first;
    EXPECT_EQ(root_.GetMountCount(), 1);
}

TEST_F(FilesysRootTest, WritesAndCreateAlwaysSkipDirectoriesThatCannotWrite) {
    MountFake("ro", false, 0, {{"f.txt", "read-only copy"}});
    FAKE_DIR* rw = MountFake("rw", true, 10, {{"f.txt", "writable copy"}});
    // The read-only directory has the smaller priority, so it serves whenever it may, which is
    // just the first row. A writing flag, another disposition or writableOnly is enough to move
    // the open to "rw".
    struct Case {
        uint32_t flags;
        int32_t disposition;
        bool writableOnly;
        std::string served;
    } cases[] = {
        {1, 3, false, "ro:f.txt"},
        {2, 3, false, "rw:f.txt"},
        {3, 4, false, "rw:f.txt"},
        {1, 2, false, "rw:f.txt"},
        {1, 3, true, "rw:f.txt"},
    };
    for (const Case& c : cases) {
        // The log keeps growing; without this the second case would compare two entries with one.
        opens_.clear();
        std::unique_ptr<FILE_STREAM> stream(root_.Open(Utf8("f.txt"), c.flags, c.disposition, -1, c.writableOnly));
        ASSERT_NE(stream, nullptr) << c.flags << "/" << c.disposition;
        EXPECT_EQ(opens_, std::vector<std::string>({c.served})) << c.flags << "/" << c.disposition;
    }
    EXPECT_TRUE(root_.HasReadOnly());
    EXPECT_TRUE(root_.HasWritable());
    EXPECT_FALSE(root_.AllWritableAre(true));
    // Writing operations visit only the writable directory.
    EXPECT_TRUE(root_.DeleteFile(Utf8("f.txt")));
    EXPECT_EQ(rw->files.count("f.txt"), 0u);
}

TEST_F(FilesysRootTest, PathLimitKeepsTheLargerPriorityAndHidesLowerDirectories) {
    MountFake("p4", false, 4, {{"cfg/a.ini", "four"}});
    MountFake("p6", false, 6, {{"cfg/a.ini", "six"}});
    root_.SetPathLimit(Utf8("cfg//a.ini"), 5);
    // Both spellings name one path, and the smaller limit does not replace the larger. With 5 in
    // force, priority 4 is hidden and 6 answers; had 3 won, the directory at 4 would have served
    // "four".
    root_.SetPathLimit(Utf8("cfg/a.ini"), 3);
    EXPECT_EQ(OpenText("cfg/a.ini", 1, 3), "six");
    // An explicit limit replaces the registered one.
    EXPECT_EQ(OpenText("cfg/a.ini", 1, 3, 0), "four");
    root_.ClearPathLimits();
    EXPECT_EQ(OpenText("cfg/a.ini", 1, 3), "four");
}

TEST_F(FilesysRootTest, RootedPathsReachSubRoots) {
    auto* dir = new FAKE_DIR("data", false);
    dir->files["x/y.txt"] = "inner";
    root_.GetSubRoot(Utf8("data"))->Mount(dir, 0);
    MountFake("plain", false, 0, {{"x/y.txt", "outer"}});

    // The marker is the UTF-8 form of the section sign. The literal is split because a hex escape
    // runs on over hex digits, and the "da" of "data" would be read into it.
    EXPECT_EQ(OpenText("\xC2\xA7" "data\xC2\xA7/x/y.txt", 1, 3), "inner");
    EXPECT_EQ(OpenText("\xC2\xA7" "data\xC2\xA7/x\\y.txt", 1, 3), "inner");
    EXPECT_EQ(OpenText("x/y.txt", 1, 3), "outer");
    // A marker not followed by '/' makes a plain path.
    EXPECT_EQ(OpenText("\xC2\xA7" "data\xC2\xA7x/y.txt", 1, 3), "<null>");

    CSTRING name, inner;
    ASSERT_TRUE(FILESYS_ROOT::SplitRootedPath(Utf8("\xC2\xA7" "data\xC2\xA7"), name, inner));
    EXPECT_STREQ(name.GetText(), "data");
    EXPECT_TRUE(inner.IsEmpty());
    EXPECT_EQ(root_.GetSubRoot(Utf8("a\\b")), root_.GetSubRoot(Utf8("a/b")));

    std::unique_ptr<FILE_INFO> info(root_.GetFileInfo(Utf8("\xC2\xA7" "data\xC2\xA7/x/y.txt"), -1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 5);
}

TEST_F(FilesysRootTest, ListingsMergeNamesIgnoringCaseAndRecordEveryPriority) {
    FAKE_DIR* low = MountFake("low", false, 10);
    FAKE_DIR* high = MountFake("high", true, 20);
    FAKE_DIR* empty = MountFake("empty", true, 30);
    low->listings["maps"] = {"a.zip", "B.zip"};
    high->listings["maps"] = {"b.ZIP", "c.zip"};
    empty->listings["maps"] = {};

    std::unique_ptr<DIR_LISTING> listing(root_.ListFiles(Utf8("maps"), Utf8("*.zip")));
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> seen;
    for (const auto& entry : *listing) {
        // The line joins the kept name with its priorities. "B.zip" and "b.ZIP" are one entry: the
        // spelling at priority 10 stays and 20 is added. The directory at 30 lists nothing, so it
        // leaves no trace.
        std::string line = Narrow(entry.second.name) + ":";
        for (int32_t p : entry.second.priorities) line += " " + std::to_string(p);
        seen.push_back(line);
    }
    EXPECT_EQ(seen, std::vector<std::string>({"a.zip: 10", "B.zip: 10 20", "c.zip: 20"}));

    EXPECT_EQ(std::unique_ptr<DIR_LISTING>(root_.ListDirs(Utf8("nowhere"), Utf8("*"))), nullptr);
}

TEST_F(FilesysRootTest, RootedListingsCarryTheMarkerAndAreNeverNull) {
    // Nothing is mounted in "lang" yet, but a rooted path gets an empty listing where a plain
    // unknown folder gives null.
    std::unique_ptr<DIR_LISTING> empty(root_.ListFiles(Utf8("\xC2\xA7" "lang\xC2\xA7/texts"), Utf8("*")));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->empty());

    auto* dir = new FAKE_DIR("lang", false);
    dir->listings["texts"] = {"en.txt"};
    root_.GetSubRoot(Utf8("lang"))->Mount(dir, 0);
    std::unique_ptr<DIR_LISTING> listing(root_.ListFiles(Utf8("\xC2\xA7" "lang\xC2\xA7/texts"), Utf8("*")));
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ(Narrow(listing->begin()->first), "\xC2\xA7" "lang\xC2\xA7/texts\\en.txt");
    EXPECT_EQ(Narrow(listing->begin()->second.key), Narrow(listing->begin()->first));
}

TEST_F(FilesysRootTest, VolumeSizesComeFromTheFirstWritableDirectory) {
    EXPECT_EQ(root_.TotalBytes(), 0);
    EXPECT_EQ(root_.FreeBytes(), 0);
    FAKE_DIR* readOnly = MountFake("ro", false, 50);
    readOnly->totalBytes = 1000;
    // Without a writable directory the read-only one supplies the sizes; once one is mounted it
    // takes over, though its priority 100 comes after 50.
    EXPECT_EQ(root_.TotalBytes(), 1000);
    FAKE_DIR* writable = MountFake("rw", true, 100);
    writable->totalBytes = 8000;
    EXPECT_EQ(root_.TotalBytes(), 8000);
    EXPECT_EQ(root_.FreeBytes(), 4000);
}

TEST_F(FilesysRootTest, AnEmptyRootAnswersNothing) {
    EXPECT_EQ(OpenText("a", 1, 3), "<null>");
    EXPECT_EQ(std::unique_ptr<FILE_INFO>(root_.GetFileInfo(Utf8("a"), -1)), nullptr);
    EXPECT_FALSE(root_.CreateDirectory(Utf8("a")));
    EXPECT_FALSE(root_.Rename(Utf8("a"), Utf8("b")));
    // True because there is no directory that could break the rule.
    EXPECT_TRUE(root_.AllWritableAre(true));
    EXPECT_FALSE(root_.HasWritable());
    EXPECT_FALSE(root_.HasReadOnly());
}

}  // namespace

}  // namespace filesys_root_test
