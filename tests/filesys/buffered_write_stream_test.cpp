/*
 * Checks a write stream that collects small writes in an 8192-byte buffer and sends whole
 * multiples of that size from larger ones directly to its sink. The recording sink logs the length
 * of each write and the bytes it took, and can refuse writes or take only part of them. Pending
 * bytes must reach the sink before anything written later, whatever the sink does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/memory_buffer.h"
#include "filesys/buffered_write_stream.h"
#include "tests/filesys/file_cache_test_support.h"

namespace file_cache_test {
namespace {

class BufferedWriteTest : public ::testing::Test {
protected:
    BufferedWriteTest() : sink_(new RECORDING_SINK(&log_)), stream_(new BUFFERED_WRITE_STREAM(sink_, 8192)) {}

    // The log is declared first and so destroyed last: the stream still writes its pending bytes
    // into it when it goes.
    SINK_LOG log_;
    RECORDING_SINK* sink_;  // owned by the stream
    std::unique_ptr<BUFFERED_WRITE_STREAM> stream_;
    std::string data_ = Pattern(40000, 3);
};

TEST_F(BufferedWriteTest, BulkWritesFillTheBufferGoStraightThroughAndKeepTheirTail) {
    EXPECT_EQ(stream_->Write(data_.data(), 20000), 20000);
    // The first 8192 bytes fill the buffer, the next 8192 go directly, and the remaining 3616 stay
    // pending.
    EXPECT_EQ(log_.writes, (std::vector<uint32_t>{8192, 8192}));
    EXPECT_EQ(stream_->GetPending(), 3616u);
    EXPECT_EQ(stream_->GetPosition(), 20000);
    EXPECT_EQ(stream_->GetSize(), 20000);
    EXPECT_EQ(log_.bytes, data_.substr(0, 16384));
    EXPECT_EQ(stream_->GetStreamFlags() & STREAM_FLAG_BUFFERED_WRITE, STREAM_FLAG_BUFFERED_WRITE);
    EXPECT_TRUE(stream_->Flush());
    EXPECT_EQ(log_.bytes, data_.substr(0, 20000));
    EXPECT_EQ(stream_->GetPending(), 0u);
}

TEST_F(BufferedWriteTest, SmallWritesWaitUntilTheBufferIsFull) {
    size_t written = 0;
    const uint32_t sizes[] = {100, 5000, 3000, 92, 1};
    for (uint32_t size : sizes) {
        EXPECT_EQ(stream_->Write(data_.data() + written, size), static_cast<int32_t>(size));
        written += size;
    }
    // 8192 bytes filled the buffer exactly with the fourth write.
    EXPECT_EQ(log_.writes, (std::vector<uint32_t>{8192}));
    EXPECT_EQ(stream_->GetPending(), 1u);
    EXPECT_EQ(stream_->GetPosition(), 8193);
    // Destroying the stream writes the one byte still pending.
    stream_.reset();
    EXPECT_EQ(log_.bytes, data_.substr(0, 8193));
}

// A read, a seek and ReadAll each come after a write of 10 bytes, and each must deliver them
// first.
TEST_F(BufferedWriteTest, ReadsAndSeeksWriteThePendingBytesFirst) {
    stream_->Write(data_.data(), 10);
    char byte;
    stream_->Read(&byte, 1);
    EXPECT_EQ(log_.bytes, data_.substr(0, 10));
    stream_->Write(data_.data() + 10, 10);
    EXPECT_TRUE(stream_->Seek(0, SEEK_FROM_END));
    EXPECT_EQ(log_.bytes, data_.substr(0, 20));
    stream_->Write(data_.data() + 20, 10);
    std::unique_ptr<MEMORY_BUFFER> all(stream_->ReadAll(false));
    EXPECT_EQ(log_.bytes, data_.substr(0, 30));
}

TEST_F(BufferedWriteTest, AShortDirectWriteFails) {
    sink_->takeAtMost = 8192;
    EXPECT_EQ(stream_->Write(data_.data(), 30000), -1);
    EXPECT_EQ(stream_->GetError(), FILE_WRITE_FAILED);
    // The buffer went whole; the direct part of 16384 bytes did not.
    EXPECT_EQ(log_.writes, (std::vector<uint32_t>{8192, 16384}));
    // The error belongs to the failed call: the next write that succeeds sets it back to 0.
    EXPECT_EQ(stream_->Write(data_.data(), 10), 10);
    EXPECT_EQ(stream_->GetError(), 0);
}

TEST_F(BufferedWriteTest, AFullBufferThatCannotBeWrittenStopsTheWrite) {
    stream_->Write(data_.data(), 100);
    sink_->refuse = true;
    // Of the 20000 bytes 8092 fit behind the first 100. The full buffer is then refused, so the
    // write stops there.
    EXPECT_EQ(stream_->Write(data_.data() + 100, 20000), -1);
    EXPECT_EQ(stream_->GetError(), FILE_WRITE_FAILED);
    // Nothing went past the unwritten bytes.
    EXPECT_EQ(log_.writes, (std::vector<uint32_t>{8192}));
    EXPECT_EQ(stream_->GetPending(), 8192u);
    EXPECT_FALSE(stream_->Flush());
    EXPECT_EQ(stream_->GetError(), FILE_WRITE_FAILED);
    sink_->refuse = false;
    EXPECT_TRUE(stream_->Flush());
    // The refused buffer was kept whole, so the later flush delivers it without a gap.
    EXPECT_EQ(log_.bytes, data_.substr(0, 8192));
}

TEST_F(BufferedWriteTest, APartlyTakenBufferKeepsItsRestInOrder) {
    stream_->Write(data_.data(), 5000);
    sink_->takeAtMost = 3000;
    EXPECT_TRUE(stream_->Flush());
    // The sink takes 3000 of the 5000 bytes, and the same flush goes on with the remaining 2000.
    EXPECT_EQ(log_.writes, (std::vector<uint32_t>{5000, 2000}));
    EXPECT_EQ(log_.bytes, data_.substr(0, 5000));
}

}  // namespace
}  // namespace file_cache_test
