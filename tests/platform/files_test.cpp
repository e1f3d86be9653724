/*
 * Runs the file layer on a temporary folder set as the device root, while the tests also write and
 * read the host files directly, behind the layer's back. Many cases run twice, once from the disk
 * and once with a FOLDER_LISTING_SCOPE open, and must give the same answers. Fault hooks count
 * lookups or make a chosen operation fail. The root, the hook and the retry clock are installed
 * through global calls, so a test that sets one has to put it back before its own object goes
 * away.
 */
#include "platform/files.h"

#include "platform/device_root.h"
#include "platform/file_fault_hook.h"
#include "platform/file_mapping.h"
#include "platform/folder_listings.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/replace_rename.h"
#include "platform/wait.h"
#include "platform/retry_clock.h"
#include "platform/virtual_memory.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// SetUp makes the test's own temporary folder the device root. TearDown runs before dir_ is
// destroyed, so the root is changed while the folder's owner still exists.
class DeviceFiles : public ::testing::Test {
protected:
    void SetUp() override { platform::SetDeviceRoot(dir_.path()); }
    void TearDown() override { platform::SetDeviceRoot(""); }

    testing_support::TempDir dir_;
};

// Each component is looked up in the folder found so far, the exact name first and then a case
// variant. From the first missing component on, the spelling asked for is kept: maps/missing/X
// becomes Maps/missing/X, with only the existing folder corrected.
TEST_F(DeviceFiles, PathsResolveComponentByComponentIgnoringCase) {
    testing_support::WriteFile(dir_.file("Maps/Europe/DE.bin"), "x");
    testing_support::WriteFile(dir_.file("maps2/a"), "y");
    struct CASE {
        const char* path;
        std::string host;
    } cases[] = {
        {"\\maps\\europe\\de.BIN", dir_.file("Maps/Europe/DE.bin")},
        {"/MAPS/Europe/new.bin", dir_.file("Maps/Europe/new.bin")},  // a file to be made keeps its name
        {"maps/missing/X", dir_.file("Maps/missing/X")},
        {"maps/EUROPE/sub/new.bin", dir_.file("Maps/Europe/sub/new.bin")},
        {"Maps/Europe/De.bin", dir_.file("Maps/Europe/DE.bin")},  // the exact folders, a case variant last
        {"Maps/Europe/sub/new.bin", dir_.file("Maps/Europe/sub/new.bin")},
        {"Maps2\\A", dir_.file("maps2/a")},
        {"\\", dir_.path()},
    };
    // Alike from the disk and from the listings kept while a scope is open.
    for (const bool kept : {false, true}) {
        std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope;
        // Held by pointer so that one loop body serves both rounds; the scope, if made, closes at
        // the end of its round.
        if (kept) scope.reset(new platform::FOLDER_LISTING_SCOPE);
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (kept ? " kept" : ""));
            EXPECT_EQ(platform::ResolveSystemPath(c.path), c.host);
        }
    }
}

// Counts the looks at entries that found nothing.
class MISSING_LOOKS : public platform::FILE_FAULT_HOOK {
public:
    // Installs itself and remembers the hook it replaces, which the destructor puts back. Nested
    // hooks must therefore be destroyed in the reverse order, as local variables are.
    MISSING_LOOKS() { previous_ = platform::SetFileFaultHook(this); }
    ~MISSING_LOOKS() override { platform::SetFileFaultHook(previous_); }
    // Returning false lets the operation go ahead, so this hook only watches.
    bool Fail(platform::FILE_OPERATION) override { return false; }
    void LookedUp(const std::string&, bool found) override { missing += found ? 0 : 1; }
    int missing = 0;

private:
    platform::FILE_FAULT_HOOK* previous_;
};

// While listings are kept, names in and below folders that are not there
// are answered from the listings, and what the program makes there is
// found again.
TEST_F(DeviceFiles, KeptListingsAnswerForNamesBelowMissingFolders) {
    fs::create_directories(dir_.file("dev/old"));
    testing_support::WriteFile(dir_.file("dev/old/kept.bin"), "x");
    platform::FOLDER_LISTING_SCOPE scope;
    MISSING_LOOKS looks;
    platform::FIND_DATA data;
    // Each round asks for absent names three times, sixty questions in all. None of them may lead
    // to a look at the disk that finds nothing, which is what the count of 0 below proves.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i);
        EXPECT_EQ(platform::ResolveSystemPath("dev/new/deeper/" + name), dir_.file("dev/new/deeper/" + name));
        EXPECT_FALSE(platform::GetFileAttributes("dev/new/deeper/" + name, &data));
        EXPECT_FALSE(platform::GetFileAttributes("dev/old/" + name, &data));
    }
    EXPECT_TRUE(platform::GetFileAttributes("dev/old/kept.bin", &data));
    EXPECT_EQ(looks.missing, 0);

    // These folders were answered as missing a moment ago, so making them has to correct what is
    // kept. Afterwards f1 is found and f2 is still absent, again without a fruitless look at the
    // disk.
    ASSERT_TRUE(platform::CreateFolder("dev/new"));
    ASSERT_TRUE(platform::CreateFolder("dev/new/deeper"));
    const int fd = platform::OpenFile("dev/new/deeper/f1", 2, 2);
    ASSERT_GE(fd, 0);
    platform::CloseFile(fd);
    EXPECT_TRUE(platform::GetFileAttributes("dev/new/deeper/f1", &data));
    EXPECT_FALSE(platform::GetFileAttributes("dev/new/deeper/f2", &data));
    EXPECT_EQ(looks.missing, 0);
}

// Counts the looks at entries that found one.
class FOUND_LOOKS : public platform::FILE_FAULT_HOOK {
public:
    FOUND_LOOKS() { previous_ = platform::SetFileFaultHook(this); }
    ~FOUND_LOOKS() override { platform::SetFileFaultHook(previous_); }
    bool Fail(platform::FILE_OPERATION) override { return false; }
    // The parameter hides the member of the same name, hence this->found.
    void LookedUp(const std::string&, bool found) override { this->found += found ? 1 : 0; }
    int found = 0;

private:
    platform::FILE_FAULT_HOOK* previous_;
};

