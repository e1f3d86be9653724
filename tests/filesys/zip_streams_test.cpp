/*
 * Checks the two streams that ZIP_ROOTDIR::Open hands out: a ZIP_WINDOW_STREAM for stored entries,
 * which can seek freely inside the entry, and a ZIP_ENTRY_STREAM for deflated ones, which reads
 * forwards and can go back only to the start. Both must give the same bytes whatever the read
 * size, refuse writes, and stay independent of other streams over the same archive. They differ in
 * what Clone does: a window's clone goes on from the same position, a deflated entry's clone
 * begins again at 0.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "basic/hash128.h"
#include "basic/memory_buffer.h"
#include "filesys/file_info.h"
#include "filesys/zip_entry_stream.h"
#include "filesys/zip_window_stream.h"
#include "tests/filesys/zip_test_support.h"

namespace zip_streams_test {

using fs_test::Narrow;
using fs_test::Utf8;
using zip_test::ReadRest;
using zip_test::ZipTest;

namespace {

class ZipStreamsTest : public ZipTest {
protected:
    std::unique_ptr<FILE_STREAM> OpenEntry(ZIP_ROOTDIR& dir, const std::string& path) {
        std::unique_ptr<FILE_STREAM> stream(dir.Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        // Reports a failure but still returns null, so callers that go on to use the stream check
        // it again or would crash.
        EXPECT_NE(stream, nullptr) << path << " error " << dir.GetLastError();
        return stream;
    }
};

TEST_F(ZipStreamsTest, AStoredEntryIsAWindowOntoTheArchive) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("stored.zip");
    std::unique_ptr<FILE_STREAM> window = OpenEntry(*dir, "window.bin");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(dynamic_cast<ZIP_WINDOW_STREAM*>(window.get()), nullptr);
    EXPECT_TRUE(window->IsSeekable());
    EXPECT_EQ(window->GetSize(), 10);

    char buffer[20];
    // The request for 20 is cut to the entry's 10 bytes; without that bound the read would run on
    // into whatever follows in the archive. At the end the next read gives 0, not -1.
    ASSERT_EQ(window->Read(buffer, 20), 10);
    // A stored entry's data lies in the archive unchanged, here at offset 100, so it can be
    // compared with the raw file.
    EXPECT_EQ(std::string(buffer, 10), zip_test::Fixture("stored.zip").substr(100, 10));
    EXPECT_EQ(window->Read(buffer, 20), 0);

    // Position 10, just behind the last byte, is allowed, as the last seek in this group shows; 11
    // is not. A negative target and an unknown origin such as 7 fail as well.
    EXPECT_FALSE(window->Seek(11, SEEK_FROM_START));
    EXPECT_EQ(window->GetError(), SEEK_FAILED);
    EXPECT_FALSE(window->Seek(-1, SEEK_FROM_START));
    EXPECT_FALSE(window->Seek(0, 7));
    ASSERT_TRUE(window->Seek(-1, SEEK_FROM_END));
    EXPECT_EQ(window->GetPosition(), 9);
    ASSERT_EQ(window->Read(buffer, 20), 1);
    EXPECT_EQ(buffer[0], '9');
    // The read before this ended at 10, so three back is 7 and the rest is "789".
    ASSERT_TRUE(window->Seek(-3, SEEK_FROM_CURRENT));
    EXPECT_EQ(ReadRest(*window), "789");
    EXPECT_TRUE(window->Seek(10, SEEK_FROM_START));

    EXPECT_EQ(window->Write("x", 1), -1);
    EXPECT_FALSE(window->Flush());
    EXPECT_TRUE(window->IsReadOnly());
    EXPECT_TRUE(window->Truncate());
    // Compares just the tail, 10 + 1 + 10 = 21 characters, because the part before it depends on
    // where the archive was mounted.
    EXPECT_EQ(Narrow(window->GetName()).substr(Narrow(window->GetName()).size() - 21), "stored.zip\\window.bin");
}

TEST_F(ZipStreamsTest, WindowsOverOneArchiveReadTheirOwnBytes) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("stored.zip");
    std::unique_ptr<FILE_STREAM> first = OpenEntry(*dir, "window.bin");
    std::unique_ptr<FILE_STREAM> second = OpenEntry(*dir, "second.bin");
    ASSERT_TRUE(first && second);
    std::string a, b;
    // Taking turns byte by byte would mix up the texts if the two windows shared one file
    // position.
    for (int i = 0; i < 10; ++i) {
        char c;
        ASSERT_EQ(first->Read(&c, 1), 1);
        a += c;
        ASSERT_EQ(second->Read(&c, 1), 1);
        b += c;
    }
    EXPECT_EQ(a, "0123456789");
    EXPECT_EQ(b, "abcdefghij");

    // A clone reads on from the same place, on its own.
    ASSERT_TRUE(first->Seek(4, SEEK_FROM_START));
    std::unique_ptr<FILE_STREAM> clone(first->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ReadRest(*clone), "456789");
    EXPECT_EQ(ReadRest(*first), "456789");

    HASH128 one, two;
    first->Fingerprint(one);
    second->Fingerprint(two);
    // Both streams come from the same archive, so the fingerprint has to depend on the entry as
    // well as on the file.
    EXPECT_FALSE(HASH128::Equals(one, two));
}

TEST_F(ZipStreamsTest, ADeflatedEntryReadsTheSameBytesInAnyReadSize) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("deflated.zip");
    std::unique_ptr<FILE_STREAM> bulk = OpenEntry(*dir, "big.txt");
    ASSERT_NE(bulk, nullptr);
    ASSERT_NE(dynamic_cast<ZIP_ENTRY_STREAM*>(bulk.get()), nullptr);
    EXPECT_FALSE(bulk->IsSeekable());
    EXPECT_EQ(bulk->GetSize(), 5000);
    // One large read gives the reference text, which is checked against the archive's own CRC
    // before the other read sizes are compared with it.
    const std::string all = ReadRest(*bulk, 8192);
    ASSERT_EQ(all.size(), 5000u);
    std::unique_ptr<FILE_INFO> info(dir->GetFileInfo(Utf8("big.txt")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->checksum, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(all.data()), 5000)));

    // Sizes 1 and 100 divide 5000 evenly, while the others leave a short last piece: with 7, 714
    // full reads reach 4998 and 2 bytes remain.
    for (uint32_t size : {1u, 7u, 31u, 32u, 33u, 64u, 100u}) {
        std::unique_ptr<FILE_STREAM> stream = OpenEntry(*dir, "big.txt");
        EXPECT_EQ(ReadRest(*stream, size), all) << size;
        EXPECT_EQ(stream->GetPosition(), 5000);
    }
    // Reads that alternate between the look-ahead and the direct path.
    std::unique_ptr<FILE_STREAM> mixed = OpenEntry(*dir, "big.txt");
    std::string pieces;
    uint32_t size = 1;
    for (;;) {
        std::string buffer(size, '\0');
        const int32_t got = mixed->Read(&buffer[0], size);
        ASSERT_GE(got, 0);
        if (got == 0) break;
        pieces.append(buffer, 0, static_cast<size_t>(got));
        // Goes round 1, 40, 5. A round takes 46 bytes, so the switches between small and large
        // reads fall at different places in the text.
        size = size == 1 ? 40 : size == 40 ? 5 : 1;
    }
    EXPECT_EQ(pieces, all);
}

TEST_F(ZipStreamsTest, ADeflatedEntryOnlyRewinds) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("deflated.zip");
    std::unique_ptr<FILE_STREAM> stream = OpenEntry(*dir, "big.txt");
    ASSERT_NE(stream, nullptr);
    std::string first(500, '\0');
    ASSERT_EQ(stream->Read(&first[0], 500), 500);

    // Inflating runs forwards only, so going back to 100 is refused and the position stays at 500.
    // Skipping ahead is refused too, but a seek that stays where it is succeeds.
    EXPECT_FALSE(stream->Seek(100, SEEK_FROM_START));
    EXPECT_EQ(stream->GetError(), SEEK_FAILED);
    EXPECT_EQ(stream->GetPosition(), 500);
    EXPECT_FALSE(stream->Seek(10, SEEK_FROM_CURRENT));
    EXPECT_FALSE(stream->Seek(0, SEEK_FROM_END));
    EXPECT_TRUE(stream->Seek(0, SEEK_FROM_CURRENT));
    EXPECT_TRUE(stream->Seek(500, SEEK_FROM_START));
    EXPECT_EQ(stream->GetPosition(), 500);

    ASSERT_TRUE(stream->Seek(0, SEEK_FROM_START));
    EXPECT_EQ(stream->GetPosition(), 0);
    std::string again(500, '\0');
    // Reading the same 500 bytes again shows that the rewind restarts the decompression and does
    // not merely reset the position.
    ASSERT_EQ(stream->Read(&again[0], 500), 500);
    EXPECT_EQ(again, first);

    std::unique_ptr<FILE_STREAM> clone(stream->Clone());
    ASSERT_NE(clone, nullptr);
    // The original stands at 500 here; its clone starts afresh instead of taking over that place.
    EXPECT_EQ(clone->GetPosition(), 0);
    const std::string whole = ReadRest(*clone);
    EXPECT_EQ(whole.substr(0, 500), first);
    EXPECT_EQ(whole.size(), 5000u);
    // The original goes on where it was.
    EXPECT_EQ(ReadRest(*stream), whole.substr(500));

    EXPECT_EQ(stream->Write("x", 1), -1);
    EXPECT_FALSE(stream->Flush());
    EXPECT_TRUE(stream->IsReadOnly());
    const std::string name = Narrow(stream->GetName());
    // The tail is 12 + 1 + 7 = 20 characters: archive name, backslash, entry name.
    EXPECT_EQ(name.substr(name.size() - 20), "deflated.zip\\big.txt");
}

}  // namespace

}  // namespace zip_streams_test
