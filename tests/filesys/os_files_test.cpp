// The OS functions over a temporary device root.
#include "filesys/os_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic/registry_functions.h"
#include "basic/registry_settings.h"
#include "basic/wide_path.h"
#include "filesys/dir_entry.h"
#include "filesys/mapped_file.h"
#include "platform/storage_card_folders.h"
#include "tests/filesys/filesys_test_support.h"

namespace os_files_test {

namespace fs = std::filesystem;
using filesys_test::DEVICE_ROOT;
using filesys_test::Text;

namespace {

// The path functions come in wide and narrow forms. The tests switch between W and C to reach
// both.
WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }

// Returns the keys in the order the listing iterates, so expected lists must be written in that
// order. A null listing gives an empty vector too; a test that cares about the difference has to
// check the pointer itself.
std::vector<std::u16string> Keys(const DIR_LISTING* listing) {
    std::vector<std::u16string> keys;
    if (listing != nullptr) {
        for (const auto& item : *listing) keys.push_back(Text(item.first));
    }
    return keys;
}

class OsFilesTest : public ::testing::Test {
protected:
    // Names here are relative to the temporary root: the device path \a\x.bin is the host file
    // a/x.bin. The tests rely on missing parent folders being made.
    void Write(const std::string& name, const std::string& bytes) { testing_support::WriteFile(root_.file(name), bytes); }
    void Folder(const std::string& name) { fs::create_directories(root_.file(name)); }

    // The framework builds a new fixture for each test, so files do not carry over from one to the
    // next.
    DEVICE_ROOT root_;
};

TEST_F(OsFilesTest, SpecialFoldersHangBelowTheProgramFolder) {
    const WSTRING program = OS::GetSpecialFolder(0);
    ASSERT_FALSE(program.IsEmpty());
    // Kinds 1 and 6 both mean the program folder itself, and 2 and 4 share the save folder. Kinds
    // 5, 7 and -1 get a placeholder name, so a number without a real folder still yields a path
    // and not an empty string.
    struct CASE {
        int32_t kind;
        const char16_t* name;
    } cases[] = {{1, u"."}, {6, u"."}, {2, u"save"}, {4, u"save"}, {3, u"root\\Library\\Private Documents"},
                 {5, u"__nowhere__"}, {7, u"__nowhere__"}, {-1, u"__nowhere__"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(Text(OS::GetSpecialFolder(c.kind)), Text(PathCombine(program, W(c.name))));
    }
}

TEST_F(OsFilesTest, OpenReadWriteSeekAndSizeWorkOnHandles) {
    // Shortening this path as text would give \x.bin, which could be created. The open fails, so
    // the folder a has to exist even though ".." leaves it again.
    const OS_FILE_HANDLE handle = OS::OpenFile(C("\\a\\..\\x.bin"), 2, 3, false);
    ASSERT_EQ(handle, INVALID_OS_FILE);  // the folder a does not exist
    Folder("a");
    const OS_FILE_HANDLE file = OS::OpenFile(W(u"\\a\\x.bin"), 2, 3, false);
    ASSERT_NE(file, INVALID_OS_FILE);
    EXPECT_EQ(OS::WriteFile(file, "hello", 5, false), 5);
    EXPECT_EQ(OS::Seek(file, 1, 0, false), 1);
    char buffer[8];
    // The file has 5 bytes and the position is 1, so 4 bytes arrive although 8 were asked for.
    EXPECT_EQ(OS::ReadFile(file, buffer, 8, false), 4);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    EXPECT_EQ(OS::GetFileSize(file, false), 5);
    // A seek to before the start answers -1, while a good seek answers the new position.
    EXPECT_EQ(OS::Seek(file, -1, 0, false), -1);
    EXPECT_EQ(OS::Seek(file, 2, 0, false), 2);
    // The file is cut at the current position, so the seek to 2 just before decides the result:
    // "hello" becomes "he".
    EXPECT_TRUE(OS::SetEndOfFile(file, false));
    EXPECT_TRUE(OS::FlushFile(file, false));
    EXPECT_EQ(OS::GetFileSize(file, false), 2);
    // Closed before the host file is read back, so the comparison sees the finished file.
    OS::CloseFile(file, false);
    EXPECT_EQ(testing_support::ReadFile(root_.file("a/x.bin")), "he");

    // Kind 3 never creates, kind 4 does.
    EXPECT_EQ(OS::OpenFile(C("/a/y.bin"), 3, 1, false), INVALID_OS_FILE);
    const OS_FILE_HANDLE created = OS::OpenFile(C("/a/y.bin"), 4, 2, false);
    EXPECT_NE(created, INVALID_OS_FILE);
    OS::CloseFile(created, false);
    EXPECT_TRUE(fs::exists(root_.file("a/y.bin")));
    // A folder is not a file.
    EXPECT_EQ(OS::OpenFile(C("/a"), 3, 1, false), INVALID_OS_FILE);
}

TEST_F(OsFilesTest, FileInfoDescribesFilesAndFolders) {
    Write("d/f.txt", "12345");
    // The file was written as d/f.txt; finding it in capitals shows that lookup ignores case, for
    // folders as well as files.
    std::unique_ptr<FILE_INFO> file(OS::GetFileInfo(C("/D/F.TXT"), false));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 5);
    EXPECT_EQ(file->directory, 0);
    EXPECT_EQ(file->writable, 1);
    // The checksum stays 0 for a file with content, so it says nothing about the bytes.
    EXPECT_EQ(file->checksum, 0u);
    // The write time is the moment the test runs, so only a lower bound can be checked.
    EXPECT_GE(file->modified.date.GetYear(), 2020);
    std::unique_ptr<FILE_INFO> folder(OS::GetFileInfo(W(u"\\d"), false));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->directory, 1);
    EXPECT_EQ(OS::GetFileInfo(C("/d/none"), false), nullptr);