// The size a find in the folder reports for the name; -1 when not found.
int64_t FoundSize(const std::string& folder, const std::string& name) {
    std::vector<platform::FIND_DATA> entries;
    // A folder that cannot be listed also gives -1. With a scope open the call has a side effect
    // that the tests below use: it makes the layer keep the folder's entries and their sizes.
    if (!platform::FindFiles(folder, "*", &entries, platform::FIND_NON_FOLDERS)) return -1;
    for (const platform::FIND_DATA& entry : entries) {
        if (entry.name == name) return int64_t(entry.size);
    }
    return -1;
}

// While a scope is open walks read each folder once and describe each
// entry once; whatever the program changes through this layer is seen at
// once, what another process changes once the scope is closed.
TEST_F(DeviceFiles, KeptWalksDescribeEachEntryOnceAndSeeTheProgramsChanges) {
    testing_support::WriteFile(dir_.file("walk/a.bin"), "abc");
    testing_support::WriteFile(dir_.file("walk/b.bin"), "bb");
    fs::create_directories(dir_.file("walk/sub"));
    // Lists the folder between the open and the write, so that the size from before the write is
    // kept once more. If only the open refreshed the entry, the size found afterwards would be the
    // old one.
    auto write = [](const char* path, int kind, const std::string& bytes) {
        const int fd = platform::OpenFile(path, kind, 2);
        // A failed assertion returns from the lambda only, so the caller goes on and its own size
        // check runs as well.
        ASSERT_GE(fd, 0);
        FoundSize("walk", "a.bin");  // kept again between the open and the write
        EXPECT_EQ(platform::WriteFile(fd, bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
        platform::CloseFile(fd);
    };
    // The cases run in order and build on each other: c.bin is made by the second and renamed to
    // d.bin by the fourth, and the a.bin that the last one cuts to 2 bytes holds the 8 bytes
    // written by the first.
    struct CASE {
        const char* name;
        std::function<void()> change;
        const char* file;
        int64_t size;  // -1: not found
    } cases[] = {
        {"a file written", [&] { write("walk/a.bin", 4, "abcdefgh"); }, "a.bin", 8},
        {"a file made", [&] { write("walk/c.bin", 2, "c"); }, "c.bin", 1},
        {"a file removed", [] { ASSERT_TRUE(platform::RemoveFile("walk/b.bin")); }, "b.bin", -1},
        {"a file renamed", [] { ASSERT_TRUE(platform::MoveFile("walk/c.bin", "walk/d.bin")); }, "d.bin", 1},
        {"a file cut",
         [] {
             const int fd = platform::OpenFile("walk/a.bin", 4, 3);
             ASSERT_GE(fd, 0);
             // The cut happens at the file position, so seeking to 2 first is what makes the new
             // size 2. The listing is kept again in between, so the cut itself has to refresh the
             // entry.
             EXPECT_EQ(platform::SeekFile(fd, 2, 0), 2);
             FoundSize("walk", "a.bin");
             EXPECT_TRUE(platform::TruncateFileHere(fd));
             platform::CloseFile(fd);
         },
         "a.bin", 2},
    };
    platform::FOLDER_LISTING_SCOPE scope;
    {
        // The counter lives in its own block, so its hook is gone before the changes below are
        // made.
        FOUND_LOOKS looks;
        std::vector<platform::FIND_DATA> entries;
        ASSERT_TRUE(platform::FindFileKinds("walk", &entries));
        ASSERT_TRUE(platform::FindFiles("walk", "*", &entries, platform::FIND_NON_FOLDERS));
        EXPECT_EQ(entries.size(), 2u);
        ASSERT_TRUE(platform::FindFiles("walk", "*.*", &entries, platform::FIND_FOLDERS));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].directory);
        ASSERT_TRUE(platform::FindFiles("walk", "*", &entries));
        EXPECT_EQ(entries.size(), 3u);
        platform::FIND_DATA data;
        ASSERT_TRUE(platform::GetFileAttributes("walk/a.bin", &data));
        EXPECT_EQ(data.size, 3u);
        // Five calls asked about a.bin, b.bin and sub in different ways. A count of 3 shows that
        // the later calls were answered from the descriptions already kept.
        EXPECT_EQ(looks.found, 3) << "each entry described once";
    }
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        FoundSize("walk", c.file);  // the folder is kept before the change
        c.change();
        EXPECT_EQ(FoundSize("walk", c.file), c.size);
        platform::FIND_DATA data;
        // A direct question about the name must agree with the listing, both for files that are
        // there and for those removed.
        EXPECT_EQ(platform::GetFileAttributes(std::string("walk/") + c.file, &data), c.size != -1);
        if (c.size != -1) {
            EXPECT_EQ(int64_t(data.size), c.size);
        }
    }
    platform::FIND_DATA data;
    ASSERT_TRUE(platform::GetFileAttributes("walk/a.bin", &data));
    // An hour is 3600 seconds of ten million units each, 36000000000 in all. Moving the time back
    // by that much makes it differ clearly from the time of the last write, so a stale kept
    // description would show.
    const uint64_t written = data.lastWriteTime - 36000000000ull;  // an hour earlier
    ASSERT_TRUE(platform::SetFileTimes("walk/a.bin", nullptr, &written));
    ASSERT_TRUE(platform::GetFileAttributes("walk/a.bin", &data));
    EXPECT_EQ(data.lastWriteTime, written) << "times set";
}

