#include "filesys/block_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "filesys/stream_block_reader.h"
#include "filesys/stream_block_writer.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_results.h"
#include "tests/filesys/transfer_test_support.h"

namespace {

using namespace transfer_test;

TEST(BlockPipe, HandsBlocksOutInOrderAndWrapsAround) {
    BLOCK_PIPE pipe(4, 16);
    EXPECT_FALSE(pipe.IsDataEventOpen());
    EXPECT_FALSE(pipe.IsSpaceEventOpen());
    for (int round = 0; round < 3; ++round) {
        BLOCK_PIPE::BLOCK* block = pipe.TakeFreeBlock();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->capacity, 16);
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
    EXPECT_EQ(pipe.TakeFreeBlock(), nullptr);
    EXPECT_FALSE(pipe.IsSpaceEventOpen());
    pipe.Drain();  // the first goes, the second is being filled
    EXPECT_EQ(pipe.GetFilled(), 1);
    EXPECT_EQ(pipe.GetReadIndex(), 1);
    EXPECT_FALSE(pipe.IsDataEventOpen());
    pipe.FillDone(second);
    pipe.EndProduction();
    EXPECT_FALSE(pipe.IsProducing());
    pipe.Drain();
    EXPECT_EQ(pipe.GetFilled(), 0);
}

TEST(BlockPipe, ReaderAndWriterMoveEveryByteInOrder) {
    for (int32_t blocks : {1, 2, 3}) {
        for (size_t size : {size_t(0), size_t(1), size_t(999), size_t(1000), size_t(1001), size_t(25000)}) {
            const std::string bytes = Pattern(size, uint32_t(size + blocks));
            TEST_STREAM source(bytes);
            source.chunk = 0;
            TEST_SINK sink;
            BLOCK_PIPE pipe(blocks, 1000);
            {
                STREAM_BLOCKREADER reader(&pipe, &source);
                STREAM_BLOCKWRITER writer(&pipe, &sink);
                ASSERT_TRUE(reader.Start());
                ASSERT_TRUE(writer.Start());
                for (int i = 0; i < 5000 && !writer.IsEnded(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ASSERT_TRUE(writer.IsEnded());
                EXPECT_EQ(reader.GetError(), 0);
                EXPECT_EQ(writer.GetError(), size == 0 ? COPY_NOTHING_WRITTEN : 0) << size;
                EXPECT_EQ(writer.GetBytesWritten(), int64_t(size));
                EXPECT_EQ(reader.GetBytesRead(), int64_t(size));
            }
            EXPECT_TRUE(sink.Bytes() == bytes) << blocks << " blocks, " << size << " bytes";
        }
    }
}

TEST(BlockPipe, FailedReadsAndWritesEndTheThreadsWithAnError) {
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
    for (const Case& c : cases) {
        TEST_STREAM source(Pattern(10000));
        source.failAt = c.failReadAt;
        source.error = c.readError;
        TEST_SINK sink;
        sink.refuseAfter = c.refuseAfter;
        sink.shortAfter = c.shortAfter;
        sink.error = c.sinkError;
        BLOCK_PIPE pipe(2, 1000);
        STREAM_BLOCKREADER reader(&pipe, &source);
        STREAM_BLOCKWRITER writer(&pipe, &sink);
        reader.Start();
        writer.Start();
        for (int i = 0; i < 5000 && !writer.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(writer.IsEnded());
        EXPECT_EQ(reader.GetError(), c.expectReader);
        EXPECT_EQ(writer.GetError(), c.expectWriter);
        EXPECT_LT(writer.GetBytesWritten(), 3000);
    }
}

TEST(BlockPipe, DestroyingWaitingThreadsEndsThemWithoutAHang) {
    // The reader waits on a full pipe: nobody empties it.
    {
        TEST_STREAM source(Pattern(100000));
        BLOCK_PIPE pipe(2, 1000);
        STREAM_BLOCKREADER* reader = new STREAM_BLOCKREADER(&pipe, &source);
        ASSERT_TRUE(reader->Start());
        for (int i = 0; i < 2000 && pipe.GetFilled() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
        sink.refuseAfter = 200000;
        BLOCK_PIPE pipe(1, 1000);
        auto* reader = new STREAM_BLOCKREADER(&pipe, &source);
        auto* writer = new STREAM_BLOCKWRITER(&pipe, &sink);
        reader->Start();
        writer->Start();
        delete reader;
        delete writer;
        EXPECT_LE(sink.Bytes().size(), 100000u);
    }
}

TEST(BlockPipe, AThreadThatRunsIsNotStartedAgain) {
    TEST_SINK sink;
    BLOCK_PIPE pipe(1, 100);
    STREAM_BLOCKWRITER writer(&pipe, &sink);
    ASSERT_TRUE(writer.Start());
    EXPECT_FALSE(writer.Start());
    pipe.EndProduction();
    for (int i = 0; i < 2000 && !writer.IsEnded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(writer.IsEnded());
}

}  // namespace
