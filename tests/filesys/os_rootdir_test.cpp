/*
 * Checks directories over a folder of the device: a read-only kind, a writable kind and a proxy
 * around the writable one. Most tests put files on a temporary device, act through the directory,
 * and then look at the device directly, so a refusal has to leave the files untouched as well as
 * return failure. The last error belongs to the directory and is replaced by later calls, so it is
 * read right after the call it describes. Whether folders may be created is remembered beyond a
 * single directory object, which is why the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "basic/hash128.h"
#include "filesys/file_info.h"
#include "filesys/os_rootdir.h"
#include "filesys/rootdir_proxy.h"
#include "filesys/stream_codes.h"
#include "tests/filesys/rootdir_test_support.h"

namespace os_rootdir_test {

using fs_test::W;
using fs_test::DEVICE_ROOT;
using fs_test::Narrow;
using fs_test::Utf8;
using fs_test::Wide;

namespace {

class OsRootdirTest : public ::testing::Test {
protected:
    // The remembered answer could come from a test that ran earlier in the same process, so it is
    // cleared before as well as after.
    void SetUp() override { WRITABLE_OS_ROOTDIR::ResetCreateGuards(); }
    void TearDown() override { WRITABLE_OS_ROOTDIR::ResetCreateGuards(); }

    // Starts from a new hash on each call, so two results can be compared directly.
    HASH128 Fingerprint(ROOTDIR& dir, const std::string& path) {
        HASH128 hash;
        dir.Fingerprint(Utf8(path), hash);
        return hash;
    }

    DEVICE_ROOT device_;
};

TEST_F(OsRootdirTest, AReadOnlyDirectoryTurnsWriteOpensIntoReadsOfExistingFiles) {
    device_.Write("/base/a.txt", "content");
    OS_ROOTDIR dir(W(u"\\base"), false);
    EXPECT_FALSE(dir.CanWrite(Utf8("a.txt"), 2, 2));
    EXPECT_TRUE(dir.IsOsBacked());

    // On a writable directory this disposition would empty the file. Here the write request is
    // dropped, and the old content is still there afterwards.
    std::unique_ptr<FILE_STREAM> stream(dir.Open(Utf8("a.txt"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsReadOnly());
    EXPECT_EQ(fs_test::ReadAllText(*stream), "content");
    stream.reset();
    EXPECT_EQ(device_.Read("/base/a.txt"), "content");

    // Asks to create the file if it is missing, but the request is cut down to opening an existing
    // one, so it fails.
    EXPECT_EQ(dir.Open(Utf8("new.txt"), OPEN_WRITE, OPEN_ALWAYS_DISPOSITION), nullptr);
    EXPECT_FALSE(device_.Exists("/base/new.txt"));
    EXPECT_EQ(dir.GetLastError(), FILE_OPEN_FAILED);

    // Every write-side operation answers 0 without touching the folder.
    EXPECT_FALSE(dir.DeleteFile(Utf8("a.txt")));
    EXPECT_FALSE(dir.CreateDirectory(Utf8("sub")));
    EXPECT_FALSE(dir.Rename(Utf8("a.txt"), Utf8("b.txt")));
    // The read-only kind does not report the disk; its total is 0.
    EXPECT_EQ(dir.TotalBytes(), 0);
    EXPECT_TRUE(device_.Exists("/base/a.txt"));
    EXPECT_FALSE(device_.Exists("/base/sub"));
    // The folder was given with a backslash and comes back with a forward slash.
    EXPECT_EQ(Narrow(dir.GetPath()), "/base");
}

TEST_F(OsRootdirTest, DontCreateFilesRefusesFolderWorkButNotFileWork) {
    fs_test::TEST_CONFIG config;
    // Set before the directory first needs the value, because the first answer is the one that is
    // kept.
    config.Set(u"folders", u"dont_create_files", u"1");
    device_.Write("/base/a.txt", "a");
    device_.Write("/base/tree/t.txt", "t");
    WRITABLE_OS_ROOTDIR dir(W(u"/base"), false, false);

    EXPECT_FALSE(dir.CreateDirectory(Utf8("made")));
    EXPECT_FALSE(dir.DeleteDirectory(Utf8("tree"), false));
    // The source is relative to the base, but the target is a path from the device root. The check
    // below therefore looks for /copy and not /base/copy.
    EXPECT_FALSE(dir.CopyTree(Utf8("tree"), Utf8("/copy")));
    EXPECT_FALSE(device_.Exists("/base/made"));
    EXPECT_TRUE(device_.Exists("/base/tree/t.txt"));
    EXPECT_FALSE(device_.Exists("/copy"));

    // The setting guards folders only, so renaming and deleting single files still work.
    EXPECT_TRUE(dir.Rename(Utf8("a.txt"), Utf8("b.txt")));
    EXPECT_TRUE(device_.Exists("/base/b.txt"));
    EXPECT_TRUE(dir.DeleteFile(Utf8("b.txt")));
    EXPECT_FALSE(device_.Exists("/base/b.txt"));

    // Opening a subdirectory makes its folder even though CreateDirectory is refused.
    std::unique_ptr<ROOTDIR> sub(dir.OpenSubDirectory(W(u"x")));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(device_.Host("/base/x")));
    // With a trailing separator the folder is not made, yet a directory object still comes back,
    // and its path has the separator removed.
    std::unique_ptr<ROOTDIR> notMade(dir.OpenSubDirectory(W(u"y\\")));
    ASSERT_NE(notMade, nullptr);
    EXPECT_FALSE(device_.Exists("/base/y"));
    EXPECT_EQ(Narrow(notMade->GetPath()), "/base/y");

    // The value is kept: changing the setting later changes nothing.
    config.Set(u"folders", u"dont_create_files", u"0");
    EXPECT_FALSE(dir.CreateDirectory(Utf8("made")));
}

TEST_F(OsRootdirTest, WritableDirectoryCreatesCopiesAndMeasures) {
    std::filesystem::create_directory(device_.Host("/base"));
    // The true argument makes the missing folder deep while the directory is being constructed.
    WRITABLE_OS_ROOTDIR dir(W(u"/base/deep"), true, false);
    EXPECT_TRUE(std::filesystem::is_directory(device_.Host("/base/deep")));
    // Three missing levels are made by one call.
    EXPECT_TRUE(dir.CreateDirectory(Utf8("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_directory(device_.Host("/base/deep/a/b/c")));
    device_.Write("/base/deep/a/one.bin", std::string(100, 'x'));
    device_.Write("/base/deep/a/b/two.bin", std::string(50, 'y'));
    std::filesystem::create_directory(device_.Host("/out"));
    // Copies a, which is relative to /base/deep, to /out/copied, which starts at the device root.
    // The folder copied does not exist yet and is made by the copy.
    EXPECT_TRUE(dir.CopyTree(Utf8("a"), Utf8("/out/copied")));
    EXPECT_EQ(device_.Read("/out/copied/b/two.bin"), std::string(50, 'y'));

    // The tree size is that of the folder named, whatever the base.
    EXPECT_EQ(dir.GetTreeSize(Utf8("/out/copied")), 150);
    EXPECT_EQ(dir.GetTreeSize(Utf8("/out/copied/b")), 50);
    EXPECT_GT(dir.TotalBytes(), 0);
    // Total and free space come from separate calls on a live disk, so they are compared by order
    // and not by value.
    EXPECT_GE(dir.TotalBytes(), dir.FreeBytes());

    // True empties the folder and keeps it; false, further down, removes the folder too.
    EXPECT_TRUE(dir.DeleteDirectory(Utf8("a"), true));
    EXPECT_TRUE(std::filesystem::is_directory(device_.Host("/base/deep/a")));
    EXPECT_FALSE(device_.Exists("/base/deep/a/one.bin"));
    EXPECT_TRUE(dir.DeleteDirectory(Utf8("a"), false));
    EXPECT_FALSE(device_.Exists("/base/deep/a"));
    EXPECT_FALSE(dir.DeleteFile(Utf8("missing")));
    EXPECT_EQ(dir.GetLastError(), STREAM_ERROR_UNNAMED);
}

TEST_F(OsRootdirTest, MissingEntriesReportNotFoundButListingsKeepTheError) {
    device_.Write("/base/dir/f.txt", "f");
    device_.Write("/base/dir/sub/g.txt", "g");
    WRITABLE_OS_ROOTDIR dir(W(u"/base"), false, false);

    // Results are wrapped at once, so an object returned unexpectedly is still freed.
    EXPECT_EQ(std::unique_ptr<FILE_INFO>(dir.GetFileInfo(Utf8("nothing.txt"))), nullptr);
    EXPECT_EQ(dir.GetLastError(), FILE_NOT_FOUND);
    EXPECT_FALSE(dir.DeleteFile(Utf8("nothing.txt")));
    EXPECT_EQ(dir.GetLastError(), STREAM_ERROR_UNNAMED);
    EXPECT_EQ(std::unique_ptr<DIR_LISTING>(dir.ListFiles(Utf8("nofolder"), Utf8("*.*"))), nullptr);
    // The code depends on the operation: file information and folder listings say not found, while
    // a failed delete or file listing leaves the unnamed stream error. Callers cannot test for one
    // code in all four cases.
    EXPECT_EQ(dir.GetLastError(), STREAM_ERROR_UNNAMED);
    EXPECT_EQ(std::unique_ptr<DIR_LISTING>(dir.ListDirs(Utf8("nofolder"), Utf8("*.*"))), nullptr);
    EXPECT_EQ(dir.GetLastError(), FILE_NOT_FOUND);

    std::unique_ptr<FILE_INFO> info(dir.GetFileInfo(Utf8("dir/f.txt")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 1);
    // Success sets the error back to 0, so the failures above do not linger.
    EXPECT_EQ(dir.GetLastError(), 0);

    // Keys are the folder given joined with the names, not the base path.
    std::unique_ptr<DIR_LISTING> files(dir.ListFiles(Utf8("dir"), Utf8("*.*")));
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->size(), 1u);
    // The key starts with the folder as the caller wrote it and is joined with a backslash, so it
    // can be passed back to the same directory.
    EXPECT_EQ(Narrow(files->begin()->first), "dir\\f.txt");
    std::unique_ptr<DIR_LISTING> dirs(dir.ListDirs(Utf8("dir"), Utf8("*.*")));
    ASSERT_NE(dirs, nullptr);
    ASSERT_EQ(dirs->size(), 1u);
    EXPECT_EQ(Narrow(dirs->begin()->second.name), "sub");
}

TEST_F(OsRootdirTest, FingerprintFollowsVisibleFilesOnly) {
    device_.Write("/base/data/a.txt", "aaa");
    device_.Write("/base/data/sub/b.txt", "bbb");
    device_.Write("/base/data/.hidden", "h");
    OS_ROOTDIR dir(W(u"/base"), false);
    auto same = [](const HASH128& a, const HASH128& b) { return HASH128::Equals(a, b); };

    HASH128 before = Fingerprint(dir, "data");
    EXPECT_TRUE(same(before, Fingerprint(dir, "data")));

    // Neither a dot file nor a file inside a dot folder may alter the result, even when its size
    // changes.
    device_.Write("/base/data/.hidden", "changed and longer");
    device_.Write("/base/data/.dotdir/c.txt", "c");
    EXPECT_TRUE(same(before, Fingerprint(dir, "data")));

    device_.Write("/base/data/sub/new.txt", "n");
    HASH128 added = Fingerprint(dir, "data");
    EXPECT_FALSE(same(before, added));
    std::filesystem::remove(device_.Host("/base/data/sub/new.txt"));
    // Adding and removing a file changes the write time of the folder sub, yet the old value
    // returns, so folder times are not part of it.
    EXPECT_TRUE(same(before, Fingerprint(dir, "data")));

    // The file grows from 3 to 4 bytes under the same name.
    device_.Write("/base/data/sub/b.txt", "bbbb");
    HASH128 resized = Fingerprint(dir, "data");
    EXPECT_FALSE(same(before, resized));

    const auto host = device_.Host("/base/data/a.txt");
    // Name, size and content stay as they were; the write time alone moves, by 30 seconds, and
    // that has to show.
    std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) + std::chrono::seconds(30));
    EXPECT_FALSE(same(resized, Fingerprint(dir, "data")));
}

// Paths that would leave a directory's base, over every directory kind.
TEST_F(OsRootdirTest, PathsOutsideTheBaseAreRefusedByEveryKind) {
    device_.Write("/base/a/keep.txt", "keep");
    device_.Write("/base/sibling.txt", "sibling");
    device_.Write("/outside.txt", "secret");
    std::vector<std::pair<std::string, std::unique_ptr<ROOTDIR>>> kinds;
    kinds.emplace_back("read-only", std::make_unique<OS_ROOTDIR>(W(u"/base"), false));
    kinds.emplace_back("writable", std::make_unique<WRITABLE_OS_ROOTDIR>(W(u"/base"), false, false));
    // The proxy must pass on both the refusal and the error of the directory it wraps.
    kinds.emplace_back("proxy", std::make_unique<ROOTDIR_PROXY>(new WRITABLE_OS_ROOTDIR(W(u"/base"), false, false)));

    // Also ".." written in overlong UTF-8, which decodes to ".." all the same.
    const char* outside[] = {"../outside.txt", "a/../../outside.txt", "C:/outside.txt", "/..\\outside.txt",
                             "a\\..\\..\\outside.txt", "\xC0\xAE\xC0\xAE/outside.txt",
                             "a/\xC0\xAE\xC0\xAE/\xC0\xAE\xC0\xAE/outside.txt"};
    for (auto& [kind, dir] : kinds) {
        for (const char* path : outside) {
            const std::string where = kind + " " + path;
            EXPECT_EQ(std::unique_ptr<FILE_STREAM>(dir->Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION)),
                      nullptr)
                << where;
            EXPECT_EQ(dir->GetLastError(), PERMISSION_DENIED) << where;
            EXPECT_EQ(std::unique_ptr<FILE_INFO>(dir->GetFileInfo(Utf8(path))), nullptr) << where;
            EXPECT_EQ(dir->GetLastError(), PERMISSION_DENIED) << where;
            EXPECT_FALSE(dir->DeleteFile(Utf8(path))) << where;
            EXPECT_EQ(dir->GetLastError(), PERMISSION_DENIED) << where;
            EXPECT_EQ(std::unique_ptr<DIR_LISTING>(dir->ListFiles(Utf8(path), Utf8("*.*"))), nullptr) << where;
            EXPECT_EQ(dir->GetLastError(), PERMISSION_DENIED) << where;
            // Only the target lies outside. The source is a real file and must still be in place
            // at the end.
            EXPECT_FALSE(dir->Rename(Utf8("sibling.txt"), Utf8(path))) << where;
            EXPECT_EQ(std::unique_ptr<ROOTDIR>(dir->OpenSubDirectory(Wide(path))), nullptr) << where;
        }
        // This does not leave the base but resolves to the base itself, which a directory refuses
        // to delete.
        EXPECT_FALSE(dir->DeleteDirectory(Utf8("a/.."), false)) << kind;
        EXPECT_EQ(dir->GetLastError(), PERMISSION_DENIED) << kind;
        EXPECT_FALSE(dir->DeleteDirectory(Utf8("a/../.."), true)) << kind;
        EXPECT_FALSE(dir->CreateDirectory(Utf8("../made"))) << kind;
    }
    // Compared after all kinds and paths have run, so a single operation that slipped through
    // would show up here.
    EXPECT_EQ(device_.Read("/outside.txt"), "secret");
    EXPECT_EQ(device_.Read("/base/sibling.txt"), "sibling");
    EXPECT_EQ(device_.Read("/base/a/keep.txt"), "keep");
    EXPECT_FALSE(device_.Exists("/made"));

    // A leading separator is relative to the base.
    WRITABLE_OS_ROOTDIR dir(W(u"/base"), false, false);
    std::unique_ptr<FILE_STREAM> stream(dir.Open(Utf8("/a/keep.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs_test::ReadAllText(*stream), "keep");
}

TEST_F(OsRootdirTest, SubDirectoriesKeepTheirKindAndBase) {
    device_.Write("/base/sub/x.txt", "x");
    OS_ROOTDIR dir(W(u"/base"), false);
    std::unique_ptr<ROOTDIR> sub(dir.OpenSubDirectory(W(u"sub")));
    ASSERT_NE(sub, nullptr);
    // The subdirectory of a read-only directory is read-only too.
    EXPECT_FALSE(sub->CanWrite(Utf8("x.txt"), 2, 2));
    std::unique_ptr<FILE_STREAM> stream(sub->Open(Utf8("x.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    // This names the very file opened above, but it passes through the parent. The base of the new
    // directory is /base/sub, so a path that steps out and back in is refused.
    EXPECT_EQ(std::unique_ptr<FILE_STREAM>(sub->Open(Utf8("../sub/x.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION)),
              nullptr);

    std::unique_ptr<FILE_INFO> wide(dir.GetFileInfoWide(W(u"sub\\x.txt")));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->size, 1);
}

}  // namespace

}  // namespace os_rootdir_test
