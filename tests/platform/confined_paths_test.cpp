/*
 * Checks that changes made through platform file calls cannot follow a symbolic link out of the
 * device root or the writable folder, while links in the path's last place can still be replaced,
 * moved or removed themselves. The fixture builds a small tree on the host and points the
 * process-wide root and writable folder at it; each test then acts through system paths and
 * inspects the result through host paths. Because those settings are shared by the whole process,
 * TearDown has to undo them. The suite runs twice, with component walks forced and not forced, and
 * both runs must behave alike.
 */
#include "platform/confined_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/device_root.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/replace_rename.h"
#include "platform/writable_folder.h"
#include "tests/support/test_support.h"

namespace confined_paths_test {

using testing_support::ReadFile;
using testing_support::WriteFile;

// Uses lstat because stat would follow the link and describe its target, so a link could not be
// told from a plain file. A missing path also gives false.
bool IsLink(const std::string& hostPath) {
    struct stat info;
    return lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Counts a link as existing even if its target is gone, since lstat looks at the name itself.
bool Exists(const std::string& hostPath) {
    struct stat info;
    return lstat(hostPath.c_str(), &info) == 0;
}

// A device root and a writable folder holding links to a folder outside
// both: "outside" with the file "victim" and the folder "dir" (holding
// "keep" and the empty "empty"). In the root: "file_temp" links to the
// victim, "linked" to the folder, "sub/a" is a plain file. In the writable
// folder "userdata" links to the folder.
class ConfinedPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Set before any platform file call, so that the whole test runs in the mode its parameter
        // names.
        platform::ForceComponentWalks(GetParam());
        WriteFile(dir_.file("outside/victim"), "old");
        WriteFile(dir_.file("outside/dir/keep"), "kept");
        // mkdir creates only the last folder of a path, so this relies on outside/dir being there
        // from the file written just above.
        ASSERT_EQ(mkdir(dir_.file("outside/dir/empty").c_str(), 0700), 0);
        WriteFile(dir_.file("root/sub/a"), "new");
        // The first argument is the target and the second the link. The root folder must already
        // exist, which is why sub/a is written earlier.
        ASSERT_EQ(symlink(dir_.file("outside/victim").c_str(), dir_.file("root/file_temp").c_str()), 0);
        ASSERT_EQ(symlink(dir_.file("outside/dir").c_str(), dir_.file("root/linked").c_str()), 0);
        ASSERT_EQ(mkdir(dir_.file("state").c_str(), 0700), 0);
        ASSERT_EQ(symlink(dir_.file("outside/dir").c_str(), dir_.file("state/userdata").c_str()), 0);
        // The previous folder is read before it is replaced, so that TearDown can put it back for
        // later tests.
        writable_ = platform::GetWritableFolder();
        ASSERT_TRUE(platform::SetWritableFolder(dir_.file("state")));
        platform::SetDeviceRoot(dir_.file("root"));
        // Taken once the file has its final content, so any later difference comes from the call
        // under test.
        keptTime_ = WriteTime(dir_.file("outside/dir/keep"));
    }
    void TearDown() override {
        platform::SetDeviceRoot("");
        platform::SetWritableFolder(writable_);
        platform::ForceComponentWalks(false);
    }

    // Modification time in whole seconds, or -1 if the file cannot be examined. A deleted file
    // therefore also differs from a recorded time.
    static long long WriteTime(const std::string& hostPath) {
        struct stat info;
        return lstat(hostPath.c_str(), &info) == 0 ? static_cast<long long>(info.st_mtim.tv_sec) : -1;
    }

    // Nothing outside changed.
    void ExpectOutsideUnchanged() const {
        EXPECT_EQ(ReadFile(dir_.file("outside/victim")), "old");
        EXPECT_EQ(ReadFile(dir_.file("outside/dir/keep")), "kept");
        EXPECT_EQ(WriteTime(dir_.file("outside/dir/keep")), keptTime_);
        EXPECT_TRUE(Exists(dir_.file("outside/dir/empty")));
        // These are the names the refused calls would leave in outside/dir if a link were
        // followed; for example, creating linked/new.bin would make new.bin there.
        for (const char* made : {"new.bin", "x", "a", "copy", "OVU_VERSION.sav"}) {
            EXPECT_FALSE(Exists(dir_.file("outside/dir/") + made)) << made;
        }
    }

