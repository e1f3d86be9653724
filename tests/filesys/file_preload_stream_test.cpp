/*
 * These tests check a stream that keeps a file in memory as blocks of 8192 bytes. A block is
 * loaded from the inner stream either when a read needs it or ahead of time by a worker thread
 * after Prefetch. The shared FILE_DATA behind the inner stream records its reads, so the tests can
 * tell whether data came from memory or was fetched again. It can also delay or fail reads, which
 * exposes races and errors. A thread server is set up before each test and deleted after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "filesys/file_preload_stream.h"
#include "filesys/filesys.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/filesys/file_cache_test_support.h"

namespace file_cache_test {
namespace {

class PreloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = new THREAD_SERVER;
        server_->Init();
    }
    // Streams are local to the test bodies, so they are destroyed, along with their pending
    // prefetches, before the server goes.
    void TearDown() override { delete server_; }

    // The constructor takes over the inner stream and sets the caller's pointer to null, which is
    // why it needs a named variable. The caller keeps the file data to count reads or inject
    // faults.
    std::unique_ptr<FILE_PRELOAD_STREAM> Open(const std::shared_ptr<FILE_DATA>& file) {
        FILE_STREAM* inner = new MEMORY_FILE(file);
        std::unique_ptr<FILE_PRELOAD_STREAM> stream(new FILE_PRELOAD_STREAM(inner));
        EXPECT_EQ(inner, nullptr);
        return stream;
    }
    // Both the end and a failure give an empty string. Pass got to tell them apart: 0 is the end,
    // -1 an error.
    static std::string Read(FILE_STREAM& stream, uint32_t length, int32_t* got = nullptr) {
        std::string buffer(length, '\0');
        const int32_t count = stream.Read(&buffer[0], length);
        if (got) *got = count;
        return count > 0 ? buffer.substr(0, static_cast<size_t>(count)) : std::string();
    }
    // Waits (up to 5 s) until the worker has drained the queue.
    static bool WaitIdle(FILE_PRELOAD_STREAM& stream) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (stream.HasWorkerTimer() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more instead of reporting a timeout, so a queue drained right at the deadline
        // still counts as idle.
        return !stream.HasWorkerTimer();
    }

    THREAD_SERVER* server_ = nullptr;
};

// The block count is size / 8192 + 1 and the last block holds size % 8192 bytes. So 8192 bytes
// make two blocks, the second empty, and 24577 bytes make four, the last with one byte.
TEST_F(PreloadTest, BlocksCoverTheFileWithAFinalPartialOrEmptyBlock) {
    struct Case {
        size_t size;
        uint32_t blocks;
        uint32_t lastLength;
    } cases[] = {{0, 1, 0}, {50, 1, 50}, {8191, 1, 8191}, {8192, 2, 0}, {8200, 2, 8}, {3 * 8192 + 1, 4, 1}};
    for (const Case& c : cases) {
        std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(MakeFile("blocks.bin", Pattern(c.size))));
        EXPECT_EQ(stream->GetBlockCount(), c.blocks) << c.size;
        EXPECT_EQ(stream->GetBlockLength(c.blocks - 1), c.lastLength) << c.size;
        if (c.blocks > 1) {
            EXPECT_EQ(stream->GetBlockLength(0), 8192u) << c.size;
        }
        EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(c.size));
    }
}

TEST_F(PreloadTest, ReadsLoadTheirBlocksOnceAndStopAtTheEnd) {
    auto file = MakeFile("r.bin", Pattern(8200, 1));
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
    // Across the block boundary: both blocks load, each copies its part.
    ASSERT_TRUE(stream->Seek(8180, SEEK_FROM_START));
    // The read covers 8180 to 8194: 12 bytes come from the first block and 3 from the second.
    EXPECT_EQ(Read(*stream, 15), file->bytes.substr(8180, 15));
    // Whole blocks are fetched whatever the request, and the last is cut to the 8 bytes that
    // exist.
    EXPECT_EQ(file->Reads(), (std::vector<std::pair<int64_t, uint32_t>>{{0, 8192}, {8192, 8}}));
    // 100 bytes at 8150 of 8200: 50, nothing read beyond the end.
    ASSERT_TRUE(stream->Seek(8150, SEEK_FROM_START));
    EXPECT_EQ(Read(*stream, 100), file->bytes.substr(8150, 50));
    EXPECT_EQ(stream->GetPosition(), 8200);
    int32_t got;
    Read(*stream, 10, &got);
    // Reading at the end gives 0 and no error, unlike a failed load.
    EXPECT_EQ(got, 0);
    EXPECT_EQ(stream->GetError(), 0);
    ASSERT_TRUE(stream->Seek(0, SEEK_FROM_START));
    EXPECT_EQ(Read(*stream, 9000), file->bytes);
    // All the later reads were served from the two blocks loaded at first.
    EXPECT_EQ(file->ReadCount(), 2);
}

// The cases share one stream, so each starts where the one before stopped: from 15, moving on by
// 100 is cut to 50. Out-of-range targets succeed with a clamped position, and only an unknown
// origin fails, leaving the position at 40.
TEST_F(PreloadTest, SeeksAreClampedToTheData) {
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(MakeFile("s.bin", Pattern(50))));
    struct Case {
        int64_t offset;
        int origin;
        int64_t position;
    } cases[] = {{-100, SEEK_FROM_END, 0}, {10, SEEK_FROM_START, 10}, {5, SEEK_FROM_CURRENT, 15},
                 {100, SEEK_FROM_CURRENT, 50}, {-1, SEEK_FROM_START, 0}, {-10, SEEK_FROM_END, 40}};
    for (const Case& c : cases) {
        EXPECT_TRUE(stream->Seek(c.offset, c.origin));
        EXPECT_EQ(stream->GetPosition(), c.position) << c.offset << " " << c.origin;
    }
    EXPECT_FALSE(stream->Seek(0, 7));
    EXPECT_EQ(stream->GetError(), SEEK_FAILED);
    EXPECT_EQ(stream->GetPosition(), 40);
}

TEST_F(PreloadTest, WritesAndTruncationAreRefused) {
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(MakeFile("w.bin", Pattern(50))));
    EXPECT_EQ(stream->Write("x", 1), -1);
    EXPECT_EQ(stream->GetError(), FILE_PRELOAD_STREAM::NOT_SUPPORTED);
    EXPECT_FALSE(stream->Truncate());
    EXPECT_EQ(stream->GetError(), FILE_PRELOAD_STREAM::NOT_SUPPORTED);
    EXPECT_EQ(stream->GetSize(), 50);
    // The refusal of Truncate no longer shows after the successful size query.
    EXPECT_EQ(stream->GetError(), 0);
}

TEST_F(PreloadTest, AFailedBlockLoadReportsErrorSix) {
    auto file = MakeFile("f.bin", Pattern(20000, 2));
    // Offset 9000 lies in the second block, which spans 8192 to 16383, so the first one loads
    // normally.
    file->failReadAt = 9000;
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
    // The first block is fine; the read ends where the second fails.
    EXPECT_EQ(Read(*stream, 10000), file->bytes.substr(0, 8192));
    // The partial read returns its 8192 good bytes and also sets the error, so a short count has
    // to be checked against GetError. The next read has nothing to deliver and returns -1.
    EXPECT_EQ(stream->GetError(), FILE_READ_FAILED);
    int32_t got;
    Read(*stream, 10, &got);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(stream->GetError(), FILE_READ_FAILED);
    EXPECT_FALSE(stream->IsBlockLoaded(1));
}

TEST_F(PreloadTest, PrefetchLoadsBlocksOnTheWorkerThread) {
    auto file = MakeFile("p.bin", Pattern(5 * 8192 + 10, 3));
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
    // The range ends at 32768, exactly where block 4 begins, and that block is loaded too: blocks
    // 1 to 4, four reads.
    stream->Prefetch(8192, 3 * 8192);
    ASSERT_TRUE(WaitIdle(*stream));
    for (uint32_t i = 0; i < stream->GetBlockCount(); ++i) EXPECT_EQ(stream->IsBlockLoaded(i), i >= 1 && i <= 4) << i;
    EXPECT_EQ(file->ReadCount(), 4);
    // Loaded blocks are served from memory.
    ASSERT_TRUE(stream->Seek(8192, SEEK_FROM_START));
    EXPECT_EQ(Read(*stream, 4 * 8192), file->bytes.substr(8192, 4 * 8192));
    EXPECT_EQ(file->ReadCount(), 4);
    // A range of loaded blocks queues nothing and starts no timer.
    stream->Prefetch(8192, 8192);
    EXPECT_FALSE(stream->HasWorkerTimer());
    EXPECT_EQ(stream->GetQueuedCount(), 0u);
    // A range past the end is cut there.
    stream->Prefetch(0, 1000000);
    ASSERT_TRUE(WaitIdle(*stream));
    EXPECT_TRUE(stream->IsBlockLoaded(0));
    EXPECT_TRUE(stream->IsBlockLoaded(5));
    // Only blocks 0 and 5 were still to be loaded, which brings four reads to six.
    EXPECT_EQ(file->ReadCount(), 6);
}

TEST_F(PreloadTest, PrefetchUpToTheEndOfWholeBlocksIsNoError) {
    // The range reaches the empty last block of a file of whole blocks.
    auto file = MakeFile("whole.bin", Pattern(2 * 8192, 8));
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
    ASSERT_EQ(stream->GetBlockCount(), 3u);
    stream->Prefetch(0, 2 * 8192);
    ASSERT_TRUE(WaitIdle(*stream));
    EXPECT_EQ(stream->GetError(), 0);
    EXPECT_TRUE(stream->IsBlockLoaded(1));
    // The empty third block costs no read of the file, and the read past the end below does not
    // add one either.
    EXPECT_EQ(file->ReadCount(), 2);
    EXPECT_EQ(Read(*stream, 3 * 8192), file->bytes);
    EXPECT_EQ(stream->GetError(), 0);
    EXPECT_EQ(file->ReadCount(), 2);
}

TEST_F(PreloadTest, ReadsAndThePrefetchWorkerLoadEachBlockOnce) {
    auto file = MakeFile("race.bin", Pattern(40 * 8192, 4));
    // The delay keeps the worker busy while the test thread reads the same blocks. Exactly 40
    // reads for 40 full blocks means neither side repeated a load of the other.
    file->readDelayMs = 1;
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
    stream->Prefetch(0, 40 * 8192);
    EXPECT_EQ(Read(*stream, 40 * 8192), file->bytes);
    ASSERT_TRUE(WaitIdle(*stream));
    EXPECT_EQ(file->ReadCount(), 40);
}

TEST_F(PreloadTest, DestroyingAStreamWhilePrefetchRunsIsClean) {
    for (int round = 0; round < 5; ++round) {
        auto file = MakeFile("gone.bin", Pattern(64 * 8192, 5));
        file->readDelayMs = 2;
        std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
        stream->Prefetch(0, 64 * 8192);
        // Waits of 0 to 12 ms hit the worker at different stages. Loading 64 blocks at 2 ms each
        // takes far longer, so work is still pending when the stream is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        stream.reset();
        // Nothing loads after the stream is gone.
        const int reads = file->ReadCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(file->ReadCount(), reads);
    }
}

TEST_F(PreloadTest, ClonesReadTheSameDataUnlessTheInnerStreamCannotBeCloned) {
    auto file = MakeFile("c.bin", Pattern(9000, 6));
    std::unique_ptr<FILE_PRELOAD_STREAM> stream(Open(file));
    std::unique_ptr<FILE_STREAM> clone(stream->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Read(*clone, 9000), file->bytes);

    FILE_STREAM* fixed = new MEMORY_FILE(file);
    // The flag must be set before the stream is built, because its constructor sets this pointer
    // to null.
    static_cast<MEMORY_FILE*>(fixed)->cloneable = false;
    FILE_PRELOAD_STREAM single(fixed);
    EXPECT_EQ(single.Clone(), nullptr);
    EXPECT_EQ(single.GetError(), FILE_PRELOAD_STREAM::NOT_SUPPORTED);
}

TEST_F(PreloadTest, TheFileSystemWrapsAStreamAndTakesItOver) {
    FILESYS fileSystem;
    auto file = MakeFile("fs.bin", Pattern(100, 7));
    FILE_STREAM* inner = new MEMORY_FILE(file);
    ASSERT_TRUE(inner->Seek(40, SEEK_FROM_START));
    std::unique_ptr<FILE_STREAM> stream(fileSystem.CreatePreloadStream(inner));
    EXPECT_EQ(inner, nullptr);
    ASSERT_NE(stream, nullptr);
    // The position is taken from the inner stream.
    EXPECT_EQ(stream->GetPosition(), 40);
    // From position 40, a request for 100 bytes gets the remaining 60.
    EXPECT_EQ(Read(*stream, 100), file->bytes.substr(40));

    FILE_STREAM* none = nullptr;
    // A null inner stream gives a null result instead of an empty stream.
    EXPECT_EQ(fileSystem.CreatePreloadStream(none), nullptr);
}

}  // namespace
}  // namespace file_cache_test