TEST_F(DeviceFiles, KeptWalksEndWithTheirScope) {
    testing_support::WriteFile(dir_.file("walk/a.bin"), "abc");
    {
        platform::FOLDER_LISTING_SCOPE scope;
        EXPECT_EQ(FoundSize("walk", "a.bin"), 3);
        // The support function writes to the host path without going through the layer, and so
        // stands in for another process.
        testing_support::WriteFile(dir_.file("walk/a.bin"), "abcdef");
        testing_support::WriteFile(dir_.file("walk/e.bin"), "e");
        EXPECT_EQ(FoundSize("walk", "a.bin"), 3) << "another process's change is not seen while the scope lasts";
        EXPECT_EQ(FoundSize("walk", "e.bin"), -1);
    }
    EXPECT_EQ(FoundSize("walk", "a.bin"), 6);
    EXPECT_EQ(FoundSize("walk", "e.bin"), 1);
}

TEST_F(DeviceFiles, TheExactNameWinsOverACaseVariant) {
    // Needs a case-sensitive file system, where both names can exist side by side.
    testing_support::WriteFile(dir_.file("a/File"), "upper");
    testing_support::WriteFile(dir_.file("a/file"), "lower");
    EXPECT_EQ(platform::ResolveSystemPath("a/file"), dir_.file("a/file"));
    EXPECT_EQ(platform::ResolveSystemPath("a/File"), dir_.file("a/File"));
}

// While a scope is open a folder is read once: the program's own changes
// reach the kept listing, and the listing goes with the last scope.
TEST_F(DeviceFiles, KeptFolderListingsFollowTheProgramsOwnChanges) {
    testing_support::WriteFile(dir_.file("Maps/Old.bin"), "x");
    fs::create_directories(dir_.file("Maps/Sub"));
    {
        platform::FOLDER_LISTING_SCOPE scope;
        // This lookup reads Maps into the kept listing; the next one does the same for Sub. The
        // changes that follow are judged against these two listings.
        EXPECT_EQ(platform::ResolveSystemPath("maps/old.BIN"), dir_.file("Maps/Old.bin"));
        EXPECT_EQ(platform::ResolveSystemPath("maps/sub/a.bin"), dir_.file("Maps/Sub/a.bin"));

        const int fd = platform::OpenFile("maps/New.bin_temp", 2, 2);
        ASSERT_GE(fd, 0);
        platform::CloseFile(fd);
        EXPECT_EQ(platform::ResolveSystemPath("MAPS/NEW.BIN_TEMP"), dir_.file("Maps/New.bin_temp")) << "made";
        ASSERT_TRUE(platform::MoveFile("maps/new.bin_temp", "maps/New.bin"));
        EXPECT_EQ(platform::ResolveSystemPath("maps/NEW.bin"), dir_.file("Maps/New.bin")) << "renamed";
        // A missing name comes back in the spelling asked for. Had the old entry stayed in the
        // listing, the answer would be New.bin_temp.
        EXPECT_EQ(platform::ResolveSystemPath("maps/new.BIN_TEMP"), dir_.file("Maps/new.BIN_TEMP")) << "gone";
        ASSERT_TRUE(platform::RemoveFile("maps/OLD.bin"));
        EXPECT_EQ(platform::ResolveSystemPath("maps/old.bin"), dir_.file("Maps/old.bin")) << "removed";
        ASSERT_TRUE(platform::CreateFolder("maps/Extra"));
        EXPECT_EQ(platform::ResolveSystemPath("maps/EXTRA/x"), dir_.file("Maps/Extra/x")) << "folder made";
        // Asks for a name below a folder that does not exist yet, so that its absence is already
        // known when the other thread makes it. The join ensures that the folder is complete
        // before the next lookup.
        EXPECT_EQ(platform::ResolveSystemPath("maps/later/x"), dir_.file("Maps/later/x"));
        std::thread([] { EXPECT_TRUE(platform::CreateFolder("maps/LATER")); }).join();
        EXPECT_EQ(platform::ResolveSystemPath("maps/later/y"), dir_.file("Maps/LATER/y"))
            << "a folder another thread made after a name below it was looked up";
        // The listing of the old Sub, read above, has no a.bin. If it survived the removal, the
        // file written into the new folder would not be found and the answer would end in a.bin
        // instead of A.bin.
        ASSERT_TRUE(platform::RemoveFolder("maps/sub"));
        ASSERT_TRUE(platform::CreateFolder("maps/SUB"));
        testing_support::WriteFile(dir_.file("Maps/SUB/A.bin"), "y");
        EXPECT_EQ(platform::ResolveSystemPath("maps/sub/a.bin"), dir_.file("Maps/SUB/A.bin"))
            << "a removed folder's listing goes with it";

        // Another process's new file is not seen while the scope lasts.
        testing_support::WriteFile(dir_.file("Maps/Outside.bin"), "z");
        // The lower-case spelling coming back means that the file was not found.
        EXPECT_EQ(platform::ResolveSystemPath("maps/outside.bin"), dir_.file("Maps/outside.bin"));
    }
    EXPECT_EQ(platform::ResolveSystemPath("maps/outside.bin"), dir_.file("Maps/Outside.bin")) << "scope closed";
}

TEST_F(DeviceFiles, RemovalsRemoveWhatIsThereAndAnswerForWhatIsNot) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "listings kept" : "no listings kept");
        // The first round removes files, so the second starts again from a fresh folder.
        fs::remove_all(dir_.file("Maps"));
        testing_support::WriteFile(dir_.file("Maps/Old.bin"), "x");
        testing_support::WriteFile(dir_.file("Maps/Keep.bin"), "k");
        std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope;
        if (kept) scope.reset(new platform::FOLDER_LISTING_SCOPE);

        // Cleared first, so that ENOENT can only come from the call being checked.
        errno = 0;
        EXPECT_FALSE(platform::RemoveFile("maps/missing.bin"));
        EXPECT_EQ(errno, ENOENT);
        EXPECT_TRUE(platform::RemoveFile("maps/OLD.BIN")) << "a case variant";
        EXPECT_FALSE(fs::exists(dir_.file("Maps/Old.bin")));
        const int fd = platform::OpenFile("maps/Made.bin", 2, 2);
        ASSERT_GE(fd, 0);
        platform::CloseFile(fd);
        EXPECT_TRUE(platform::RemoveFile("maps/made.bin")) << "a file made after the folder was read";
        EXPECT_FALSE(fs::exists(dir_.file("Maps/Made.bin")));
        // Shows that a removal by case variant touches nothing but its target.
        EXPECT_TRUE(fs::exists(dir_.file("Maps/Keep.bin")));
    }
}

