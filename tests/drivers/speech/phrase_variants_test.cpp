/*
 * Checks the table of phrases and their variant counts from its two sources: cache bytes, read
 * with ReadCache and written back with WriteCache, and file titles added one at a time. The
 * entries are kept ordered by name, which is why the tests can address them by index.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "basic/memory.h"
#include "drivers/speech/phrase_variants.h"
#include "filesys/buffered_reader.h"
#include "filesys/memory_block_stream.h"
#include "filesys/memory_image_stream.h"
#include "tests/drivers/speech/speech_test_support.h"
#include "tests/support/test_support.h"

namespace speech_test {
namespace {

BUFFERED_READER* Reader(const std::string& bytes) {
    // The extra byte keeps the allocation from being empty when the input is, as in the shortest
    // cut below. The caller owns the returned reader.
    uint8_t* data = static_cast<uint8_t*>(AllocMemory(bytes.size() + 1));
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return new BUFFERED_READER(new MEMORY_IMAGE_STREAM(data, int64_t(bytes.size())), 64);
}

// The entry written independently (tools-side, by the corpus seed) reads
// back: count 2, "left" 1 and "turn" 3, in table order.
TEST(PhraseVariantsTest, EntryWrittenElsewhereReadsBackAndWritesTheSameBytes) {
    const char* source = std::getenv("MERGEBOX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string bytes =
        testing_support::ReadFile(std::string(source) + "/tests/fuzz/corpus/speech_variants_cache/valid");
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<BUFFERED_READER> reader(Reader(bytes));
    PHRASE_VARIANTS variants;
    ASSERT_TRUE(variants.ReadCache(*reader));
    ASSERT_EQ(variants.GetEntries().size(), 2u);
    EXPECT_EQ(Narrow(variants.GetEntries()[0].name), "left");
    EXPECT_EQ(variants.GetEntries()[0].count, 1);
    EXPECT_EQ(Narrow(variants.GetEntries()[1].name), "turn");
    EXPECT_EQ(variants.GetEntries()[1].count, 3);

    MEMORY_BLOCK_STREAM written(64);
    ASSERT_TRUE(variants.WriteCache(written));
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    ASSERT_TRUE(written.Seek(0, 0));
    // One byte larger than the entry, so that a WriteCache which wrote too much would show in the
    // number of bytes read.
    std::string copy(bytes.size() + 1, '\0');
    EXPECT_EQ(written.Read(&copy[0], uint32_t(copy.size())), int32_t(bytes.size()));
    copy.resize(bytes.size());
    EXPECT_EQ(copy, bytes);

    // Every cut of the entry is refused and leaves the table empty.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // The first cut, of length 0, meets a table still holding the two entries read above, so a
        // failed read has to clear old contents too.
        std::unique_ptr<BUFFERED_READER> cut(Reader(bytes.substr(0, length)));
        EXPECT_FALSE(variants.ReadCache(*cut)) << length;
        EXPECT_TRUE(variants.IsEmpty());
    }
}

TEST(PhraseVariantsTest, FileTitlesCountVariantsOfTheirPhrase) {
    PHRASE_VARIANTS variants;
    // "Turn__01" and "turn__02" fold to one phrase with count 2. "turn_03" has a single
    // underscore, "__01" no phrase and "x__1a" a suffix that is not all digits, so these three add
    // nothing.
    for (const char* title : {"Turn__01", "turn__02", "turn_03", "__01", "x__1a", "left__07", "go__99"}) {
        variants.AddFileTitle(Wide(title));
    }
    ASSERT_EQ(variants.GetEntries().size(), 3u);
    EXPECT_EQ(Narrow(variants.GetEntries()[0].name), "go");
    EXPECT_EQ(Narrow(variants.GetEntries()[1].name), "left");
    EXPECT_EQ(Narrow(variants.GetEntries()[2].name), "turn");
    EXPECT_EQ(variants.GetEntries()[2].count, 2);
    // The number may exceed the count: 5 is brought into the range of the two variants. A phrase
    // without variants comes back unchanged.
    EXPECT_EQ(Narrow(variants.Choose(Wide("turn"), 5)), "turn__01");
    EXPECT_EQ(Narrow(variants.Choose(Wide("right"), 5)), "right");
}

}  // namespace
}  // namespace speech_test
