/*
 * Tests replacing a file's whole content by way of the siblings ".new" and ".old", and the helpers
 * that restore or delete after a swap was cut short. The fixture mounts a writable directory on a
 * device root, and results are read from the device itself, not through the root under test. The
 * failure table mounts a fake directory instead, with faults set before the call and its file map
 * inspected afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/replace_file.h"
#include "tests/filesys/rootdir_test_support.h"

namespace replace_file_test {

using fs_test::DEVICE_ROOT;
using fs_test::FAKE_DIR;
using fs_test::Utf8;
using fs_test::W;

namespace {

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        WRITABLE_OS_ROOTDIR::ResetCreateGuards();
        std::filesystem::create_directories(device_.Host("/data"));
        root_.Mount(new WRITABLE_OS_ROOTDIR(W(u"/data"), true, false), 100);
    }

    REPLACE_RESULT Replace(FILESYS_ROOT& root, const std::string& path, const std::string& bytes) {
        // The length travels separately from the pointer, so an empty string is a valid call that
        // writes zero bytes.
        return ReplaceFileContent(root, Utf8(path), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, -1, false);
    }

    // Declared before root_, so it is destroyed after it and the device root outlives the mount.
    DEVICE_ROOT device_;
    FILESYS_ROOT root_;
};

// The contents go from 5 to 14 to 0 bytes over the same name, so a tail left from a longer version
// would show.
TEST_F(ReplaceFileTest, ReplacesTheContentAndLeavesNothingBeside) {
    EXPECT_EQ(Replace(root_, "x.sav", "first"), REPLACE_DONE);
    EXPECT_EQ(device_.Read("/data/x.sav"), "first");
    EXPECT_EQ(Replace(root_, "x.sav", "second, longer"), REPLACE_DONE);
    EXPECT_EQ(device_.Read("/data/x.sav"), "second, longer");
    EXPECT_EQ(Replace(root_, "x.sav", ""), REPLACE_DONE);
    // Tells an empty file from a missing one, which comparing the content with "" might not.
    EXPECT_TRUE(device_.Exists("/data/x.sav"));
    EXPECT_EQ(device_.Read("/data/x.sav"), "");
    EXPECT_FALSE(device_.Exists("/data/x.sav.new"));
    EXPECT_FALSE(device_.Exists("/data/x.sav.old"));

    // An ".old" left by an earlier clean-up that failed does not block.
    device_.Write("/data/x.sav.old", "stale");
    EXPECT_EQ(Replace(root_, "x.sav", "third"), REPLACE_DONE);
    EXPECT_EQ(device_.Read("/data/x.sav"), "third");
    EXPECT_FALSE(device_.Exists("/data/x.sav.old"));
}

TEST_F(ReplaceFileTest, AFailureBeforeTheSwapKeepsTheOldFile) {
    struct Case {
        const char* name;
        bool writable;
        int64_t failWriteAt;
        // Used only as a switch: a nonzero value turns zeroWritesForever on, and its size does not
        // matter.
        uint32_t zeroWrites;
        bool failFlush;
        REPLACE_DURABILITY durability;
        REPLACE_RESULT expected;
    } cases[] = {
        {"no writable directory", false, -1, 0, false, REPLACE_FLUSHED, REPLACE_OPEN_FAILED},
        {"write fails midway", true, 3, 0, false, REPLACE_FLUSHED, REPLACE_WRITE_FAILED},
        {"write takes nothing", true, -1, 1, false, REPLACE_FLUSHED, REPLACE_WRITE_FAILED},
        {"flush fails", true, -1, 0, true, REPLACE_FLUSHED, REPLACE_FLUSH_FAILED},
        // The in-memory directory cannot rename: the swap fails.
        {"rename refused", true, -1, 0, false, REPLACE_FLUSHED, REPLACE_RENAME_FAILED},
        // Without the flush a failing one is never met: the swap is tried.
        {"flush not asked for", true, -1, 0, true, REPLACE_UNFLUSHED, REPLACE_RENAME_FAILED},
    };
    for (const Case& c : cases) {
        FILESYS_ROOT root;
        FAKE_DIR* dir = new FAKE_DIR("fake", c.writable);
        // Put straight into the fake's map, so even the row without a writable directory starts
        // with an old file.
        dir->files["x.sav"] = "old content";
        dir->faults.failWriteAt = c.failWriteAt;
        dir->faults.zeroWritesForever = c.zeroWrites != 0;
        dir->faults.failFlush = c.failFlush;
        root.Mount(dir, 0);
        // 11 is the length of "new content" and must change with it.
        EXPECT_EQ(ReplaceFileContent(root, Utf8("x.sav"), "new content", 11, 0, -1, false, c.durability), c.expected)
            << c.name;
        // If the entry were gone, operator[] would insert an empty one and the comparison would
        // still fail. The siblings are looked up with count(), which inserts nothing.
        EXPECT_EQ(dir->files["x.sav"], "old content") << c.name;
        EXPECT_EQ(dir->files.count("x.sav.new"), 0u) << c.name;
        EXPECT_EQ(dir->files.count("x.sav.old"), 0u) << c.name;
    }
}

TEST_F(ReplaceFileTest, AnInterruptedSwapGetsTheOldFileBack) {
    // Cut between the two renames: the file is aside, the new one complete.
    device_.Write("/data/s.sav.old", "old");
    device_.Write("/data/s.sav.new", "new");
    EXPECT_TRUE(RestoreInterruptedReplace(root_, Utf8("s.sav")));
    EXPECT_EQ(device_.Read("/data/s.sav"), "old");
    EXPECT_FALSE(device_.Exists("/data/s.sav.old"));
    // With the file in place nothing changes.
    device_.Write("/data/s.sav.old", "stale");
    // The file is in place from the first restore, so the call returns false and "stale" must not
    // replace "old".
    EXPECT_FALSE(RestoreInterruptedReplace(root_, Utf8("s.sav")));
    EXPECT_EQ(device_.Read("/data/s.sav"), "old");
    EXPECT_FALSE(RestoreInterruptedReplace(root_, Utf8("missing.sav")));
}

// An ".old" that survived the deletion would let a later restore bring the file back, so both
// siblings have to go with it.
TEST_F(ReplaceFileTest, DeletingTakesTheLeftoversAlong) {
    device_.Write("/data/d.sav", "file");
    device_.Write("/data/d.sav.old", "old");
    device_.Write("/data/d.sav.new", "new");
    EXPECT_TRUE(DeleteFileAndLeftovers(root_, Utf8("d.sav")));
    EXPECT_FALSE(device_.Exists("/data/d.sav"));
    EXPECT_FALSE(device_.Exists("/data/d.sav.old"));
    EXPECT_FALSE(device_.Exists("/data/d.sav.new"));
    // Nothing left to bring it back.
    EXPECT_FALSE(RestoreInterruptedReplace(root_, Utf8("d.sav")));
}

}  // namespace

}  // namespace replace_file_test