    // Nothing but the permission changes between the two queries, so the flag has to follow it.
    fs::permissions(root_.file("d/f.txt"), fs::perms::owner_write, fs::perm_options::remove);
    std::unique_ptr<FILE_INFO> readOnly(OS::GetFileInfo(C("/d/f.txt"), false));
    EXPECT_EQ(readOnly->writable, 0);

    FILE_INFO fresh;
    // The two empty values differ: the date is 0 but the time is -1.
    EXPECT_EQ(fresh.modified.date.GetPacked(), 0u);
    EXPECT_EQ(fresh.modified.time.value, -1);
}

TEST_F(OsFilesTest, SetFileTimesSetsTheWriteTimeAndFailsForMissingPaths) {
    Write("t.txt", "x");
    DATETIMETYPE time(DATETYPE(2021, 3, 4), TIMETYPE(5, 6, 7, 0));
    EXPECT_TRUE(OS::SetFileTimes(C("/t.txt"), time, false, 7));
    std::unique_ptr<FILE_INFO> info(OS::GetFileInfo(C("/t.txt"), false));
    // The time is read back through GetFileInfo, so the conversions for setting and for reading
    // have to agree.
    EXPECT_TRUE(DATETIMETYPE::Equals(info->modified, time));
    EXPECT_FALSE(OS::SetFileTimes(C("/none.txt"), time, false, 7));
}

TEST_F(OsFilesTest, MoveAndDeleteFiles) {
    Write("m/a.txt", "a");
    Write("m/b.txt", "b");
    // A move does not replace an existing file. The source must survive the refusal, because the
    // next line moves it.
    EXPECT_FALSE(OS::MoveFile(C("/m/a.txt"), C("/m/b.txt"), false));  // the target exists
    EXPECT_TRUE(OS::MoveFile(C("/m/a.txt"), C("/m/c.txt"), false));
    EXPECT_TRUE(fs::exists(root_.file("m/c.txt")));
    EXPECT_TRUE(OS::DeleteFile(C("/m/c.txt"), false));
    EXPECT_FALSE(OS::DeleteFile(C("/m/c.txt"), false));
    EXPECT_FALSE(OS::DeleteFile(C("/m"), false));  // a folder is not a file
}