// A job list's scope finds its folders as they are when it opens, also
// while another scope has kept them since earlier.
TEST_F(DeviceFiles, AScopeThatReadsAfreshSeesWhatChangedSinceTheOthersKeptTheirListings) {
    testing_support::WriteFile(dir_.file("Card/Old.bin"), "x");
    // Stays open to the end of the test, so that its listing is still kept while the two inner
    // scopes come and go.
    platform::FOLDER_LISTING_SCOPE startup;
    EXPECT_EQ(platform::ResolveSystemPath("card/new.bin"), dir_.file("Card/new.bin")) << "missing when kept";
    testing_support::WriteFile(dir_.file("Card/New.bin"), "y");  // another process
    {
        platform::FOLDER_LISTING_SCOPE shared;
        EXPECT_EQ(platform::ResolveSystemPath("card/new.bin"), dir_.file("Card/new.bin")) << "shared: as kept";
    }
    {
        // A scope opened with AFRESH does not take over what the startup scope kept. New.bin,
        // which the shared scope above could not see, is therefore found in its real spelling.
        platform::FOLDER_LISTING_SCOPE jobList(platform::FOLDER_LISTING_SCOPE::AFRESH);
        EXPECT_EQ(platform::ResolveSystemPath("card/new.bin"), dir_.file("Card/New.bin")) << "read afresh";
        bool exists = false;
        // The return value says whether a kept listing can answer for this name at all; the answer
        // itself goes to exists. Both are checked, since an unknown name is not the same as an
        // absent one.
        ASSERT_TRUE(platform::KeptListingKnows(dir_.file("Card/Old.bin"), &exists));
        EXPECT_TRUE(exists);
    }
}

// A folder is read without holding up the other threads' lookups; a file
// the program makes while the read is under way must not go missing from
// what is kept.
TEST_F(DeviceFiles, AFolderReadWhileTheProgramAddsToItKeepsTheAddition) {
    // The many files make one read of the folder last long enough for another thread to add a file
    // in the middle of it.
    for (int i = 0; i < 1500; ++i) testing_support::WriteFile(dir_.file("Maps/Filler" + std::to_string(i)), "");
    // Whether the two threads overlap is a matter of chance, so the attempt is repeated 200 times.
    // Each round opens its own scope, which makes the folder be read again.
    for (int round = 0; round < 200; ++round) {
        platform::FOLDER_LISTING_SCOPE scope;
        const std::string name = "New" + std::to_string(round) + ".bin";
        std::atomic<bool> go{false};
        // Made as the layer makes a file whose path it resolved before.
        std::thread maker([&] {
            while (!go.load()) std::this_thread::yield();
            // The file exists on the disk before it is noted. A read already past that place in
            // the folder misses the file, and then only the note can bring it into the listing.
            const std::string host = dir_.file("Maps/" + name);
            const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            platform::NoteEntryAdded(host);
        });
        // Reads the folder, most often while the other thread makes the file.
        go.store(true);
        (void)platform::FindEntryNoCase(dir_.file("Maps"), "absent");
        // The question makes sense only after the join: before it the file might not have been
        // made or noted yet, and an absent answer would prove nothing.
        maker.join();
        bool exists = false;
        ASSERT_TRUE(platform::KeptListingKnows(dir_.file("Maps/" + name), &exists));
        ASSERT_TRUE(exists) << "round " << round;
    }
}

// A pattern has to cover the whole name, so *.txt does not match a.txt2. A question mark stands
// for exactly one character: a?c matches abc but not ac. The pattern *.* also matches names that
// have no dot.
TEST_F(DeviceFiles, PatternsMatchIgnoringCase) {
    struct CASE {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noextension", true}, {"*", "a.b", true},       {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt2", false},   {"a?c", "abc", true},     {"a?c", "ac", false},
        {"*b*", "abc", true},         {"x*", "abc", false},     {"data.bin", "DATA.bin", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        EXPECT_EQ(platform::MatchFilePattern(c.pattern, c.name), c.match);
    }
}