    testing_support::TempDir dir_;
    std::string writable_;
    long long keptTime_ = 0;
};

TEST_P(ConfinedPaths, WritesThroughALinkAreRefusedAndChangeNothingOutside) {
    // Far from the time the fixture just gave the file, so a change that got through would show
    // even in whole seconds. The ull operand comes first to keep the product, 94608000000000000,
    // in 64-bit arithmetic.
    const uint64_t early = 10000000ull * 3600 * 24 * 365 * 300;  // a file time in 1901
    // The state folder lies beside the root, so this path climbs out first: it reads
    // /../state/userdata.
    const std::string userdata = platform::SystemPathOfHostFolder(dir_.file("state/userdata"));
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    auto opened = [](const std::string& path, int kind) {
        const int fd = platform::OpenFile(path, kind, 2);
        // Runs for a failed open too. The loop below reads errno after this, so closing a negative
        // descriptor must not overwrite the reason for the refusal.
        platform::CloseFile(fd);
        return fd >= 0;
    };
    auto streamed = [](const std::string& hostPath, bool append) {
        std::FILE* stream = platform::OpenConfinedStream(hostPath, append);
        // fclose must not be given a null stream, and null is the expected result here.
        if (stream != nullptr) std::fclose(stream);
        return stream != nullptr;
    };
    // Each case puts a link in a different position or operation: as the last part of a path, as a
    // folder on the way, as source or as destination. The case going through linked/.. matters
    // because on disk that is the folder "outside", while read as text it is the root.
    const Case cases[] = {
        {"create over a file link", [&] { return opened("file_temp", 2); }},
        {"open a file link to write", [&] { return opened("/file_temp", 0); }},
        {"create in a linked folder", [&] { return opened("\\linked\\new.bin", 2); }},
        {"create in a linked folder, case differing", [&] { return opened("LINKED/new.bin", 4); }},
        {"create through a linked folder and back", [&] { return opened("linked/../sub/new.bin", 2); }},
        {"create in the writable folder's linked folder", [&] { return opened(userdata + "/OVU_VERSION.sav", 2); }},
        {"a folder in a linked folder", [] { return platform::CreateFolder("linked/x"); }},
        {"remove in a linked folder", [] { return platform::RemoveFile("linked/keep"); }},
        {"remove a folder in a linked folder", [] { return platform::RemoveFolder("linked/empty"); }},
        {"move into a linked folder", [] { return platform::MoveFile("sub/a", "linked/a"); }},
        {"move out of a linked folder", [] { return platform::MoveFile("linked/keep", "sub/keep"); }},
        {"replace in a linked folder", [] { return platform::RenameReplacing("sub/a", "linked/keep"); }},
        {"copy into a linked folder", [] { return platform::CopyFile("sub/a", "linked/copy"); }},
        {"times in a linked folder", [&] { return platform::SetFileTimes("linked/keep", &early, &early); }},
        {"append to a file link", [&] { return streamed(dir_.file("root/file_temp"), true); }},
        {"a stream in a linked folder", [&] { return streamed(dir_.file("root/linked/keep"), false); }},
        {"a stream in the writable folder's linked folder", [&] { return streamed(dir_.file("state/userdata/x"), true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a refusal left by the previous one cannot satisfy the check
        // below.
        errno = 0;
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(platform::IsLinkRefusal(errno)) << errno;
        ExpectOutsideUnchanged();
    }
    // sub/a was the source of the refused move, replace and copy, so it must still be in place
    // with its content.
    EXPECT_EQ(ReadFile(dir_.file("root/sub/a")), "new");
    // Creating over the link must not have swapped it for a plain file either.
    EXPECT_TRUE(IsLink(dir_.file("root/file_temp")));
}

// Streams append or start the file afresh; a relative name is taken from
// the current folder.
TEST_P(ConfinedPaths, StreamsAppendOrEmptyTheirFile) {
    // A failed ASSERT leaves only this lambda, not the test, but it does keep a null stream from
    // reaching fputs. Closing flushes the text before the test reads the file back.
    auto write = [](std::FILE* stream, const char* text) {
        ASSERT_NE(stream, nullptr);
        std::fputs(text, stream);
        std::fclose(stream);
    };
    write(platform::OpenConfinedStream(dir_.file("root/sub/a"), true), "+more");
    EXPECT_EQ(ReadFile(dir_.file("root/sub/a")), "new+more");
    write(platform::OpenConfinedStream(dir_.file("root/sub/a"), false), "afresh");
    EXPECT_EQ(ReadFile(dir_.file("root/sub/a")), "afresh");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The current folder belongs to the whole process, so it is restored before the result is
    // checked.
    ASSERT_EQ(chdir(dir_.file("state").c_str()), 0);
    write(platform::OpenConfinedStream("log.txt", true), "here");
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(ReadFile(dir_.file("state/log.txt")), "here");
}

TEST_P(ConfinedPaths, ALinkNamedByThePathIsActedOnItself) {
    // Replaced: the link goes, the file it named stays.
    ASSERT_TRUE(platform::RenameReplacing("sub/a", "file_temp"));
    EXPECT_FALSE(IsLink(dir_.file("root/file_temp")));
    // The content is that of sub/a, which shows the rename took the link's place instead of
    // writing into the victim.
    EXPECT_EQ(ReadFile(dir_.file("root/file_temp")), "new");
    // Moved and removed: the link itself.
    ASSERT_TRUE(platform::MoveFile("linked", "moved"));
    EXPECT_TRUE(IsLink(dir_.file("root/moved")));
    ASSERT_TRUE(platform::RemoveFile("moved"));
    // Exists does not follow links, so this proves that the link itself is gone.
    EXPECT_FALSE(Exists(dir_.file("root/moved")));
    ExpectOutsideUnchanged();
}

TEST_P(ConfinedPaths, PlainFoldersAndDotsBelowTheRootStillWork) {
    ASSERT_TRUE(platform::CreateFolder("sub/deeper"));
    // With the dots resolved this is sub/deeper/f.bin, the name checked on the host below.
    const int fd = platform::OpenFile("sub/deeper/../deeper/./f.bin", 2, 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::WriteFile(fd, "abc", 3), 3);
    platform::CloseFile(fd);
    EXPECT_EQ(ReadFile(dir_.file("root/sub/deeper/f.bin")), "abc");
    ASSERT_TRUE(platform::RenameReplacing("sub/deeper/f.bin", "sub/a"));
    EXPECT_EQ(ReadFile(dir_.file("root/sub/a")), "abc");
    // A file of the writable folder, reached from the device root.
    const std::string state = platform::SystemPathOfHostFolder(dir_.file("state"));
    const int saved = platform::OpenFile(state + "/saved.bin", 2, 2);
    ASSERT_GE(saved, 0);
    platform::CloseFile(saved);
    EXPECT_TRUE(Exists(dir_.file("state/saved.bin")));
    // Reading is not confined: a link on the device may still be read.
    const int read = platform::OpenFile("file_temp", 0, 1);
    // The same link is refused for writing in the first test; only reading may pass through it.
    EXPECT_GE(read, 0);
    platform::CloseFile(read);
}

// A device root removed and made again under the same name is the new
// folder, not the kept handle of the old one.
TEST_P(ConfinedPaths, ARootMadeAgainIsTheNewFolder) {
    // Makes the platform use the old root once, so that any handle it keeps refers to the folder
    // about to be deleted.
    const int first = platform::OpenFile("one.bin", 2, 2);
    ASSERT_GE(first, 0);
    platform::CloseFile(first);
    std::filesystem::remove_all(dir_.file("root"));
    ASSERT_EQ(mkdir(dir_.file("root").c_str(), 0700), 0);
    // Through a stale handle this would act on the deleted folder, and fresh would not appear
    // under the new one.
    ASSERT_TRUE(platform::CreateFolder("fresh"));
    const int second = platform::OpenFile("fresh/two.bin", 2, 2);
    ASSERT_GE(second, 0);
    platform::CloseFile(second);
    EXPECT_TRUE(Exists(dir_.file("root/fresh/two.bin")));
}

INSTANTIATE_TEST_SUITE_P(OpenatOrWalks, ConfinedPaths, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The parameter is what SetUp passes to ForceComponentWalks, so the
                             // suffix in the test name tells which mode failed.
                             return info.param ? "ComponentWalks" : "Openat2";
                         });

}  // namespace confined_paths_test
