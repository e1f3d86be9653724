#include "services/fonts/freetype_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filesys/memory_block_stream.h"

namespace {

// A file in memory that counts the reads made of it.
class COUNTED_FILE : public MEMORY_BLOCK_STREAM {
public:
    explicit COUNTED_FILE(const std::string& bytes, int* reads) : MEMORY_BLOCK_STREAM(1024), reads_(reads) {
        EXPECT_EQ(Write(bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
    }
    int32_t Read(void* buffer, uint32_t length) override {
        ++*reads_;
        return pastEnd_ ? 0 : MEMORY_BLOCK_STREAM::Read(buffer, length);
    }
    // Past the end, as a file on disk: nothing to read there (the memory
    // stream itself would grow).
    bool Seek(int64_t offset, int origin) override {
        pastEnd_ = origin == 0 && offset > GetSize();
        return pastEnd_ || MEMORY_BLOCK_STREAM::Seek(offset, origin);
    }

private:
    int* reads_;
    bool pastEnd_ = false;
};

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

TEST(FontFileReader, AnswersEveryReadAsTheFileWould) {
    const unsigned long block = FONT_FILE_READER::BLOCK_BYTES;
    const std::string bytes = Pattern(5 * block + 123);
    int reads = 0;
    FONT_FILE_READER reader(new COUNTED_FILE(bytes, &reads));
    struct Case {
        unsigned long offset, count;
    } cases[] = {
        {0, 2},                      // a header field
        {block - 3, 10},             // across two blocks
        {2 * block + 17, block / 2}, // the largest read kept
        {100, 3 * block},            // larger: from the file at once
        {bytes.size() - 5, 20},      // past the end: what is there
        {bytes.size(), 4},           // at the end: nothing
        {bytes.size() + block, 4},   // beyond it: nothing
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
        std::vector<unsigned char> got(c.count + 1, 0xEE);
        const unsigned long read = reader.Read(c.offset, got.data(), c.count);
        const size_t expected = c.offset >= bytes.size() ? 0 : std::min<size_t>(c.count, bytes.size() - c.offset);
        ASSERT_EQ(read, expected);
        const size_t from = std::min<size_t>(c.offset, bytes.size());
        EXPECT_EQ(std::string(got.begin(), got.begin() + long(read)), bytes.substr(from, read));
        EXPECT_EQ(got[c.count], 0xEE) << "written past the count";
    }
}

// Scattered small reads of a few regions read each region's block once,
// also after other regions were visited in between.
TEST(FontFileReader, SmallReadsInAFewRegionsReadEachBlockOnce) {
    const unsigned long block = FONT_FILE_READER::BLOCK_BYTES;
    const std::string bytes = Pattern(64 * block);
    int reads = 0;
    FONT_FILE_READER reader(new COUNTED_FILE(bytes, &reads));
    const unsigned long regions[] = {0, 10 * block + 40, 40 * block + 7, 63 * block};
    unsigned char got[8];
    for (int round = 0; round < 50; ++round) {
        for (unsigned long region : regions) {
            const unsigned long offset = region + (round * 37) % 1000;
            ASSERT_EQ(reader.Read(offset, got, 2), 2ul);
            EXPECT_EQ(std::string(got, got + 2), bytes.substr(offset, 2));
        }
    }
    EXPECT_EQ(reads, 4);

    // Blocks beyond those kept push out the one used longest ago.
    reads = 0;
    for (unsigned long i = 0; i <= FONT_FILE_READER::BLOCK_COUNT; ++i) {
        ASSERT_EQ(reader.Read((20 + i) * block, got, 1), 1ul);
    }
    EXPECT_EQ(reads, int(FONT_FILE_READER::BLOCK_COUNT) + 1);
    reads = 0;
    ASSERT_EQ(reader.Read((20 + FONT_FILE_READER::BLOCK_COUNT) * block + 5, got, 1), 1ul);
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(reader.Read(20 * block, got, 1), 1ul);
    EXPECT_EQ(reads, 1);
}

}  // namespace