TEST_F(DeviceFiles, FindsListEntriesWithoutDotFolders) {
    testing_support::WriteFile(dir_.file("f/b.txt"), "bb");
    testing_support::WriteFile(dir_.file("f/.h"), "h");
    fs::create_directories(dir_.file("f/sub"));
    std::vector<platform::FIND_DATA> entries;
    // The entries for the folder itself and its parent must be left out, which leaves three. They
    // are checked by index, so the order of the result matters too: .h, b.txt, sub.
    ASSERT_TRUE(platform::FindFiles("\\F", "*", &entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, ".h");
    EXPECT_TRUE(entries[0].hidden);
    EXPECT_EQ(entries[1].name, "b.txt");
    EXPECT_EQ(entries[1].size, 2u);
    EXPECT_FALSE(entries[1].directory);
    EXPECT_EQ(entries[2].name, "sub");
    EXPECT_TRUE(entries[2].directory);
    // A missing folder is a failure, not an empty list.
    EXPECT_FALSE(platform::FindFiles("\\none", "*", &entries));
}

// The kinds read from a folder's listing are those a full description gives.
TEST_F(DeviceFiles, EntryKindsMatchTheFullDescriptions) {
    testing_support::WriteFile(dir_.file("k/file.bin"), "data");
    testing_support::WriteFile(dir_.file("k/.hidden"), "h");
    fs::create_directories(dir_.file("k/Sub"));
    fs::create_symlink(dir_.file("k/file.bin"), dir_.file("k/to_file"));
    fs::create_directory_symlink(dir_.file("k/Sub"), dir_.file("k/to_folder"));
    // The target does not exist, so following this link fails; the entry must still be listed, and
    // in the same way by both calls.
    fs::create_symlink(dir_.file("k/none"), dir_.file("k/dangling"));
    platform::LAUNCH_RESULT made =
        platform::LaunchProcess("/usr/bin/mkfifo", {"mkfifo", dir_.file("k/pipe")}, std::string());
    ASSERT_EQ(made.status, platform::LAUNCH_STARTED);
    // The pipe is made by another process, which has to finish before the folder is listed;
    // otherwise the count of seven could come out one short.
    platform::WaitForSingleObject(made.process, 10000);
    platform::CloseHandle(made.process);
    std::vector<platform::FIND_DATA> full;
    std::vector<platform::FIND_DATA> kinds;
    ASSERT_TRUE(platform::FindFiles("K", "*", &full));
    ASSERT_TRUE(platform::FindFileKinds("K", &kinds));
    // Two files, one folder, three links and the pipe.
    ASSERT_EQ(full.size(), 7u);
    ASSERT_EQ(kinds.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(full[i].name);
        // Compared by index, so both calls must return the entries in the same order.
        EXPECT_EQ(kinds[i].name, full[i].name);
        EXPECT_EQ(kinds[i].hidden, full[i].hidden);
        EXPECT_EQ(kinds[i].directory, full[i].directory);
        EXPECT_EQ(kinds[i].symbolicLink, full[i].symbolicLink);
        EXPECT_EQ(kinds[i].special, full[i].special);
    }
    EXPECT_FALSE(platform::FindFileKinds("none", &kinds));

    // Listing only folders, or only the rest, leaves out just the other kind.
    for (const platform::FIND_KINDS only : {platform::FIND_FOLDERS, platform::FIND_NON_FOLDERS}) {
        std::vector<platform::FIND_DATA> some;
        ASSERT_TRUE(platform::FindFiles("K", "*", &some, only));
        std::vector<std::string> expected;
        std::vector<std::string> got;
        for (const platform::FIND_DATA& data : full) {
            // True for a folder when folders were asked for and for anything else when the rest
            // was asked for, so one condition builds both expected lists.
            if (data.directory == (only == platform::FIND_FOLDERS)) expected.push_back(data.name);
        }
        for (const platform::FIND_DATA& data : some) {
            if (data.directory == (only == platform::FIND_FOLDERS)) got.push_back(data.name);
        }
        EXPECT_EQ(got, expected);
    }
}

// Folder syncs settle every folder or fail as a whole: a folder that is
// missing or whose sync fails fails the call, with the error kept.
TEST_F(DeviceFiles, FolderSyncsSucceedOnlyForEveryFolder) {
    fs::create_directories(dir_.file("maps/roads"));
    fs::create_directories(dir_.file("voices"));
    struct FAIL_FLUSHES : platform::FILE_FAULT_HOOK {
        bool Fail(platform::FILE_OPERATION operation) override { return operation == platform::FILE_OP_FLUSH; }
    } failFlushes;
    // With nothing to sync the call succeeds.
    EXPECT_TRUE(platform::SyncFolders({}));
    EXPECT_TRUE(platform::SyncFolders({"Maps"}));
    EXPECT_TRUE(platform::SyncFolders({"maps", "MAPS/Roads", "voices"}));
    errno = 0;
    // The missing folder stands between two good ones, so neither the success before it nor the
    // one after it may hide the failure or replace its error.
    EXPECT_FALSE(platform::SyncFolders({"maps", "gone", "voices"}));
    EXPECT_EQ(platform::GetLastFileError(), ENOENT);
    // All the folders exist now, so the failure can only come from the flush itself.
    platform::SetFileFaultHook(&failFlushes);
    EXPECT_FALSE(platform::SyncFolders({"maps", "voices"}));
    // The hook is a local object and has to be taken out before it is destroyed.
    platform::SetFileFaultHook(nullptr);
}

TEST_F(DeviceFiles, TheFaultHookFailsOperationsWithoutTouchingTheFile) {
    struct FAIL_WRITES : platform::FILE_FAULT_HOOK {
        bool Fail(platform::FILE_OPERATION operation) override { return operation == platform::FILE_OP_WRITE; }
    } hook;
    const int fd = platform::OpenFile("w.bin", 2, 3);
    ASSERT_GE(fd, 0);
    platform::SetFileFaultHook(&hook);
    // The failure has to look like a real one: -1 with EIO as the last error, and not a byte
    // written, as the size of 0 confirms.
    EXPECT_EQ(platform::WriteFile(fd, "abc", 3), -1);
    EXPECT_EQ(platform::GetLastFileError(), EIO);
    EXPECT_EQ(platform::GetFileSize(fd), 0);
    // Replacing a hook returns the one that was installed. After that the same write on the same
    // descriptor succeeds, so the injected failure left nothing behind.
    EXPECT_EQ(platform::SetFileFaultHook(nullptr), &hook);
    EXPECT_EQ(platform::WriteFile(fd, "abc", 3), 3);
    platform::CloseFile(fd);
    EXPECT_EQ(testing_support::ReadFile(dir_.file("w.bin")), "abc");
}

// The size query right after a read-only open answers what the open
// found; any file call between, or an earlier query, makes it look again,
// and the fault hook is asked all the same.
TEST_F(DeviceFiles, TheSizeAfterAnOpenIsNeverStale) {
    struct FAIL_SIZES : platform::FILE_FAULT_HOOK {
        bool Fail(platform::FILE_OPERATION operation) override { return operation == platform::FILE_OP_SIZE; }
    } failSizes;
    const std::string host = dir_.file("s.bin");
    // The file grows from 3 to 5 bytes behind the layer's back after the open. An expected 3 means
    // the size noted by the open is used; an expected 5 means the call in between made the layer
    // ask again.
    struct CASE {
        const char* name;
        std::function<void(int fd)> between;  // after the open, before the file grows
        int64_t expected;                     // the size asked after it grew
    } cases[] = {
        {"at once", [](int) {}, 3},
        {"after a read", [](int fd) { char b[1]; (void)platform::ReadFile(fd, b, 1); }, 5},
        {"after a seek", [](int fd) { (void)platform::SeekFile(fd, 0, 0); }, 5},
        {"asked twice", [](int fd) { (void)platform::GetFileSize(fd); }, 5},
        {"after another open", [](int) { platform::CloseFile(platform::OpenFile("s.bin", 3, 1)); }, 5},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile(host, "abc");
        const int fd = platform::OpenFile("s.bin", 3, 1);
        ASSERT_GE(fd, 0);
        c.between(fd);
        testing_support::WriteFile(host, "abcde");  // grows in place
        EXPECT_EQ(platform::GetFileSize(fd), c.expected);
        // The first query uses up the noted size, so a second one sees the grown file in the first
        // case as well.
        EXPECT_EQ(platform::GetFileSize(fd), 5);
        platform::CloseFile(fd);
    }
    const int fd = platform::OpenFile("s.bin", 3, 1);
    ASSERT_GE(fd, 0);
    // The size noted by the open is still unused here. The query must fail nevertheless, which
    // shows that the hook is asked before the noted size is handed out.
    platform::SetFileFaultHook(&failSizes);
    EXPECT_EQ(platform::GetFileSize(fd), -1);
    EXPECT_EQ(platform::SetFileFaultHook(nullptr), &failSizes);
    // The file still holds the five bytes written by the last case above.
    EXPECT_EQ(platform::GetFileSize(fd), 5);
    platform::CloseFile(fd);
}

// While a scope is open, a name missing from its folder's kept listing is
// settled by that listing alone: a case variant there is described, and
// the program's own new files are seen.
TEST_F(DeviceFiles, KeptListingsSettleNamesMissingFromTheirFolder) {
    testing_support::WriteFile(dir_.file("Cards/Data.bin"), "12345");
    platform::FOLDER_LISTING_SCOPE scope;
    // The path Cards/x/../Data.bin is missing although Data.bin exists: the file system has to
    // pass through x, which is not there. Removing x/.. from the text beforehand would wrongly
    // find the file.
    struct CASE {
        const char* path;
        int64_t size;  // -1: missing
    } cases[] = {
        {"Cards/Data.bin", 5}, {"Cards/DATA.BIN", 5}, {"CARDS/data.bin", 5},
        {"Cards/none.bin", -1}, {"cards/NONE.bin", -1}, {"Nowhere/x.bin", -1},
        // Dot components are left to the file system.
        {"Cards/./Data.bin", 5}, {"Cards/../Cards/Data.bin", 5}, {"Cards/x/../Data.bin", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        platform::FIND_DATA data;
        const bool found = platform::GetFileAttributes(c.path, &data);
        EXPECT_EQ(found, c.size >= 0);
        if (found) {
            // The name reported is the one on the disk, however the path was spelled.
            EXPECT_EQ(data.name, "Data.bin");
            EXPECT_EQ(static_cast<int64_t>(data.size), c.size);
        } else {
            EXPECT_EQ(platform::GetLastFileError(), ENOENT);
        }
    }
    // Made and written while the scope is open, so the kept listing has to learn both the name and
    // the final size of 2.
    const int fd = platform::OpenFile("Cards/New.bin", 2, 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::WriteFile(fd, "ab", 2), 2);
    platform::CloseFile(fd);
    platform::FIND_DATA data;
    ASSERT_TRUE(platform::GetFileAttributes("Cards/NEW.BIN", &data));
    EXPECT_EQ(data.name, "New.bin");
    EXPECT_EQ(data.size, 2u);
}

// A named pipe with no writer would make a plain open wait for ever.
TEST_F(DeviceFiles, OnlyRegularFilesOpenAndAPipeNeverMakesTheOpenWait) {
    testing_support::WriteFile(dir_.file("media/file.bin"), "data");
    platform::LAUNCH_RESULT made =
        platform::LaunchProcess("/usr/bin/mkfifo", {"mkfifo", dir_.file("media/pipe")}, std::string());
    ASSERT_EQ(made.status, platform::LAUNCH_STARTED);
    // The pipe must exist before the cases run, so the test waits for the process that makes it.
    platform::WaitForSingleObject(made.process, 10000);
    platform::CloseHandle(made.process);
    // POSIX lets a non-blocking read-only open of a pipe succeed, so the ENXIO expected for access
    // 1 has to come from the layer's own check of what it found. A folder is refused with an error
    // of its own, EISDIR.
    struct CASE {
        const char* path;
        int kind;
        uint32_t access;
        int error;  // 0: opens
    } cases[] = {
        {"media/file.bin", 3, 1, 0},
        {"media/pipe", 3, 1, ENXIO},
        {"media/pipe", 3, 2, ENXIO},
        {"media/pipe", 2, 3, ENXIO},
        {"media", 3, 1, EISDIR},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.path);
        const int fd = platform::OpenFile(c.path, c.kind, c.access);
        if (c.error == 0) {
            ASSERT_GE(fd, 0);
            char bytes[8] = {};
            EXPECT_EQ(platform::ReadFile(fd, bytes, sizeof bytes), 4);
            platform::CloseFile(fd);
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(platform::GetLastFileError(), c.error);
        }
    }
    // A pipe that cannot be opened can still be described, and is marked as special there.
    platform::FIND_DATA data;
    ASSERT_TRUE(platform::GetFileAttributes("media/pipe", &data));
    EXPECT_TRUE(data.special);
    ASSERT_TRUE(platform::GetFileAttributes("media/file.bin", &data));
    EXPECT_FALSE(data.special);
}

// A file to be made opens blocking whether its name was missing, exists,
// or appeared after the kept listing was read; a pipe that appeared so is
// still refused at once.
TEST_F(DeviceFiles, FilesToBeMadeOpenBlockingWhateverTheListingSaid) {
    testing_support::WriteFile(dir_.file("dev/old.bin"), "old");
    // Kind 2 starts from an empty file, so writing "new" over "later" leaves "new". Kind 4 keeps
    // the content, and the three bytes replace only the beginning: "later" becomes "newer".
    struct CASE {
        const char* path;
        int kind;
        const char* before;   // written after the listing; null: none
        bool pipe;            // a pipe is made there after the listing
        const char* after;    // the content after writing "new"; null: refused
    } cases[] = {
        {"dev/made.bin", 2, nullptr, false, "new"},
        {"dev/old.bin", 2, nullptr, false, "new"},
        {"dev/late.bin", 2, "later", false, "new"},
        {"dev/late4.bin", 4, "later", false, "newer"},
        {"dev/pipe", 2, nullptr, true, nullptr},
        {"dev/pipe4", 4, nullptr, true, nullptr},
    };
    for (const bool kept : {false, true}) {
        std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope;
        if (kept) scope.reset(new platform::FOLDER_LISTING_SCOPE);
        // The listing is read before the late entries are made.
        EXPECT_EQ(platform::ResolveSystemPath("dev/none"), dir_.file("dev/none"));
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (kept ? " kept" : ""));
            const std::string host = dir_.file(c.path);
            // Written directly to the host, so a listing that is already kept does not know of it
            // and the open meets a file it took for missing.
            if (c.before) testing_support::WriteFile(host, c.before);
            if (c.pipe) {
                ASSERT_EQ(mkfifo(host.c_str(), 0600), 0);
            }
            const int fd = platform::OpenFile(c.path, c.kind, 3);
            if (c.after == nullptr) {
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(platform::GetLastFileError(), ENXIO);
            } else {
                ASSERT_GE(fd, 0);
                // If the open used O_NONBLOCK to get past a pipe, the flag must not remain on the
                // descriptor that the caller gets.
                EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "writes block as usual";
                EXPECT_EQ(platform::WriteFile(fd, "new", 3), 3);
                platform::CloseFile(fd);
                EXPECT_EQ(testing_support::ReadFile(host), c.after);
            }
            // Each case leaves its place empty, so the second round starts from the same state;
            // old.bin, which has to exist beforehand, is written again after the loop.
            fs::remove(host);
        }
        testing_support::WriteFile(dir_.file("dev/old.bin"), "old");
    }
}

