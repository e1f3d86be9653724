// The directories kept as saved state: SAVE_ROOTDIR (the manager's files)
// and PACKED_ROOTDIR (a whole directory in one saved-state file).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/hash128.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/packed_rootdir.h"
#include "filesys/rootdir_factory.h"
#include "filesys/save_rootdir.h"
#include "filesys/stream_codes.h"
#include "tests/kvcore/storage/storage_test_support.h"
#include "tests/support/log_capture.h"

namespace saved_state_rootdirs_test {

using storage_test::Utf8;
using storage_test::Wide;

namespace {

// Reads from the stream's current position to its end in pieces of up to 512 bytes. Zero and
// negative results both stop the loop, so a failed read shows up as shorter text and not as an
// error of its own.
std::string ReadRest(FILE_STREAM& stream) {
    std::string text;
    char buffer[512];
    for (;;) {
        const int32_t n = stream.Read(buffer, sizeof(buffer));
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The stream is destroyed when the helper returns, so callers look at the directory or the device
// with the writer already closed. A failed ASSERT here leaves this helper but not the calling
// test.
void WriteText(ROOTDIR& directory, const std::string& name, const std::string& bytes) {
    std::unique_ptr<FILE_STREAM> stream(directory.Open(Utf8(name), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    ASSERT_NE(stream, nullptr) << name;
    EXPECT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
}

// A refused open gives the text "<null>", which keeps it apart from an existing but empty file,
// which gives "".
std::string ReadText(ROOTDIR& directory, const std::string& name) {
    std::unique_ptr<FILE_STREAM> stream(directory.Open(Utf8(name), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    return stream ? ReadRest(*stream) : std::string("<null>");
}

// Low byte first, whatever the host's byte order: 3 becomes the bytes 03 00 00 00.
std::string Le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

// One packed entry with data.
std::string Entry(const std::string& name, const std::string& data) {
    // Layout: name length, name, type byte 2, data length, data. Entry("a", "1") takes 4 + 1 + 1 +
    // 4 + 1 = 11 bytes.
    return Le32(static_cast<uint32_t>(name.size())) + name + '\x02' + Le32(static_cast<uint32_t>(data.size())) + data;
}

class SavedStateRootDirTest : public storage_test::StorageTest {};

TEST_F(SavedStateRootDirTest, SaveDirectoryReadsAndWritesSavedStateFilesByKey) {
    SAVE_ROOTDIR directory;
    WriteText(directory, "prefs", "abc");
    // The key "prefs" becomes the file prefs.sav under userdata; callers never give the extension.
    EXPECT_EQ(device_.Read("/userdata/prefs.sav"), "abc");
    EXPECT_EQ(ReadText(directory, "prefs"), "abc");
    EXPECT_EQ(directory.GetLastError(), 0);

    // Read wins over write when both are asked.
    std::unique_ptr<FILE_STREAM> both(directory.Open(Utf8("prefs"), OPEN_READ | OPEN_WRITE, OPEN_ALWAYS_DISPOSITION));
    ASSERT_NE(both, nullptr);
    // The refused write shows that the stream is a reader, although write access and OPEN_ALWAYS
    // were asked for too.
    EXPECT_EQ(both->Write("x", 1), -1);

    // With neither access flag set the open fails even though the file exists, and the error
    // differs from that of a missing file.
    EXPECT_EQ(directory.Open(Utf8("prefs"), 0, OPEN_EXISTING_DISPOSITION), nullptr);
    EXPECT_EQ(directory.GetLastError(), FILE_OPEN_FAILED);
    // A missing file gives no stream, so a root asks its next directory.
    EXPECT_EQ(ReadText(directory, "missing"), "<null>");
    EXPECT_EQ(directory.GetLastError(), FILE_NOT_FOUND);
    // A key that climbs out of the directory is refused. ReadText gives "<null>" here as for a
    // missing file, so the last error alone tells the two cases apart.
    EXPECT_EQ(ReadText(directory, "../outside"), "<null>");
    EXPECT_EQ(directory.GetLastError(), PERMISSION_DENIED);

    // Deleting stores empty content, which reads as no file.
    EXPECT_TRUE(directory.DeleteFile(Utf8("prefs")));
    EXPECT_EQ(device_.Read("/userdata/prefs.sav"), "");
    EXPECT_EQ(ReadText(directory, "prefs"), "<null>");

    HASH128 expected;
    expected.MixWord(305419896u);
    // Six bytes for a five-letter name: the closing zero is part of the fingerprint.
    expected.Update("prefs", 6);
    HASH128 hash;
    directory.Fingerprint(Utf8("prefs"), hash);
    EXPECT_TRUE(HASH128::Equals(hash, expected));
    std::unique_ptr<ROOTDIR> sub(directory.OpenSubDirectory(Wide("any")));
    EXPECT_NE(dynamic_cast<SAVE_ROOTDIR*>(sub.get()), nullptr);
}

TEST_F(SavedStateRootDirTest, PackedDirectoryKeepsNamesAndBytesAcrossASave) {
    // Larger than ReadRest's buffer, so reading it back takes 23 full pieces of 512 bytes and one
    // of 224.
    const std::string big(12000, 'z');
    {
        // Flush is not called in this test: the file is compared after the inner scope has
        // destroyed the directory, and a second object then has to rebuild everything from that
        // file.
        PACKED_ROOTDIR packed(Utf8("userdata"), Wide("pack.bin"));
        EXPECT_EQ(packed.GetEntryCount(), 0);
        // Written in the order b, a, c, so the sorted order expected in the file cannot come from
        // the order of writing.
        WriteText(packed, "b/second", "22");
        WriteText(packed, "a", "1");
        WriteText(packed, "c", big);
    }
    // Names in byte order, each with its data.
    EXPECT_EQ(device_.Read("/userdata/pack.bin"),
              Le32(3) + Entry("a", "1") + Entry("b/second", "22") + Entry("c", big));

    PACKED_ROOTDIR packed(Utf8("userdata"), Wide("pack.bin"));
    EXPECT_EQ(packed.GetEntryCount(), 3);
    EXPECT_EQ(ReadText(packed, "a"), "1");
    EXPECT_EQ(ReadText(packed, "b/second"), "22");
    EXPECT_EQ(ReadText(packed, "c"), big);
    std::unique_ptr<FILE_INFO> info(packed.GetFileInfo(Utf8("c")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 12000);
    EXPECT_EQ(info->writable, 1);

    // Create-always empties a name; open-existing needs it; others give none.
    std::unique_ptr<FILE_STREAM> emptied(packed.Open(Utf8("a"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->GetSize(), 0);
    EXPECT_EQ(packed.Open(Utf8("nope"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    // This name exists, and still OPEN_ALWAYS gives no stream. For the unknown name in the next
    // call it creates nothing either, which is why the count below is still 3.
    EXPECT_EQ(packed.Open(Utf8("a"), OPEN_READ, OPEN_ALWAYS_DISPOSITION), nullptr);
    EXPECT_EQ(packed.Open(Utf8("nope"), OPEN_WRITE, OPEN_ALWAYS_DISPOSITION), nullptr);
    EXPECT_EQ(packed.GetFileInfo(Utf8("nope")), nullptr);
    EXPECT_EQ(packed.GetEntryCount(), 3);
    EXPECT_TRUE(packed.DeleteFile(Utf8("b/second")));
    // The first call removed the name, so a second delete reports that there was nothing to
    // remove.
    EXPECT_FALSE(packed.DeleteFile(Utf8("b/second")));
}

TEST_F(SavedStateRootDirTest, StreamsOverAReplacedEntryStayUsable) {
    PACKED_ROOTDIR packed(Utf8("userdata"), Wide("live.bin"));
    WriteText(packed, "x", "old");
    std::unique_ptr<FILE_STREAM> reader(packed.Open(Utf8("x"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(reader, nullptr);
    WriteText(packed, "x", "new");
    EXPECT_TRUE(packed.DeleteFile(Utf8("x")));
    // The reader was opened before the rewrite and the delete. It must go on serving the bytes it
    // was opened on, so an entry's data has to outlive its place in the directory.
    EXPECT_EQ(ReadRest(*reader), "old");
}

TEST_F(SavedStateRootDirTest, DamagedPackedFilesKeepTheCompleteEntries) {
    test_support::LOG_CAPTURE log("file");
    // The second name is stored with a backslash but looked up below as "dir/two", so separators
    // are unified on loading.
    const std::string two = Entry("one", "1") + Entry("dir\\two", "22");
    const struct {
        const char* what;
        std::string bytes;
        int32_t entries;
    } cases[] = {
        {"name beyond the end", Le32(3) + two + Le32(50) + "abc", 2},
        {"data beyond the end", Le32(3) + two + Le32(1) + "t" + '\x02' + Le32(99) + "short", 2},
        {"count beyond the entries", Le32(7) + two, 2},
        {"type without data", Le32(3) + two + Le32(1) + "n" + '\x01', 2},
        {"unknown type", Le32(3) + Le32(1) + "u" + '\x05' + two, 2},
        {"a zero byte ends the name", Le32(1) + Entry(std::string("ab\0cd", 5), "v"), 1},
        {"too short for a count", "\x01\x00", 0},
    };
    // The count in the file is an upper limit: with 7 announced and two present, two are kept. An
    // entry cut off by the end of the file is dropped without losing those before it. The entry of
    // type 5 is skipped after its type byte, so the two entries behind it are still found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device_.Write("/userdata/damaged.bin", c.bytes);
        PACKED_ROOTDIR packed(Utf8("userdata"), Wide("damaged.bin"));
        EXPECT_EQ(packed.GetEntryCount(), c.entries);
        if (c.entries == 2) {
            EXPECT_EQ(ReadText(packed, "one"), "1");
            EXPECT_EQ(ReadText(packed, "dir/two"), "22");
        }
        if (c.entries == 1) {
            EXPECT_EQ(ReadText(packed, "ab"), "v");
        }
    }
    // The log covers all rounds, but the entry name "n" occurs in one case, so the message is
    // expected once.
    EXPECT_EQ(log.Count("file", 2, "Unkown entry type in: damaged.bin, entry name: n."), 1);
}

TEST_F(SavedStateRootDirTest, APackedDirectoryThatCannotBeSavedSaysSo) {
    test_support::LOG_CAPTURE log("file");
    PACKED_ROOTDIR packed(Utf8("userdata"), Wide("stuck.bin"));
    WriteText(packed, "k", "v");
    // Flush writes to the name with ".new" appended, so failing that one file is enough to make
    // the save fail.
    userdata_->FailWrites("stuck.bin.new");
    EXPECT_FALSE(packed.Flush());
    EXPECT_EQ(log.Count("file", 2, "Failed to flush data to stuck.bin."), 1);
    // A failed save keeps the entries in memory. That is what lets the same Flush succeed once
    // writing works again, with no need to write "k" a second time.
    EXPECT_EQ(packed.GetEntryCount(), 1);
    userdata_->Heal();
    EXPECT_TRUE(packed.Flush());
    EXPECT_EQ(device_.Read("/userdata/stuck.bin"), Le32(1) + Entry("k", "v"));
}

TEST_F(SavedStateRootDirTest, TheFactoryMakesTheSavedStateDirectories) {
    ROOTDIR_FACTORY factory;
    std::unique_ptr<ROOTDIR> save(factory.CreateSaveRoot());
    EXPECT_NE(dynamic_cast<SAVE_ROOTDIR*>(save.get()), nullptr);
    {
        // The inner scope destroys the packed directory before its file is compared, as no Flush
        // is called here.
        std::unique_ptr<ROOTDIR> packed(factory.CreatePackedRoot(Utf8("userdata"), Wide("made.bin")));
        ASSERT_NE(packed, nullptr);
        WriteText(*packed, "f", "data");
    }
    EXPECT_EQ(device_.Read("/userdata/made.bin"), Le32(1) + Entry("f", "data"));
    std::unique_ptr<ROOTDIR> null(factory.CreateNullRoot());
    EXPECT_NE(null, nullptr);
}

}  // namespace

}  // namespace saved_state_rootdirs_test