// The first component is treated as something that must already be there: with no card folder the
// call fails and makes nothing, and once it exists the missing levels below are made in one call.
// A path that already exists as a folder counts as success, but one that ends at a file does not.
TEST_F(OsFilesTest, CreateDirectoryPathNeedsItsFirstComponent) {
    EXPECT_FALSE(OS::CreateDirectoryPath(C("/card/a/b"), false));
    EXPECT_FALSE(fs::exists(root_.file("card")));
    Folder("card");
    EXPECT_TRUE(OS::CreateDirectoryPath(C("/card/a/b"), false));
    EXPECT_TRUE(fs::is_directory(root_.file("card/a/b")));
    EXPECT_TRUE(OS::CreateDirectoryPath(W(u"\\card\\a\\b"), false));  // already there
    // A lone first component without a leading separator works too, since that folder exists by
    // now.
    EXPECT_TRUE(OS::CreateDirectoryPath(W(u"card"), false));
    Write("card/file", "x");
    EXPECT_FALSE(OS::CreateDirectoryPath(C("/card/file"), false));
}

TEST_F(OsFilesTest, DeleteDirectoryRemovesTheTreeOrItsContents) {
    Write("t/a.txt", "a");
    Write("t/s/b.txt", "b");
    Write("t/s/u/c.txt", "c");
    Write("outside/keep.txt", "k");
    // The link points out of the tree being deleted, so following it would remove keep.txt.
    fs::create_directory_symlink(root_.file("outside"), root_.file("t/link"));
    // With true the folder is emptied but kept; with false, as further down, the folder itself
    // goes as well.
    EXPECT_TRUE(OS::DeleteDirectory(C("/t"), true, false));
    EXPECT_TRUE(fs::is_directory(root_.file("t")));
    EXPECT_TRUE(fs::is_empty(root_.file("t")));
    EXPECT_TRUE(fs::exists(root_.file("outside/keep.txt")));  // a link is removed, not followed
    Write("t/s/b.txt", "b");
    EXPECT_TRUE(OS::DeleteDirectory(W(u"\\t"), false, false));
    EXPECT_FALSE(fs::exists(root_.file("t")));
    EXPECT_FALSE(OS::DeleteDirectory(C("/t"), false, false));
}

TEST_F(OsFilesTest, CopyDirectoryCopiesTheTreeReplacingFiles) {
    Write("src/a.txt", "new a");
    Write("src/s/b.txt", "b");
    // Puts an older file in the way, to show that a copy overwrites where a move refuses.
    Write("dst/a.txt", "old a");
    EXPECT_TRUE(OS::CopyDirectory(C("/src"), C("/dst"), false));
    EXPECT_EQ(testing_support::ReadFile(root_.file("dst/a.txt")), "new a");
    EXPECT_EQ(testing_support::ReadFile(root_.file("dst/s/b.txt")), "b");
    // The folder dst is left from the copy above, but new is not there yet.
    EXPECT_TRUE(OS::CopyDirectory(W(u"\\src"), W(u"\\dst\\new"), false));  // the target is made
    EXPECT_EQ(testing_support::ReadFile(root_.file("dst/new/s/b.txt")), "b");
    EXPECT_FALSE(OS::CopyDirectory(C("/none"), C("/dst3"), false));

    // An empty folder whose target cannot be made (a file is in the way)
    // is a failed copy, not a copy of nothing.
    fs::create_directories(root_.file("empty"));
    Write("blocker", "a file");
    EXPECT_FALSE(OS::CopyDirectory(C("/empty"), C("/blocker/copy"), false));
}

