/*
 * Checks a ZIP_ROOTDIR as a read-only directory: path lookup, file information, listings, base
 * offsets, and use from several threads. The tests mount fixture archives and compare what the
 * directory returns with known contents. Lookups rest on the tree from EnsureDirInfo, which
 * directories over the same file share, while reading an entry needs a stream of the archive that
 * belongs to the calling thread. Open reports why it failed through GetLastError; GetFileInfo just
 * returns null.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filesys/file_info.h"
#include "filesys/memory_block_stream.h"
#include "filesys/zip_dir_info.h"
#include "tests/filesys/zip_test_support.h"

namespace zip_rootdir_test {

using fs_test::Narrow;
using fs_test::Utf8;
using zip_test::ZipTest;

namespace {

uint32_t Crc(const std::string& bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A fixed time zone two hours east of UTC, without daylight saving.
class FIXED_ZONE {
public:
    FIXED_ZONE() {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        // Copied at once, because the pointer from getenv may no longer be valid after the setenv
        // below.
        if (old) old_ = old;
        // POSIX counts the offset from local time to UTC, so the sign looks reversed: -2 means two
        // hours ahead of UTC, and 12:30 local is 10:30 UTC.
        setenv("TZ", "XYZ-2", 1);
        tzset();
    }
    ~FIXED_ZONE() {
        // An unset variable and an empty one are different states, so hadZone_ decides between
        // setting the old text again and removing the variable. The tzset after it makes the C
        // library take up the change.
        if (hadZone_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_;
    std::string old_;
};

// Takes over the listing and deletes it, so the caller must not use it afterwards. Null gives an
// empty list, and the names come in the listing's own order.
std::vector<std::string> Names(DIR_LISTING* listing) {
    std::vector<std::string> names;
    if (!listing) return names;
    for (const auto& entry : *listing) names.push_back(Narrow(entry.second.name));
    delete listing;
    return names;
}

using ZipRootdirTest = ZipTest;

TEST_F(ZipRootdirTest, PathsFindEntriesWithoutRegardToCaseOrLeadingSlashes) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    for (const char* path : {"a/b.txt", "A/B.TXT", "//a/b.txt", "/A/b.Txt"}) {
        EXPECT_EQ(ReadEntry(*dir, path), "contents of b") << path;
        EXPECT_EQ(dir->GetLastError(), 0);
    }
    // Folders cannot be opened as files, and slashes are skipped only at the front: the inner pair
    // in docs//a.txt and the one after b.txt both make the lookup miss.
    for (const char* path : {"docs", "docs/", "a", "nothing.txt", "docs//a.txt", "a/b.txt/", ""}) {
        EXPECT_EQ(dir->Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr) << path;
        EXPECT_EQ(dir->GetLastError(), DEVICE_NOT_FOUND) << path;
    }
}

TEST_F(ZipRootdirTest, FileInformationOfFilesAndFolders) {
    // Times in a zip entry carry no zone and are read as local time, so without a fixed zone the
    // expected hour would depend on the machine running the test.
    FIXED_ZONE zone;
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");

    std::unique_ptr<FILE_INFO> file(dir->GetFileInfo(Utf8("Dated.TXT")));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 5);
    EXPECT_EQ(file->checksum, Crc("dated"));
    EXPECT_FALSE(file->directory);
    EXPECT_FALSE(file->writable);
    // Stored as 12:30:44 local time on 15 June 2021.
    EXPECT_EQ(file->modified.date.GetYear(), 2021);
    EXPECT_EQ(file->modified.date.GetMonth(), 6);
    EXPECT_EQ(file->modified.date.GetDay(), 15);
    EXPECT_EQ(file->modified.time.GetHour(), 10);
    EXPECT_EQ(file->modified.time.GetMinute(), 30);
    EXPECT_EQ(file->modified.time.GetSecond(), 44);
    EXPECT_TRUE(DATETIMETYPE::Equals(file->created, file->modified));

    // Unlike Open, this lookup accepts a folder, with or without a trailing slash. Folders report
    // size 0, checksum 0 and a time value of -1.
    for (const char* path : {"docs", "DOCS/", "docs/sub", "a"}) {
        std::unique_ptr<FILE_INFO> folder(dir->GetFileInfo(Utf8(path)));
        ASSERT_NE(folder, nullptr) << path;
        EXPECT_TRUE(folder->directory);
        EXPECT_EQ(folder->size, 0);
        EXPECT_EQ(folder->checksum, 0u);
        EXPECT_EQ(folder->modified.time.value, -1);
    }
    // Sets the last error on purpose, so that the final check can show that the failing info calls
    // leave it in place.
    dir->Open(Utf8("missing"), OPEN_READ, OPEN_EXISTING_DISPOSITION);
    EXPECT_EQ(dir->GetFileInfo(Utf8("")), nullptr);
    EXPECT_EQ(dir->GetFileInfo(Utf8("docs/none.txt")), nullptr);
    EXPECT_EQ(dir->GetLastError(), DEVICE_NOT_FOUND);  // untouched by the info calls
}

TEST_F(ZipRootdirTest, ListingsMatchPatternsOnceInCaseInsensitiveOrder) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    struct CASE {
        const char* folder;
        const char* pattern;
        bool folders;
        std::vector<std::string> names;
    };
    // Order without regard to case: NOTES.TXT stands between beta.TXT and zeta.txt, though by byte
    // value its capital N would come first.
    const std::vector<std::string> docs = {"a.txt", "Alpha.txt", "beta.TXT", "NOTES.TXT", "zeta.txt"};
    // "*.*" matches names without a dot too, as the folder sub shows, while an empty pattern
    // matches nothing. "?" is an ordinary character: as a wildcard, "a?b*" would have found axb*c.
    // A backslash does not separate folders in the path asked for, so docs\sub is not found.
    const CASE cases[] = {
        {"docs", "*.*", false, docs},
        {"docs", "*", false, docs},
        {"/docs/", "*.txt", false, docs},
        {"docs", "notes.txt", false, {"NOTES.TXT"}},
        {"docs", "n*", false, {"NOTES.TXT"}},
        {"pat", "a*b*c", false, {"axb*c"}},
        {"pat", "a?b*", false, {}},
        {"docs", "", false, {}},
        {"docs", "*.bin", false, {}},
        {"missing", "*", false, {}},
        {"", "*", false, {"dated.txt", "Twin.txt"}},
        {"", "*", true, {"a", "docs", "pat"}},
        {"docs", "*.*", true, {"sub"}},
        {"docs\\sub", "*", false, {}},
        {"docs/sub", "*", false, {"deep.txt"}},
        {"a", "*", false, {"b.txt"}},
    };
    for (const CASE& c : cases) {
        DIR_LISTING* listing = c.folders ? dir->ListDirs(Utf8(c.folder), Utf8(c.pattern))
                                         : dir->ListFiles(Utf8(c.folder), Utf8(c.pattern));
        if (c.names.empty()) {
            EXPECT_EQ(listing, nullptr) << c.folder << " " << c.pattern;
        }
        // Holds for the null case as well, since Names turns null into an empty list; it also
        // frees the listing.
        EXPECT_EQ(Names(listing), c.names) << c.folder << " " << c.pattern;
    }
    std::unique_ptr<DIR_LISTING> keyed(dir->ListFiles(Utf8("docs"), Utf8("a.txt")));
    ASSERT_NE(keyed, nullptr);
    // The key is the folder and the name joined by a backslash, although lookups take forward
    // slashes; the entry's own name field holds the bare name.
    EXPECT_EQ(Narrow(keyed->begin()->first), "docs\\a.txt");
    EXPECT_EQ(keyed->begin()->second.size, 0);
}

TEST_F(ZipRootdirTest, CaseTwinsAndFolderEntriesFallOnOneTreeEntry) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    // Both spellings reach the entry that came first, so the second twin cannot be opened under
    // either name.
    EXPECT_EQ(ReadEntry(*dir, "TWIN.txt"), "first twin");
    EXPECT_EQ(ReadEntry(*dir, "twin.TXT"), "first twin");
    const ZIP_DIR_NODE& root = dir->EnsureDirInfo()->GetRoot();
    const ZIP_DIR_NODE* a = ZIP_ROOTDIR::FindFolder(root, Utf8("a"));
    ASSERT_NE(a, nullptr);
    // The folder entry a/ and the path a/b.txt meet in one node, and the folder entry leaves
    // behind neither a file nor a nested folder.
    EXPECT_EQ(a->files.size(), 1u);
    EXPECT_TRUE(a->folders.empty());
}

TEST_F(ZipRootdirTest, TheDirectoryIsReadOnly) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    EXPECT_FALSE(dir->CanWrite(Utf8("a/b.txt"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    EXPECT_FALSE(dir->DeleteFile(Utf8("a/b.txt")));
    EXPECT_FALSE(dir->CreateDirectory(Utf8("new")));
    EXPECT_FALSE(dir->Rename(Utf8("a/b.txt"), Utf8("c.txt")));
    // docs does exist in this archive; it is just not offered as a directory object of its own.
    EXPECT_EQ(dir->OpenSubDirectory(fs_test::W(u"docs")), nullptr);
    EXPECT_EQ(dir->TotalBytes(), 0);
    EXPECT_TRUE(dir->IsAccessible());
    // A write open still reads.
    std::unique_ptr<FILE_STREAM> stream(dir->Open(Utf8("a/b.txt"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    // A successful open is no sign that writing works, so a caller has to ask the stream.
    EXPECT_TRUE(stream->IsReadOnly());
    EXPECT_EQ(zip_test::ReadRest(*stream), "contents of b");
}

TEST_F(ZipRootdirTest, AnArchiveAtABaseOffsetReadsAsIfItBeganThere) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("base100.bin", 100);
    // The size leaves out the 100 bytes before the base, and the entry positions count from the
    // base too, as the two reads below show.
    EXPECT_EQ(dir->GetArchiveSize(), static_cast<int64_t>(zip_test::Fixture("base100.bin").size()) - 100);
    EXPECT_EQ(ReadEntry(*dir, "window.bin"), "0123456789");
    EXPECT_EQ(ReadEntry(*dir, "second.bin"), "abcdefghij");
}

TEST_F(ZipRootdirTest, ArchivesOfOneFileShareTheirTreeThroughTheObjectCache) {
    std::unique_ptr<ZIP_ROOTDIR> first = Mount("tree.zip");
    std::unique_ptr<ZIP_ROOTDIR> second = Mount("tree.zip");
    std::unique_ptr<ZIP_ROOTDIR> other = Mount("stored.zip");
    EXPECT_EQ(first->GetFileIndex(), second->GetFileIndex());
    EXPECT_NE(first->GetFileIndex(), other->GetFileIndex());
    ZIP_DIR_INFO* tree = first->EnsureDirInfo();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(second->EnsureDirInfo(), tree);
    EXPECT_NE(other->EnsureDirInfo(), tree);
    // One reference for each of the two directories. The cache adds none, and the bare pointer
    // returned by EnsureDirInfo does not count either, so `tree` is valid only while a directory
    // holds it.
    EXPECT_EQ(tree->GetRefCount(), 2);
    second.reset();
    EXPECT_EQ(tree->GetRefCount(), 1);
}

TEST_F(ZipRootdirTest, ThreadsReadThroughTheirOwnClonesAtTheSameTime) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    const std::pair<const char*, const char*> entries[] = {
        {"a/b.txt", "contents of b"}, {"docs/NOTES.TXT", "notes"}, {"docs/sub/deep.txt", "deep"}, {"dated.txt", "dated"}};
    // Counted rather than asserted in the threads, because an ASSERT there would leave just the
    // lambda; the total is checked once they have joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // In a given round the four threads start from four different entries, and over
                // four rounds each thread goes through them all. Reading in pieces of 3 gives the
                // threads room to interleave within an entry.
                const auto& entry = entries[(t + round) % 4];
                std::unique_ptr<FILE_STREAM> stream(dir->Open(Utf8(entry.first), OPEN_READ, OPEN_EXISTING_DISPOSITION));
                if (!stream || zip_test::ReadRest(*stream, 3) != entry.second) ++wrong;
                std::unique_ptr<FILE_INFO> info(dir->GetFileInfo(Utf8(entry.first)));
                if (!info || info->checksum != Crc(entry.second)) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ZipRootdirTest, AThreadWithoutACloneOfTheArchiveStreamFailsItsOpens) {
    // A memory stream cannot be cloned.
    const std::string bytes = zip_test::Fixture("tree.zip");
    // Handed over to the directory by OpenArchive, so it is not deleted here.
    MEMORY_BLOCK_STREAM* memory = new MEMORY_BLOCK_STREAM(512);
    memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing left the position at the end; the archive is handed over from its start.
    memory->Seek(0, 0);
    std::unique_ptr<ZIP_ROOTDIR> dir(ZIP_ROOTDIR::Create());
    ASSERT_TRUE(dir->OpenArchive(memory, 0));
    EXPECT_EQ(ReadEntry(*dir, "a/b.txt"), "contents of b");

    FILE_STREAM* opened = nullptr;
    int32_t error = 0;
    // The error is fetched on the thread whose open failed, right after the call. The join makes
    // both variables ready to read without a lock.
    std::thread([&] {
        opened = dir->Open(Utf8("a/b.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION);
        error = dir->GetLastError();
    }).join();
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(error, FILE_OPEN_FAILED);
    // Does nothing when the open failed as expected; it frees the stream if the expectation above
    // did not hold.
    delete opened;
    // The opening thread goes on reading; without a clone for a window, a
    // stored entry is read through minizip.
    std::unique_ptr<FILE_STREAM> stored(dir->Open(Utf8("docs/NOTES.TXT"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stored, nullptr);
    // Tells the two ways of reading apart: a window onto a stored entry could seek.
    EXPECT_FALSE(stored->IsSeekable());
    EXPECT_EQ(zip_test::ReadRest(*stored), "notes");
}

}  // namespace

}  // namespace zip_rootdir_test
