/*
 * Tests MEMORY_BLOCK_STREAM, which keeps its bytes in blocks of the size given at construction.
 * Writing, seeking ahead and CopyFrom grow it, and Truncate cuts it at the position. Expected
 * contents come from Counting, and block sizes of 100 and 64 make reads and copies cross block
 * edges. Sizes, positions and block counts are checked besides the bytes, since right data alone
 * would not reveal wrong bookkeeping.
 */
#include "filesys/memory_block_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/filesys/filesys_test_support.h"

namespace memory_block_stream_test {

using filesys_test::BYTES_STREAM;

namespace {

std::string Counting(size_t n) {
    std::string bytes(n, '\0');
    // The period 251 is no multiple of the block sizes, so blocks start differently: bytes 100,
    // 200 and 300 hold 100, 200 and 49. A mixed-up block therefore shows.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// A stream of block size 100 holding n counting bytes, at position n.
void Fill(MEMORY_BLOCK_STREAM& stream, size_t n) {
    const std::string bytes = Counting(n);
    // A failed assertion leaves only Fill, and the calling test runs on.
    ASSERT_EQ(stream.Write(bytes.data(), static_cast<uint32_t>(n)), static_cast<int32_t>(n));
}

TEST(MemoryBlockStream, ReadsBackWhatWasWrittenAcrossBlocks) {
    MEMORY_BLOCK_STREAM stream(100);
    Fill(stream, 250);
    EXPECT_EQ(stream.GetSize(), 250);
    EXPECT_EQ(stream.GetPosition(), 250);
    // 250 bytes take two full blocks and a half-filled third.
    EXPECT_EQ(stream.GetBlockCount(), 3);

    ASSERT_TRUE(stream.Seek(100, 0));  // lands in the second block at offset 0
    char buffer[10];
    ASSERT_EQ(stream.Read(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), Counting(250).substr(100, 10));

    ASSERT_TRUE(stream.Seek(0, 0));
    std::string all(300, '\0');
    // Asks past the end: the count is cut to 250, and a further read returns 0 and not an error.
    ASSERT_EQ(stream.Read(&all[0], 300), 250);
    EXPECT_EQ(all.substr(0, 250), Counting(250));
    EXPECT_EQ(stream.Read(buffer, 10), 0);
}

TEST(MemoryBlockStream, SeeksMoveAsTheTableSays) {
    // Origin 0 counts from the start, 1 from the position and 2 back from the end, so an end
    // offset is subtracted: 10 - 3 = 7, and 10 - (-5) = 15. The last row would land on 5 if its
    // offset were cut to 32 bits.
    struct CASE {
        const char* name;
        size_t filled;
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
        int64_t size;
    } cases[] = {
        {"from the start past the size grows it", 10, 50, 0, true, 50, 50},
        {"from the end by 3", 10, 3, 2, true, 7, 10},
        {"from the end by the size", 10, 10, 2, true, 0, 10},
        {"from the end by more than the size", 10, 11, 2, false, 10, 10},
        {"from the end with a negative offset lands beyond it", 10, -5, 2, true, 15, 15},
        {"negative from the start", 10, -1, 0, false, 10, 10},
        {"back from the current position", 10, -4, 1, true, 6, 10},
        {"back before the start", 10, -11, 1, false, 10, 10},
        {"forward from the current position", 10, 95, 1, true, 105, 105},
        {"unknown origin", 10, 0, 3, false, 10, 10},
        {"gigabytes ahead", 10, int64_t(3) << 30, 0, false, 10, 10},
        {"beyond 32 bits", 10, (int64_t(1) << 32) + 5, 0, false, 10, 10},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        MEMORY_BLOCK_STREAM stream(100);
        Fill(stream, c.filled);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.ok);
        // A refused seek leaves position and size as they were and sets no error.
        EXPECT_EQ(stream.GetPosition(), c.position);
        EXPECT_EQ(stream.GetSize(), c.size);
        EXPECT_EQ(stream.GetError(), 0);
    }
}

TEST(MemoryBlockStream, ABackwardRelativeSeekReadsTheRightBytes) {
    MEMORY_BLOCK_STREAM stream(100);
    Fill(stream, 250);
    ASSERT_TRUE(stream.Seek(-130, 1));  // 120: second block, offset 20
    char byte = 0;
    ASSERT_EQ(stream.Read(&byte, 1), 1);
    EXPECT_EQ(byte, Counting(250)[120]);
    EXPECT_EQ(stream.GetBlockCount(), 3);
}

TEST(MemoryBlockStream, TruncateFreesTheBlocksAfterThePosition) {
    MEMORY_BLOCK_STREAM stream(100);
    Fill(stream, 250);
    ASSERT_TRUE(stream.Seek(150, 0));
    EXPECT_TRUE(stream.Truncate());
    EXPECT_EQ(stream.GetSize(), 150);
    // The third block began at 200 and is freed; the second stays, half used.
    EXPECT_EQ(stream.GetBlockCount(), 2);
    ASSERT_TRUE(stream.Seek(0, 0));
    std::string all(200, '\0');
    EXPECT_EQ(stream.Read(&all[0], 200), 150);
    EXPECT_EQ(all.substr(0, 150), Counting(150));

    // Writing on after a truncation grows it again.
    ASSERT_TRUE(stream.Seek(0, 2));
    // Fill writes at the position, here the end: 150 + 100 = 250.
    Fill(stream, 100);
    EXPECT_EQ(stream.GetSize(), 250);
}

TEST(MemoryBlockStream, AnswersItsFixedQueries) {
    MEMORY_BLOCK_STREAM stream(5000);
    EXPECT_EQ(stream.GetStreamFlags(), 3u);
    EXPECT_TRUE(stream.IsSeekable());
    EXPECT_FALSE(stream.IsReadOnly());
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(stream.Clone(), nullptr);
    EXPECT_TRUE(stream.GetName().IsEmpty());
    EXPECT_EQ(stream.GetObjectSize(), sizeof(MEMORY_BLOCK_STREAM));
}

TEST(MemoryBlockStream, CopyFromFillsBlocksAndCopyToHandsThemOn) {
    const std::string bytes = Counting(730);
    BYTES_STREAM source(bytes);
    MEMORY_BLOCK_STREAM stream(100);
    EXPECT_EQ(stream.CopyFrom(source, 730), 730u);
    EXPECT_EQ(stream.GetSize(), 730);
    EXPECT_EQ(stream.GetPosition(), 730);

    ASSERT_TRUE(stream.Seek(30, 0));
    // The start at 30 and the block size of 64 keep source and target edges apart, so the copied
    // pieces straddle the target's blocks.
    MEMORY_BLOCK_STREAM copy(64);
    EXPECT_EQ(stream.CopyTo(copy, 1000), 700u);  // cut to the rest
    EXPECT_EQ(stream.GetPosition(), 730);
    ASSERT_TRUE(copy.Seek(0, 0));
    std::string out(700, '\0');
    ASSERT_EQ(copy.Read(&out[0], 700), 700);
    EXPECT_EQ(out, bytes.substr(30));
}

TEST(MemoryBlockStream, CopyFromKeepsOnlyTheBytesTheSourceDelivered) {
    BYTES_STREAM source(Counting(150));
    source.failReadAt = 120;
    MEMORY_BLOCK_STREAM stream(100);
    // The second piece, bytes 100 to 149, meets the failure at 120 and is dropped whole, so count
    // and size stop at the first full block.
    EXPECT_EQ(stream.CopyFrom(source, 150), 100u);
    EXPECT_EQ(stream.GetSize(), 100);
}

}  // namespace

}  // namespace memory_block_stream_test