TEST_F(OsFilesTest, ListingsHoldFilesOrFoldersKeyedByFolderAndName) {
    Write("l/B.txt", "bb");
    Write("l/a.TXT", "a");
    Write("l/c.ini", "c");
    Folder("l/sub");
    std::unique_ptr<DIR_LISTING> files(OS::ListDirectory(W(u"\\l"), W(u"*.txt"), false));
    // The sort ignores case: by byte value B would come before a. The pattern ignores case as
    // well, and the folder sub is left out of a file listing.
    EXPECT_EQ(Keys(files.get()), (std::vector<std::u16string>{u"\\l\\a.TXT", u"\\l\\B.txt"}));
    // The key is found in another case, while the entry keeps the spelling on disk. A missing key
    // would make at throw.
    const DIR_ENTRY& b = files->at(W(u"\\L\\b.txt"));
    EXPECT_EQ(Text(b.name), u"B.txt");
    EXPECT_EQ(b.size, 2);
    EXPECT_NE(b.lastWriteTime, 0u);
    EXPECT_TRUE(b.priorities.empty());

    std::unique_ptr<DIR_LISTING> all(OS::ListDirectory(C("/l"), C("*.*"), false));
    EXPECT_EQ(all->size(), 3u);
    std::unique_ptr<DIR_LISTING> folders(OS::ListSubdirectories(C("/l"), C("*.*"), false));
    // The name sub has no dot, so "*.*" has to match everything and not just names with an
    // extension.
    EXPECT_EQ(Keys(folders.get()), (std::vector<std::u16string>{u"\\l\\sub"}));
    EXPECT_EQ(folders->begin()->second.size, 0);
    // No match gives null, just like a missing folder on the next line, so a caller cannot tell
    // the two apart and must check before use.
    EXPECT_EQ(OS::ListDirectory(C("/l"), C("*.bin"), false), nullptr);
    EXPECT_EQ(OS::ListDirectory(C("/none"), C("*.*"), false), nullptr);

    // Two names that differ only in case are one entry: the one listed
    // later (by byte order), under the key of the first.
    Write("d/X.bin", "XX");
    Write("d/x.bin", "x");
    std::unique_ptr<DIR_LISTING> variants(OS::ListDirectory(C("/d"), C("*.*"), false));
    EXPECT_EQ(Keys(variants.get()), (std::vector<std::u16string>{u"\\d\\X.bin"}));
    EXPECT_EQ(Text(variants->begin()->second.name), u"x.bin");
    EXPECT_EQ(variants->begin()->second.size, 1);
}

TEST_F(OsFilesTest, TreeSizeAddsFilesBelowTheFolderSkippingDotNames) {
    Write("tree/a", std::string(10, 'a'));
    Write("tree/s/b", std::string(20, 'b'));
    Write("tree/s/u/c", std::string(30, 'c'));
    Write("tree/.hidden", std::string(1000, 'h'));
    Write("tree/.dot/d", std::string(1000, 'd'));
    // A link back to the top would make a walk that follows links count the tree again and again.
    fs::create_directory_symlink(root_.file("tree"), root_.file("tree/s/loop"));
    // 10 + 20 + 30 = 60. The two files of 1000 bytes are left out, one for its own name and one
    // for the name of its folder.
    EXPECT_EQ(OS::GetTreeSize(C("/tree")), 60);
    EXPECT_EQ(OS::GetTreeSize(W(u"\\tree\\s")), 50);
    // A missing folder gives 0, the same as an empty one, and not -1 as the disk sizes do.
    EXPECT_EQ(OS::GetTreeSize(C("/none")), 0);
}

TEST_F(OsFilesTest, DiskSizesComeFromTheVolume) {
    const int64_t total = OS::GetDiskTotalSize(C("/"));
    const int64_t available = OS::GetDiskFreeSize(C("/"));
    // The figures belong to the machine running the test, so only their signs and relation can be
    // checked.
    EXPECT_GT(total, 0);
    EXPECT_GE(available, 0);
    EXPECT_LE(available, total);
    EXPECT_EQ(OS::GetDiskTotalSize(C("/none/such")), -1);
}

TEST_F(OsFilesTest, TheAlternateFlagFailsEveryCallButDeleteDirectory) {
    Write("x/f.txt", "abc");
    // Opened without the flag, so that the failures below come from the flag and not from a bad
    // handle.
    const OS_FILE_HANDLE file = OS::OpenFile(C("/x/f.txt"), 3, 1, false);
    ASSERT_NE(file, INVALID_OS_FILE);
    char buffer[4];
    EXPECT_EQ(OS::OpenFile(C("/x/f.txt"), 3, 1, true), INVALID_OS_FILE);
    EXPECT_EQ(OS::ReadFile(file, buffer, 4, true), -1);
    EXPECT_EQ(OS::WriteFile(file, "x", 1, true), -1);
    EXPECT_EQ(OS::Seek(file, 0, 0, true), -1);
    EXPECT_EQ(OS::GetFileSize(file, true), -1);
    EXPECT_FALSE(OS::SetEndOfFile(file, true));
    EXPECT_FALSE(OS::FlushFile(file, true));
    EXPECT_EQ(OS::GetFileInfo(C("/x/f.txt"), true), nullptr);
    EXPECT_FALSE(OS::SetFileTimes(C("/x/f.txt"), DATETIMETYPE(DATETYPE(2021, 1, 1), TIMETYPE()), true, 4));
    EXPECT_FALSE(OS::MoveFile(C("/x/f.txt"), C("/x/g.txt"), true));
    EXPECT_FALSE(OS::DeleteFile(C("/x/f.txt"), true));
    EXPECT_FALSE(OS::CreateDirectoryPath(C("/x/y"), true));
    EXPECT_FALSE(OS::CopyDirectory(C("/x"), C("/z"), true));
    EXPECT_EQ(OS::ListDirectory(C("/x"), C("*.*"), true), nullptr);
    EXPECT_EQ(OS::ListSubdirectories(C("/"), C("*.*"), true), nullptr);
    // Answers true yet deletes nothing: f.txt is still there at the end of the test.
    EXPECT_TRUE(OS::DeleteDirectory(C("/x"), false, true));
    OS::CloseFile(file, true);  // does nothing: the handle stays open
    // Reads all 3 bytes, so the refused calls on this handle moved no position and changed no
    // content.
    EXPECT_EQ(OS::ReadFile(file, buffer, 4, false), 3);
    OS::CloseFile(file, false);
    EXPECT_TRUE(fs::exists(root_.file("x/f.txt")));
    EXPECT_FALSE(fs::exists(root_.file("z")));
}