// A file is opened and described by its exact name or, when that is
// missing, by a case variant; a name with neither fails with ENOENT.
TEST_F(DeviceFiles, FilesOpenAndAreDescribedByExactNameOrCaseVariant) {
    testing_support::WriteFile(dir_.file("Media/File.bin"), "data");
    // Differs from the first file only in case and has other content, so the bytes read tell which
    // of the two was opened.
    testing_support::WriteFile(dir_.file("Media/file.BIN"), "other");
    // For MEDIA/File.bin the folder is found by its case variant and the file by its exact name,
    // hence "data" and not "other". The path through media/sub/.. stays missing because sub does
    // not exist.
    struct CASE {
        const char* path;
        const char* content;  // null: missing
    } cases[] = {
        {"Media/File.bin", "data"},
        {"Media/file.BIN", "other"},
        {"MEDIA/File.bin", "data"},
        {"media/sub/../File.bin", nullptr},
        {"Media/none.bin", nullptr},
        {"none/File.bin", nullptr},
    };
    for (const bool kept : {false, true}) {
        std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope;
        if (kept) scope.reset(new platform::FOLDER_LISTING_SCOPE);
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (kept ? " kept" : ""));
            const int fd = platform::OpenFile(c.path, 3, 1);
            platform::FIND_DATA data;
            const bool described = platform::GetFileAttributes(c.path, &data);
            if (c.content == nullptr) {
                EXPECT_EQ(fd, -1);
                EXPECT_FALSE(described);
                EXPECT_EQ(platform::GetLastFileError(), ENOENT);
                continue;
            }
            ASSERT_GE(fd, 0);
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads block as usual";
            char bytes[8] = {};
            const int32_t got = platform::ReadFile(fd, bytes, sizeof bytes);
            platform::CloseFile(fd);
            // A negative count must not reach the string constructor, where it would turn into a
            // huge length.
            EXPECT_EQ(std::string(bytes, got > 0 ? got : 0), c.content);
            ASSERT_TRUE(described);
            EXPECT_EQ(data.size, std::string(c.content).size());
        }
    }
    // Writing to a case variant changes the existing file, makes no new one.
    const int fd = platform::OpenFile("MEDIA/File.bin", 3, 2);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::WriteFile(fd, "DATA", 4), 4);
    platform::CloseFile(fd);
    EXPECT_EQ(testing_support::ReadFile(dir_.file("Media/File.bin")), "DATA");
    // The folder was found as Media, so no second folder in the spelling asked for may appear.
    EXPECT_FALSE(fs::exists(dir_.file("MEDIA")));
}

