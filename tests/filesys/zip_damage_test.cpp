/*
 * Mounts archives with known damage and checks how much of each a ZIP_ROOTDIR still serves. A bad
 * entry has to fail by itself, a broken central directory has to keep what came before the break,
 * and a file that is no archive has to be refused. The tests go through Mount or OpenArchive, then
 * open, read or list entries. Errors met while reading are asked of the stream, errors met while
 * opening are asked of the directory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/memory_buffer.h"
#include "tests/filesys/zip_test_support.h"

namespace zip_damage_test {

using fs_test::Utf8;
using zip_test::ZipTest;

namespace {

using ZipDamageTest = ZipTest;

// Reads the stream to its end in pieces of `size`; the first -1 ends it.
int32_t ReadToEnd(FILE_STREAM& stream, uint32_t size, int32_t* error) {
    std::string buffer(size, '\0');
    for (;;) {
        const int32_t got = stream.Read(&buffer[0], size);
        // Zero is a normal end and a negative value a failure. Both stop the loop, and returning
        // `got` lets the caller tell them apart.
        if (got <= 0) {
            *error = stream.GetError();
            return got;
        }
    }
}

TEST_F(ZipDamageTest, AFlippedDataByteFailsTheReadThatReachesTheEnd) {
    struct CASE {
        const char* archive;
        const char* entry;
        uint32_t readSize;
    };
    // second.bin holds ten bytes, so size 1 reaches its end over many reads while size 100 asks
    // for more than the entry has in a single call. The deflated entry is likewise read in both
    // small and large pieces.
    const CASE cases[] = {
        {"damaged_stored.zip", "second.bin", 1},   {"damaged_stored.zip", "second.bin", 100},
        {"damaged_deflated.zip", "big.txt", 1},    {"damaged_deflated.zip", "big.txt", 10},
        {"damaged_deflated.zip", "big.txt", 4096},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<ZIP_ROOTDIR> dir = Mount(c.archive);
        std::unique_ptr<FILE_STREAM> stream(dir->Open(Utf8(c.entry), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        ASSERT_NE(stream, nullptr) << c.archive;
        int32_t error = 0;
        // ReadToEnd drops the pieces that came through before the failure, so this pins down the
        // final -1 and not the place where it appears.
        EXPECT_EQ(ReadToEnd(*stream, c.readSize, &error), -1) << c.archive << " " << c.readSize;
        EXPECT_EQ(error, FILE_READ_FAILED) << c.archive;
        // A second attempt fails the same way, and a whole copy fails.
        EXPECT_EQ(ReadToEnd(*stream, c.readSize, &error), -1);
        // A fresh stream, so that the failure comes from ReadAll's own pass and not from the error
        // left on the first stream.
        std::unique_ptr<FILE_STREAM> copy(dir->Open(Utf8(c.entry), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ReadAll(false), nullptr) << c.archive;
    }
    // The undamaged neighbours read whole.
    std::unique_ptr<ZIP_ROOTDIR> stored = Mount("damaged_stored.zip");
    EXPECT_EQ(ReadEntry(*stored, "window.bin"), "0123456789");
    std::unique_ptr<ZIP_ROOTDIR> deflated = Mount("damaged_deflated.zip");
    EXPECT_EQ(ReadEntry(*deflated, "small.txt"), "tiny");
}

TEST_F(ZipDamageTest, TheCheckCoversOnlyPassesReadInOrderFromTheStart) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("damaged_stored.zip");
    std::unique_ptr<FILE_STREAM> stream(dir->Open(Utf8("second.bin"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    // A pass that began with a seek cannot be checked.
    ASSERT_TRUE(stream->Seek(2, SEEK_FROM_START));
    char buffer[16];
    // Ten bytes less the two skipped leave 8, and they are handed out despite the damage: the
    // checksum covers the entry from its first byte, so a partial pass has nothing to compare it
    // with.
    EXPECT_EQ(stream->Read(buffer, 16), 8);
    // A rewind starts the check over.
    ASSERT_TRUE(stream->Seek(0, SEEK_FROM_START));
    // The same request now covers the whole entry in one call, so the mismatch turns up here. The
    // position stays at 0, as none of the bytes count as read.
    EXPECT_EQ(stream->Read(buffer, 16), -1);
    EXPECT_EQ(stream->GetError(), FILE_READ_FAILED);
    EXPECT_EQ(stream->GetPosition(), 0);
}

TEST_F(ZipDamageTest, ALocalHeaderThatDisagreesWithItsCentralRecordFailsTheOpen) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("bad_local_header.zip");
    EXPECT_EQ(dir->Open(Utf8("second.bin"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    // This code means that the entry is listed but cannot be opened; a path that is not in the
    // tree gives DEVICE_NOT_FOUND instead.
    EXPECT_EQ(dir->GetLastError(), FILE_OPEN_FAILED);
    EXPECT_EQ(ReadEntry(*dir, "window.bin"), "0123456789");
}

TEST_F(ZipDamageTest, ADamagedCentralDirectoryKeepsTheEntriesBeforeTheDamage) {
    for (const char* archive : {"central_overrun.zip", "name_60000.zip"}) {
        std::unique_ptr<ZIP_ROOTDIR> dir = Mount(archive);
        EXPECT_EQ(ReadEntry(*dir, "a/b.txt"), "contents of b") << archive;
        EXPECT_EQ(dir->Open(Utf8("docs/NOTES.TXT"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr) << archive;
        EXPECT_EQ(dir->GetLastError(), DEVICE_NOT_FOUND);
        std::unique_ptr<DIR_LISTING> folders(dir->ListDirs(Utf8(""), Utf8("*")));
        ASSERT_NE(folders, nullptr);
        // The one folder left is "a", brought in by a/b.txt; "docs" must not show up in the
        // listing either.
        EXPECT_EQ(folders->size(), 1u) << archive;
    }
}

TEST_F(ZipDamageTest, NamesThatCouldLeaveTheirFolderAreLeftOut) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("unsafe.zip");
    EXPECT_EQ(ReadEntry(*dir, "ok/inside.txt"), "x");
    // Lookups skip leading slashes, so an entry stored with an absolute path could turn up as
    // abs.txt as well as /abs.txt; both spellings are tried.
    for (const char* path : {"../up.txt", "a/../../up.txt", "abs.txt", "/abs.txt", "C:/drive.txt"}) {
        EXPECT_EQ(dir->Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr) << path;
    }
    std::unique_ptr<DIR_LISTING> folders(dir->ListDirs(Utf8(""), Utf8("*")));
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(folders->size(), 1u);
    EXPECT_EQ(fs_test::Narrow(folders->begin()->second.name), "ok");
    // A listing without matches is null, not an empty DIR_LISTING. The unsafe names are therefore
    // dropped from the tree itself and not merely refused by Open.
    EXPECT_EQ(dir->ListFiles(Utf8(""), Utf8("*")), nullptr);
}

TEST_F(ZipDamageTest, FilesThatAreNoArchivesDoNotOpen) {
    device_.Write("/zips/text.zip", "this is not an archive at all, just some text");
    device_.Write("/zips/nothing.zip", "");
    for (const char* name : {"truncated.zip", "text.zip", "nothing.zip"}) {
        std::unique_ptr<ZIP_ROOTDIR> dir(ZIP_ROOTDIR::Create());
        EXPECT_FALSE(dir->OpenArchive(OpenFile(name), 0)) << name;
        EXPECT_EQ(dir->GetLastError(), EXTRACT_FAILED);
        // After a failed OpenArchive the object can still be called: lookups and listings answer
        // with null.
        EXPECT_EQ(dir->Open(Utf8("a/b.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
        EXPECT_EQ(dir->ListFiles(Utf8(""), Utf8("*")), nullptr);
    }
    // The archive seen from the wrong base offset.
    std::unique_ptr<ZIP_ROOTDIR> shifted(ZIP_ROOTDIR::Create());
    // Other tests mount stored.zip without an offset. With a base of 100 its recorded positions no
    // longer fit, and the open has to fail rather than serve bytes from the wrong place.
    EXPECT_FALSE(shifted->OpenArchive(OpenFile("stored.zip"), 100));
}

}  // namespace

}  // namespace zip_damage_test
