/*
 * Drives a block pipe first by hand and then with its threads: a reader fills free blocks from a
 * source, an optional digester hashes them, and a writer passes them to a sink and frees them. The
 * pipe is their shared state, and its fixed number of blocks limits how far the reader can run
 * ahead. The tests cover order, wrap-around, errors at either end, digest checkpoints and
 * destruction while a thread waits. Threads are polled with a time limit, so a stuck one fails an
 * assertion instead of blocking the poll.
 */
#include "filesys/block_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "filesys/md5_context.h"
#include "filesys/stream_block_digester.h"

#include "filesys/stream_block_reader.h"
#include "filesys/stream_block_writer.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_results.h"
#include "tests/filesys/transfer_test_support.h"

namespace {

using namespace transfer_test;

// Polls about once a millisecond for 5000 rounds, thus at least five seconds before giving up. The
// condition is asked once more after the last sleep, so a change during that sleep still counts.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Returns the context before Final, so that a digester can continue from these bytes as its
// checkpoint.
MD5_CONTEXT ContextOf(const std::string& bytes) {
    MD5_CONTEXT context;
    context.Init();
    context.Update(bytes.data(), uint32_t(bytes.size()));
    return context;
}

// Takes the context by value because Final changes it; the caller's copy can still be updated or
// finished later.
std::string HexOf(MD5_CONTEXT context) {
    context.Final();
    return context.GetDigest().ToHexString().GetText();
}

// Holds its first write until Release.
class HELD_SINK : public TEST_SINK {
public:
    int32_t Write(const void* data, uint32_t length) override {
        {
            // Waiting gives up the mutex, so Entered and Release can run while the write is held.
            // The inner scope ends the lock before the real write begins.
            std::unique_lock<std::mutex> lock(mutex_);
            entered_ = true;
            released_.wait(lock, [this] { return open_; });
        }
        return TEST_SINK::Write(data, length);
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag stays set, so later writes pass without waiting, and a Release that comes
        // before the first write is not lost.
        open_ = true;
        released_.notify_all();
    }
    bool Entered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool entered_ = false;
    bool open_ = false;
};

TEST(BlockPipe, HandsBlocksOutInOrderAndWrapsAround) {
    BLOCK_PIPE pipe(4, 16);
    EXPECT_FALSE(pipe.IsDataEventOpen());
    EXPECT_FALSE(pipe.IsSpaceEventOpen());
    for (int round = 0; round < 3; ++round) {
        BLOCK_PIPE::BLOCK* block = pipe.TakeFreeBlock();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->capacity, 16);
        // A block that is taken but not filled yields no data, yet producing is true: the consumer
        // has to wait rather than end.
        bool producing = false;
        EXPECT_EQ(pipe.PeekFilled(&producing), nullptr);  // still being filled
        EXPECT_TRUE(producing);
        pipe.FillDone(block);
        EXPECT_TRUE(pipe.IsDataEventOpen());
        EXPECT_EQ(pipe.PeekFilled(&producing), block);
        BlockPipePop(pipe);
        EXPECT_FALSE(pipe.IsDataEventOpen());  // empty again
        EXPECT_TRUE(pipe.IsSpaceEventOpen());
    }
    // Three rounds leave the read index at 3, the last of four blocks; one more pop brings it back
    // to 0.
    EXPECT_EQ(pipe.GetReadIndex(), 3);
    BLOCK_PIPE::BLOCK* last = pipe.TakeFreeBlock();
    pipe.FillDone(last);
    BlockPipePop(pipe);
    EXPECT_EQ(pipe.GetReadIndex(), 0);
    EXPECT_EQ(pipe.GetFilled(), 0);
}

TEST(BlockPipe, AFullPipeHasNoFreeBlockAndDrainLeavesABlockInUse) {
    BLOCK_PIPE pipe(2, 8);
    BLOCK_PIPE::BLOCK* first = pipe.TakeFreeBlock();
    pipe.FillDone(first);
    BLOCK_PIPE::BLOCK* second = pipe.TakeFreeBlock();
    ASSERT_NE(second, nullptr);
    // One block is filled and the other is still in its producer's hands, so neither can be handed
    // out again.
    EXPECT_EQ(pipe.TakeFreeBlock(), nullptr);
    EXPECT_FALSE(pipe.IsSpaceEventOpen());
    pipe.Drain();  // the first goes, the second is being filled
    // The filled count includes a block from the moment it is taken: the second one counts here
    // although FillDone has not been called for it and the data event is closed.
    EXPECT_EQ(pipe.GetFilled(), 1);
    EXPECT_EQ(pipe.GetReadIndex(), 1);
    EXPECT_FALSE(pipe.IsDataEventOpen());
    // Once it is handed over, the same block can be drained like the first.
    pipe.FillDone(second);
    pipe.EndProduction();
    EXPECT_FALSE(pipe.IsProducing());
    pipe.Drain();
    EXPECT_EQ(pipe.GetFilled(), 0);
}