// A rename never replaces a folder, whatever the case of its name.
TEST_F(DeviceFiles, ARenameDoesNotReplaceAFolder) {
    fs::create_directories(dir_.file("Maps/Region"));
    for (const bool kept : {false, true}) {
        std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope;
        if (kept) scope.reset(new platform::FOLDER_LISTING_SCOPE);
        SCOPED_TRACE(kept ? "kept" : "");
        // Made directly on the host, but before the round's first lookup, so a listing kept from
        // then on already contains it.
        fs::create_directories(dir_.file("Maps/new_temp"));
        // Region is empty, and a plain POSIX rename would replace an empty folder with another
        // one. The refusal therefore has to come from the layer, for the exact name as well as for
        // the case variant.
        for (const char* target : {"Maps/Region", "maps/REGION"}) {
            EXPECT_FALSE(platform::RenameReplacing("maps/new_temp", target)) << target;
            EXPECT_EQ(platform::GetLastFileError(), EISDIR);
        }
        EXPECT_TRUE(platform::RenameReplacing("maps/new_temp", "maps/Other"));
        EXPECT_TRUE(fs::is_directory(dir_.file("Maps/Other")));
        // Frees the target name for the second round.
        fs::remove(dir_.file("Maps/Other"));
    }
}

TEST_F(DeviceFiles, NamesMustFitTheFileSystemThatWouldHoldThem) {
    testing_support::WriteFile(dir_.file("maps/a.bin"), "x");
    // File systems commonly used on Linux allow 255 bytes for one name, so this is the longest
    // that fits.
    const std::string longest(255, 'n');
    // The limit applies to each component: 255 characters fit, one more does not, and a _temp
    // ending makes 260. A component below a folder that does not exist yet is judged as well, as
    // the path through maps/new shows.
    struct CASE {
        std::string path;
        bool fits;
    } cases[] = {
        {"maps/a.bin", true},
        {"maps/" + longest, true},
        {"maps/" + longest + "x", false},
        {"maps/new/" + longest + "/b", true},
        {"maps/" + longest + "_temp", false},
        {"maps/" + std::string(4200, 'p'), false},
        {"MAPS/new/" + longest, true},
        {"Maps/A.BIN", true},
    };
    // Each turn adds a slash and 200 characters, 201 in all. Starting from 4, the path reaches
    // 4225 after 21 turns, which is above Linux's path limit of 4096, while no single name comes
    // near 255.
    std::string deep = "maps";
    while (deep.size() < 4200) deep += "/" + std::string(200, 'd');
    // Copied into a vector because the last case is built at run time.
    std::vector<CASE> all(std::begin(cases), std::end(cases));
    all.push_back({deep, false});  // each name fits, the path does not
    for (const bool kept : {false, true}) {
        std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope;
        if (kept) scope.reset(new platform::FOLDER_LISTING_SCOPE);
        for (const CASE& c : all) {
            SCOPED_TRACE(std::to_string(c.path.size()) + (kept ? " kept" : ""));
            EXPECT_EQ(platform::FitsNameLimits(c.path), c.fits);
        }
    }
}