TEST_F(OsFilesTest, MapViewStartsAtThePageBelowAndPointsAtTheOffset) {
    std::string content(20000, '\0');
    // Neighbouring bytes differ, so a view that starts a few bytes early or late does not match.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 256);
    Write("map.bin", content);
    // The offsets below are worked out for pages of 4096 bytes, so the test stops here if the size
    // differs.
    ASSERT_EQ(OS::GetAllocationGranularity(), 4096u);
    OS_MAPPED_FILE mapped;
    ASSERT_TRUE(mapped.Open(W(u"\\map.bin"), 0));
    EXPECT_EQ(mapped.GetSize(), 20000);
    const uint8_t* view = static_cast<const uint8_t*>(mapped.MapView(5000, 100));
    ASSERT_NE(view, nullptr);
    // 5000 = 4096 + 904: the mapping begins at 4096 and the pointer returned lies 904 bytes into
    // it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(view) % 4096, 5000u % 4096);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), 100), content.substr(5000, 100));
    // 19990 + 100 = 20090 is beyond the 20000 bytes, and the answer is null, not a shortened view.
    EXPECT_EQ(mapped.MapView(19990, 100), nullptr);  // past the end of the file
    // Passes back the pointer MapView returned, which is not the start of a page.
    mapped.UnmapView(view);

    OS_MAPPED_FILE missing;
    EXPECT_FALSE(missing.Open(W(u"\\none.bin"), 0));
    // An object whose open failed can still be asked for a view and answers null.
    EXPECT_EQ(missing.MapView(0, 10), nullptr);
    OS_MAPPED_FILE tooLong;
    // The file has 20000 bytes, so an open that asks for 30000 fails, while 0 accepted the same
    // file above.
    EXPECT_FALSE(tooLong.Open(W(u"\\map.bin"), 30000));
}

class StorageCardsTest : public OsFilesTest {
protected:
    // CREATED confirms that the store began empty, so a card path from an earlier run cannot
    // affect the result.
    void SetUp() override { ASSERT_EQ(OpenRegistryStore(registry_.path()), platform::REGISTRY_LOAD::CREATED); }
    // The store and the list of card folders are not part of the fixture and would outlast it, so
    // both are put back for the next test. This runs before registry_ is destroyed, so the store
    // is closed while its folder still exists.
    void TearDown() override {
        CloseRegistryStore();
        platform::SetStorageCardFolders({});
    }
    void SetRegistryPath(const char16_t* path) {
        REGISTRY_SETTINGS product(W(u"SOFTWARE"), W(u"oVU8"));
        // Writing is switched on before the value is set.
        product.SetReadOnly(false);
        product.SetString(W(u"SDCardPath"), W(path));
    }

    testing_support::TempDir registry_;
};