TEST(BlockPipe, ReaderAndWriterMoveEveryByteInOrder) {
    for (int32_t blocks : {1, 2, 3}) {
        // The sizes lie around the block capacity of 1000: nothing, a partial block, exactly one
        // block, one byte more, and 25 full blocks.
        for (size_t size : {size_t(0), size_t(1), size_t(999), size_t(1000), size_t(1001), size_t(25000)}) {
            const std::string bytes = Pattern(size, uint32_t(size + blocks));
            TEST_STREAM source(bytes);
            source.chunk = 0;
            TEST_SINK sink;
            BLOCK_PIPE pipe(blocks, 1000);
            {
                // Both threads live in this inner scope, so they are gone before the sink's bytes
                // are compared.
                STREAM_BLOCKREADER reader(&pipe, &source);
                STREAM_BLOCKWRITER writer(&pipe, &sink);
                ASSERT_TRUE(reader.Start());
                ASSERT_TRUE(writer.Start());
                for (int i = 0; i < 5000 && !writer.IsEnded(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ASSERT_TRUE(writer.IsEnded());
                EXPECT_EQ(reader.GetError(), 0);
                // An empty source is no read error, but the writer reports that it had nothing to
                // write.
                EXPECT_EQ(writer.GetError(), size == 0 ? COPY_NOTHING_WRITTEN : 0) << size;
                EXPECT_EQ(writer.GetBytesWritten(), int64_t(size));
                EXPECT_EQ(reader.GetBytesRead(), int64_t(size));
            }
            EXPECT_TRUE(sink.Bytes() == bytes) << blocks << " blocks, " << size << " bytes";
        }
    }
}

TEST(BlockPipe, FailedReadsAndWritesEndTheThreadsWithAnError) {
    // A -1 switches that limit off. An error of 0 means the stream fails without giving a code,
    // and the thread then supplies the general read or write code. Each error stays with the side
    // that met it: the other thread is expected to report 0.
    struct Case {
        int64_t failReadAt;
        int32_t readError;
        int64_t refuseAfter;
        int64_t shortAfter;
        int32_t sinkError;
        int32_t expectReader;
        int32_t expectWriter;
    };
    const Case cases[] = {
        {2500, DEVICE_TIMEOUT, -1, -1, 0, DEVICE_TIMEOUT, 0},
        {2500, 0, -1, -1, 0, FILE_READ_FAILED, 0},  // a failure without a code
        {-1, 0, 2500, -1, DEVICE_BUSY, 0, DEVICE_BUSY},
        {-1, 0, 2500, -1, 0, 0, FILE_WRITE_FAILED},
        {-1, 0, -1, 2500, 0, 0, FILE_WRITE_FAILED},  // a short write
    };
    for (const bool staged : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(staged ? "with a digester" : "reader and writer");
            TEST_STREAM source(Pattern(10000));
            source.failAt = c.failReadAt;
            source.error = c.readError;
            TEST_SINK sink;
            sink.refuseAfter = c.refuseAfter;
            sink.shortAfter = c.shortAfter;
            sink.error = c.sinkError;
            // The third argument adds the digest stage between reader and writer. In the pass
            // without it the digester is constructed but not started.
            BLOCK_PIPE pipe(2, 1000, staged);
            STREAM_BLOCKREADER reader(&pipe, &source);
            MD5_CONTEXT fresh;
            fresh.Init();
            STREAM_BLOCKDIGESTER digester(&pipe, 0, fresh);
            STREAM_BLOCKWRITER writer(&pipe, &sink);
            if (staged) {
                ASSERT_TRUE(digester.Start());
            }
            reader.Start();
            writer.Start();
            ASSERT_TRUE(WaitFor([&] { return writer.IsEnded(); }));
            EXPECT_EQ(reader.GetError(), c.expectReader);
            EXPECT_EQ(writer.GetError(), c.expectWriter);
            // The break at 2500 falls into the third block of 1000, so the count cannot reach
            // 3000.
            EXPECT_LT(writer.GetBytesWritten(), 3000);
        }
    }
}

TEST(BlockPipe, ADigesterBetweenReaderAndWriterDigestsEveryByteOnceAndInOrder) {
    for (int32_t blocks : {1, 2, 4}) {
        for (size_t size : {size_t(0), size_t(1), size_t(999), size_t(1000), size_t(1001), size_t(25000)}) {
            SCOPED_TRACE(std::to_string(blocks) + " blocks, " + std::to_string(size) + " bytes");
            const std::string bytes = Pattern(size, uint32_t(size + blocks));
            // Odd sizes go on from a checkpoint of 70 bytes.
            const std::string kept = size % 2 == 1 ? Pattern(70, 9) : std::string();
            TEST_STREAM source(bytes);
            TEST_SINK sink;
            BLOCK_PIPE pipe(blocks, 1000, true);
            // The digester begins with the count and the hash state of the kept bytes. For a size
            // of 1001 it starts at 70 and must end at 1071.
            STREAM_BLOCKDIGESTER digester(&pipe, int64_t(kept.size()), ContextOf(kept));
            {
                STREAM_BLOCKREADER reader(&pipe, &source);
                STREAM_BLOCKWRITER writer(&pipe, &sink);
                ASSERT_TRUE(digester.Start());
                ASSERT_TRUE(reader.Start());
                ASSERT_TRUE(writer.Start());
                ASSERT_TRUE(WaitFor([&] { return writer.IsEnded(); }));
                EXPECT_EQ(writer.GetError(), size == 0 ? COPY_NOTHING_WRITTEN : 0);
                EXPECT_EQ(writer.GetBytesWritten(), int64_t(size));
                // The writer gets a block only after the digester has passed it, so the digester
                // must have ended by the time the writer has.
                EXPECT_TRUE(digester.IsEnded());
            }
            EXPECT_TRUE(sink.Bytes() == bytes);
            // The thread is ended before its count and states are read, so nothing changes them
            // during the checks.
            digester.EndAndWait();
            EXPECT_EQ(digester.GetCount(), int64_t(kept.size() + size));
            MD5_CONTEXT atEnd;
            // The state at the end is taken out before Finish, and both ways must lead to the same
            // digest of kept and new bytes.
            ASSERT_TRUE(digester.StateAt(int64_t(kept.size() + size), &atEnd));
            EXPECT_EQ(HexOf(atEnd), Md5Hex(kept + bytes));
            EXPECT_EQ(digester.Finish().ToHexString().GetText(), Md5Hex(kept + bytes));
        }
    }
}

TEST(BlockPipe, TheDigesterGoesOnWhileTheWriterIsHeldAndKnowsTheStateAtTheWritersCount) {
    const std::string bytes = Pattern(10000);
    TEST_STREAM source(bytes);
    HELD_SINK sink;
    BLOCK_PIPE pipe(4, 1000, true);
    MD5_CONTEXT fresh;
    fresh.Init();
    STREAM_BLOCKDIGESTER digester(&pipe, 0, fresh);
    STREAM_BLOCKREADER reader(&pipe, &source);
    STREAM_BLOCKWRITER writer(&pipe, &sink);
    ASSERT_TRUE(digester.Start());
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(writer.Start());
    // The writer holds the first block; the digester passes the other three
    // the pipe holds.
    ASSERT_TRUE(WaitFor([&] { return sink.Entered() && digester.GetCount() == 4000; }));
    // Leaves time for a digester that overruns to show itself: with four blocks of 1000 it has to
    // stop at 4000 while the first is not freed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(digester.GetCount(), 4000);  // no block more than the pipe holds
    // The held write has not returned, so its block is not counted yet.
    EXPECT_EQ(writer.GetBytesWritten(), 0);
    // Every count the writer can have from here on is known.
    for (int64_t count : {0, 1000, 2000, 3000, 4000}) {
        MD5_CONTEXT context;
        ASSERT_TRUE(digester.StateAt(count, &context)) << count;
        EXPECT_EQ(HexOf(context), Md5Hex(bytes.substr(0, size_t(count)))) << count;
    }
    MD5_CONTEXT none;
    // States are known at block ends; 1500 lies inside the second block and is refused.
    EXPECT_FALSE(digester.StateAt(1500, &none));
    sink.Release();
    ASSERT_TRUE(WaitFor([&] { return writer.IsEnded(); }));
    EXPECT_EQ(writer.FlushSink(), 10000);
    EXPECT_TRUE(sink.Bytes() == bytes);
    digester.EndAndWait();
    EXPECT_EQ(digester.Finish().ToHexString().GetText(), Md5Hex(bytes));
}

// Creates the threads with new so that each delete marks the moment of destruction. A destructor
// has to wake its waiting thread and see it end, otherwise the test would hang here.
TEST(BlockPipe, DestroyingWaitingThreadsEndsThemWithoutAHang) {
    // The reader waits on a full pipe: nobody empties it.
    {
        TEST_STREAM source(Pattern(100000));
        BLOCK_PIPE pipe(2, 1000);
        STREAM_BLOCKREADER* reader = new STREAM_BLOCKREADER(&pipe, &source);
        ASSERT_TRUE(reader->Start());
        for (int i = 0; i < 2000 && pipe.GetFilled() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The pipe is full by now; the pause gives the reader time to try for another block and
        // start waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(pipe.GetFilled(), 2);
        EXPECT_FALSE(reader->IsEnded());
        delete reader;
    }
    // The writer waits on an empty pipe whose reader never comes.
    {
        TEST_SINK sink;
        BLOCK_PIPE pipe(2, 1000);
        STREAM_BLOCKWRITER* writer = new STREAM_BLOCKWRITER(&pipe, &sink);
        ASSERT_TRUE(writer->Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writer->IsEnded());
        delete writer;
    }
    // Both wait: the writer on a slow sink's pipe, destroyed in copy order.
    {
        TEST_STREAM source(Pattern(100000));
        TEST_SINK sink;
        // The limit lies beyond the 100000 bytes of the source, so the sink refuses nothing and
        // the threads are ended by the deletes alone.
        sink.refuseAfter = 200000;
        BLOCK_PIPE pipe(1, 1000);
        auto* reader = new STREAM_BLOCKREADER(&pipe, &source);
        auto* writer = new STREAM_BLOCKWRITER(&pipe, &sink);
        reader->Start();
        writer->Start();
        delete reader;
        delete writer;
        // How much was copied depends on when the reader was stopped, so only an upper bound can
        // be checked.
        EXPECT_LE(sink.Bytes().size(), 100000u);
    }
    // A digester waits on an empty pipe whose reader never comes.
    {
        BLOCK_PIPE pipe(2, 1000, true);
        MD5_CONTEXT fresh;
        fresh.Init();
        auto* digester = new STREAM_BLOCKDIGESTER(&pipe, 0, fresh);
        ASSERT_TRUE(digester->Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(digester->IsEnded());
        delete digester;
    }
    // All three, the writer held in a write, destroyed in copy order.
    {
        TEST_STREAM source(Pattern(100000));
        HELD_SINK sink;
        BLOCK_PIPE pipe(2, 1000, true);
        MD5_CONTEXT fresh;
        fresh.Init();
        auto* reader = new STREAM_BLOCKREADER(&pipe, &source);
        auto* digester = new STREAM_BLOCKDIGESTER(&pipe, 0, fresh);
        auto* writer = new STREAM_BLOCKWRITER(&pipe, &sink);
        digester->Start();
        reader->Start();
        writer->Start();
        ASSERT_TRUE(WaitFor([&] { return sink.Entered(); }));
        delete reader;
        delete digester;
        // The sink is released before the writer is deleted: its thread sits inside the held write
        // and cannot end until that write returns.
        sink.Release();
        delete writer;
        // With the reader gone, no more than the pipe's two blocks of 1000 can still reach the
        // sink.
        EXPECT_LE(sink.Bytes().size(), 2000u);
    }
}

TEST(BlockPipe, AThreadThatRunsIsNotStartedAgain) {
    TEST_SINK sink;
    BLOCK_PIPE pipe(1, 100);
    STREAM_BLOCKWRITER writer(&pipe, &sink);
    ASSERT_TRUE(writer.Start());
    EXPECT_FALSE(writer.Start());
    // No reader exists, so ending production by hand is what lets the writer leave the empty pipe.
    pipe.EndProduction();
    for (int i = 0; i < 2000 && !writer.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(writer.IsEnded());
}

}  // namespace