TEST_F(DeviceFiles, AnInstalledRetryClockReplacesTheRealOne) {
    // Time stands still and a sleep only adds to the sum, so code that waits through this clock
    // finishes at once.
    struct STILL : platform::RETRY_CLOCK {
        uint64_t Now() override { return 42; }
        void Sleep(uint32_t ms) override { slept += ms; }
        uint32_t slept = 0;
    } still;
    platform::SetRetryClock(&still);
    // On the real clock this would take 100 seconds.
    platform::GetRetryClock().Sleep(100000);
    EXPECT_EQ(platform::GetRetryClock().Now(), 42u);
    EXPECT_EQ(still.slept, 100000u);
    // Null brings back the real clock and returns the one that was installed. This has to happen
    // before the local clock is destroyed.
    EXPECT_EQ(platform::SetRetryClock(nullptr), &still);
    EXPECT_NE(platform::GetRetryClock().Now(), 42u);
}

TEST_F(DeviceFiles, MappingsRefuseViewsPastTheirEnd) {
    const size_t page = platform::GetPageSize();
    // Ten bytes more than a page, so that the second page is only partly covered by the file and
    // the exact end can be probed at a valid page offset.
    testing_support::WriteFile(dir_.file("m.bin"), std::string(page + 10, 'm'));
    const int fd = platform::OpenFile("m.bin", 3, 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::CreateFileMapping(fd, page + 11), -1);  // longer than the file
    // A length of 0 maps the file as long as it is, here page + 10 bytes.
    const int mapping = platform::CreateFileMapping(fd, 0);
    ASSERT_GE(mapping, 0);
    // Starts at an allowed offset but ends one byte past the file. The same view with a length of
    // 10 ends exactly at the end and succeeds below.
    EXPECT_EQ(platform::MapFileView(mapping, page, 11), nullptr);
    EXPECT_EQ(platform::MapFileView(mapping, 1, 5), nullptr);  // not at a page
    const void* view = platform::MapFileView(mapping, page, 10);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(*static_cast<const char*>(view), 'm');
    EXPECT_TRUE(platform::UnmapFileView(view));
    // The first call already gave the view up, so a second one has to be refused, not passed on.
    EXPECT_FALSE(platform::UnmapFileView(view));
    platform::CloseFileMapping(mapping);
    platform::CloseFile(fd);

    testing_support::WriteFile(dir_.file("empty.bin"), "");
    const int empty = platform::OpenFile("empty.bin", 3, 1);
    // An empty file has nothing to map, so even the whole-file length of 0 fails.
    EXPECT_EQ(platform::CreateFileMapping(empty, 0), -1);
    platform::CloseFile(empty);
}

TEST_F(DeviceFiles, DiskSpaceComesFromTheVolume) {
    uint64_t total = 0, available = 0;
    uint32_t block = 0;
    ASSERT_TRUE(platform::GetDiskSpace("\\", &total, &available, &block));
    EXPECT_GT(total, 0u);
    // Some space may be in use or reserved, so the available amount is at most the total; equality
    // is allowed.
    EXPECT_LE(available, total);
    EXPECT_GT(block, 0u);
    // A path that does not exist fails and is not answered for the nearest existing folder.
    EXPECT_FALSE(platform::GetDiskSpace("\\none\\such", &total, &available, &block));
}

}  // namespace