TEST_F(StorageCardsTest, CardFoldersOfTheDeviceRootAreFoundByTheirNames) {
    Folder("SD Card2");
    Folder("sdmmc");
    Folder("Card");
    Folder("storage card3");
    Write("sdcard", "a file, not a card");
    std::unique_ptr<DIR_LISTING> cards(OS::ListStorageCards());
    // Names are matched without regard to case and not all similar ones count: Card and storage
    // card3 are passed over, and sdcard is skipped because it is a file.
    EXPECT_EQ(Keys(cards.get()), (std::vector<std::u16string>{u"\\SD Card2", u"\\sdmmc"}));
    // A card entry is described by its key alone; the name is left empty.
    EXPECT_TRUE(cards->begin()->second.name.IsEmpty());
}

TEST_F(StorageCardsTest, ConfiguredFoldersThatExistAreTheCards) {
    Folder("media/usb");
    Folder("SD Card");
    // The configured list replaces the search by name, so the existing SD Card folder is not
    // reported. The entry gone is dropped because no such folder exists.
    platform::SetStorageCardFolders({"\\media\\usb", "\\media\\gone"});
    std::unique_ptr<DIR_LISTING> cards(OS::ListStorageCards());
    EXPECT_EQ(Keys(cards.get()), (std::vector<std::u16string>{u"\\media\\usb"}));
}

// With a registered path, the path itself comes first and the same path with 1 appended is tried
// next. If neither exists the result is an empty listing, and the search by name is not used as a
// fallback: SD Card stays unreported.
TEST_F(StorageCardsTest, TheRegisteredPathOrItsOneVariantIsTheCard) {
    struct CASE {
        const char* name;
        std::vector<std::string> folders;
        std::vector<std::u16string> keys;
    } cases[] = {
        {"the path itself", {"Storage Card", "Storage Card1"}, {u"\\Storage Card"}},
        {"its 1 variant", {"Storage Card1"}, {u"\\Storage Card1"}},
        {"neither: no card", {"SD Card"}, {}},
    };
    SetRegistryPath(u"\\Storage Card");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& folder : c.folders) Folder(folder);
        std::unique_ptr<DIR_LISTING> cards(OS::ListStorageCards());
        ASSERT_NE(cards, nullptr);
        EXPECT_EQ(Keys(cards.get()), c.keys);
        // The rows share one device root, so the folders must go or the next row would find them.
        for (const std::string& folder : c.folders) fs::remove_all(root_.file(folder));
    }
}

}  // namespace

}  // namespace os_files_test

namespace os_files_test {

// The listing order must be that of ComparePathsNoCase for every pair,
// clean keys (compared in place) and unclean ones alike.
TEST(PathNoCaseLessTest, OrdersAsComparePathsNoCase) {
    // Holds case pairs, both separators, doubled and trailing separators, and dot components. The
    // underscore matters because its code lies between the capitals and the small letters:
    // compared with \a\b_, \a\bc sorts before it when folded to capitals and after it when folded
    // to small letters.
    const char16_t* const paths[] = {
        u"",          u"\\",          u"\\a",           u"\\A",         u"\\a\\b",      u"\\a\\B",
        u"\\a\\b\\",  u"\\a\\\\b",    u"/a/b",          u"\\a/b",       u"\\a\\b\\.",   u"\\a\\b\\.\\",
        u"\\a\\.b",   u"\\a.",        u"a",             u"A\\",         u"\\\\srv\\x",  u"\\a\\b\\c",
        u"\\a\\bc",   u"\\a\\b_",     u"\\a\\b\\\\",    u"\\Z",         u"\\a\\\u00c4", u"\\a\\\u00e4",
        u".",         u"\\.",         u"\\a\\b\\..",    u"\\a\\B\\C.TXT", u"\\a\\b\\c.txt",
        u"/A/b",      u"/a//b",       u"/a\\/b",        u"a/",          u"/a/b/.",      u"//srv/x",
        u"/a/b/c",    u"/a/b_",       u"/a/B/c.txt",    u"/",
    };
    const PathNoCaseLess less;
    for (const char16_t* x : paths) {
        // Runs through both orders of each pair and each path against itself, where less must be
        // false. A sorted map depends on that to recognise equal keys.
        for (const char16_t* y : paths) {
            const WSTRING a = W(x);
            const WSTRING b = W(y);
            EXPECT_EQ(less(a, b), ComparePathsNoCase(a, b) < 0)
                << std::string(a.ToNarrow().GetText()) << " vs " << b.ToNarrow().GetText();
        }
    }
}

}  // namespace os_files_test
