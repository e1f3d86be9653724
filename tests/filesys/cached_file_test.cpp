/*
 * Reads in-memory files through CACHEDFILE streams and checks the bytes, the positions, the errors
 * and how often storage was asked. The first fixture takes the "FILECACHE" folder out of the
 * settings after the base set-up; the second leaves the settings alone and feeds hand-made records
 * without data. Shared streams put their chunks into a common cache, which ChunkCount and HasChunk
 * look into, while private streams leave that cache empty. The read log of each FILE_DATA then
 * shows whether a chunk came from storage or was already there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filesys/cached_file.h"
#include "filesys/file_cache.h"
#include "kvcore/implementation/cache_imp.h"
#include "tests/filesys/file_cache_test_support.h"
#include "tests/support/log_capture.h"

namespace file_cache_test {
namespace {

class CachedFileTest : public FileCacheTest {
protected:
    void SetUp() override {
        // No "FILECACHE" here: chunks come from storage only.
        FileCacheTest::SetUp();
        config_.Remove("folders", "filecache");
    }

    std::unique_ptr<FILE_STREAM> Open(const std::shared_ptr<FILE_DATA>& file) {
        return std::unique_ptr<FILE_STREAM>(OpenCached(file));
    }
    // A shift of 12 gives chunks of 1 << 12 = 4096 bytes, the chunk size the shared streams use
    // too. The two flags make the stream private and not persisted, which its clones must take
    // over.
    std::unique_ptr<CACHEDFILE> OpenPrivate(const std::shared_ptr<FILE_DATA>& file, uint32_t shift = 12) {
        return std::unique_ptr<CACHEDFILE>(new CACHEDFILE(new MEMORY_FILE(file), shift, true, true));
    }
    // Returns just the bytes delivered: the buffer is cut to the count, and a count of 0 or -1
    // gives an empty string. A caller that must tell the end of the file from a failure passes
    // got, which receives the raw count.
    static std::string Read(FILE_STREAM& stream, uint32_t length, int32_t* got = nullptr) {
        std::string buffer(length, '\0');
        const int32_t count = stream.Read(&buffer[0], length);
        if (got) *got = count;
        return count > 0 ? buffer.substr(0, static_cast<size_t>(count)) : std::string();
    }

    // Three full chunks and a last one of 100 bytes, 12388 bytes in all, numbered 0 to 3.
    std::shared_ptr<FILE_DATA> big_ = MakeFile("big.bin", Pattern(3 * 4096 + 100, 5));
};

TEST_F(CachedFileTest, AReadAcrossAChunkBoundaryJoinsTailAndHead) {
    for (bool privateMode : {false, true}) {
        std::unique_ptr<FILE_STREAM> stream(privateMode ? OpenPrivate(big_).release() : Open(big_).release());
        // Five bytes before the boundary at 4096: the read of 10 takes 4091 to 4095 from chunk 0
        // and 4096 to 4100 from chunk 1, which leaves the position at 4101.
        ASSERT_TRUE(stream->Seek(4091, SEEK_FROM_START));
        EXPECT_EQ(Read(*stream, 10), big_->bytes.substr(4091, 10)) << privateMode;
        EXPECT_EQ(stream->GetPosition(), 4101);
        EXPECT_EQ(stream->GetError(), 0);
        ASSERT_TRUE(stream->Seek(0, SEEK_FROM_START));
        EXPECT_EQ(ReadThrough(*stream, 3000), big_->bytes) << privateMode;
    }
}

// The result at the end depends on the last chunk. After a short one (5000 bytes are 4096 + 904) a
// further read returns 0 without an error. With a full last chunk or an empty file, a read that
// needs the chunk after the end gets -1 and FILE_READ_FAILED. Asking a 4096-byte file for 5000
// therefore gives 4096 and then -1, while asking for exactly 4096 gives 4096 and then 0.
TEST_F(CachedFileTest, ReadsAtAndBeyondTheEnd) {
    struct Case {
        const char* name;
        size_t size;
        int64_t seek;
        uint32_t length;
        int32_t first;
        int32_t second;  // the read after it
        int32_t error;   // after the second read
    } cases[] = {
        {"full chunk asked for more", 4096, 0, 5000, 4096, -1, FILE_READ_FAILED},
        {"exactly the chunk", 4096, 0, 4096, 4096, 0, STREAM_OK},
        {"short last chunk", 5000, 0, 6000, 5000, 0, STREAM_OK},
        {"seek to the end of a full chunk", 4096, 4096, 10, -1, -1, FILE_READ_FAILED},
        {"seek to the end of a short chunk", 5000, 5000, 10, 0, 0, STREAM_OK},
        {"empty file", 0, 0, 10, -1, -1, FILE_READ_FAILED},
    };
    for (const Case& c : cases) {
        // Sizes repeat among the cases, so the name keeps the fingerprints apart; otherwise chunks
        // left by an earlier case could serve a later one.
        auto file = MakeFile(std::string("end_") + c.name, Pattern(c.size, 9));
        std::unique_ptr<FILE_STREAM> stream(Open(file));
        ASSERT_TRUE(stream->Seek(c.seek, SEEK_FROM_START));
        int32_t got;
        const std::string first = Read(*stream, c.length, &got);
        EXPECT_EQ(got, c.first) << c.name;
        if (got > 0) {
            EXPECT_EQ(first, file->bytes.substr(static_cast<size_t>(c.seek), static_cast<size_t>(got)));
        }
        // No seek in between, so this read starts where the first one stopped.
        Read(*stream, c.length, &got);
        EXPECT_EQ(got, c.second) << c.name;
        EXPECT_EQ(stream->GetError(), c.error) << c.name;
    }
}

TEST_F(CachedFileTest, ASeekIntoTheNextChunkLoadsOnlyThatChunk) {
    std::unique_ptr<FILE_STREAM> stream(Open(big_));
    ASSERT_TRUE(stream->Seek(4096 + 2000, SEEK_FROM_START));
    EXPECT_EQ(Read(*stream, 50), big_->bytes.substr(6096, 50));
    const auto reads = big_->Reads();
    ASSERT_EQ(reads.size(), 1u);
    // Storage is asked for the whole chunk from 4096 on, not for the 50 bytes at 6096.
    EXPECT_EQ(reads[0], std::make_pair(int64_t(4096), 4096u));
    EXPECT_TRUE(HasChunk(big_, 1));
    EXPECT_FALSE(HasChunk(big_, 0));
    // Relative and end origins.
    ASSERT_TRUE(stream->Seek(-100, SEEK_FROM_CURRENT));
    // The read ended at 6096 + 50 = 6146, and 100 back from there is 6046.
    EXPECT_EQ(stream->GetPosition(), 6046);
    ASSERT_TRUE(stream->Seek(-4, SEEK_FROM_END));
    EXPECT_EQ(Read(*stream, 10), big_->bytes.substr(big_->bytes.size() - 4));
    // An unknown origin and a target below 0 are both refused with SEEK_FAILED.
    EXPECT_FALSE(stream->Seek(0, 3));
    EXPECT_EQ(stream->GetError(), SEEK_FAILED);
    EXPECT_FALSE(stream->Seek(-1, SEEK_FROM_START));
    EXPECT_EQ(stream->GetError(), SEEK_FAILED);
}

TEST_F(CachedFileTest, StreamsOverOneFileShareTheirChunks) {
    std::unique_ptr<FILE_STREAM> first(Open(big_));
    std::unique_ptr<FILE_STREAM> second(Open(big_));
    EXPECT_EQ(ReadThrough(*first), big_->bytes);
    EXPECT_EQ(ReadThrough(*second), big_->bytes);
    // One storage read per chunk.
    EXPECT_EQ(big_->ReadCount(), 4);
    // Chunks fetched from storage count as changes; the second stream found all four in the cache
    // and added none.
    EXPECT_EQ(Cache()->GetChangedCount(), 4);
    std::unique_ptr<FILE_STREAM> clone(first->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ReadThrough(*clone), big_->bytes);
    EXPECT_EQ(big_->ReadCount(), 4);
    // A file of another fingerprint has chunks of its own.
    auto other = MakeFile("other.bin", Pattern(100, 6));
    std::unique_ptr<FILE_STREAM> third(Open(other));
    EXPECT_EQ(ReadThrough(*third), other->bytes);
    // Four chunks of big.bin and the single one of other.bin.
    EXPECT_EQ(ChunkCount(), 5);
}

TEST_F(CachedFileTest, PrivateStreamsKeepTheirOwnChunkAndCloneAsPrivate) {
    std::unique_ptr<CACHEDFILE> stream(OpenPrivate(big_));
    EXPECT_EQ(ReadThrough(*stream), big_->bytes);
    // A shared stream would have left four chunks here.
    EXPECT_EQ(ChunkCount(), 0);
    EXPECT_EQ(stream->GetStreamFlags() & STREAM_FLAG_CACHED, 0u);
    std::unique_ptr<FILE_STREAM> clone(stream->Clone());
    ASSERT_NE(clone, nullptr);
    auto* cachedClone = dynamic_cast<CACHEDFILE*>(clone.get());
    ASSERT_NE(cachedClone, nullptr);
    EXPECT_TRUE(cachedClone->IsPrivate());
    EXPECT_TRUE(cachedClone->IsNotPersisted());
    EXPECT_EQ(ReadThrough(*clone), big_->bytes);
    EXPECT_EQ(ChunkCount(), 0);

    std::unique_ptr<FILE_STREAM> shared(Open(big_));
    EXPECT_EQ(shared->GetStreamFlags() & STREAM_FLAG_CACHED, STREAM_FLAG_CACHED);
    std::unique_ptr<FILE_STREAM> sharedClone(shared->Clone());
    EXPECT_FALSE(dynamic_cast<CACHEDFILE*>(sharedClone.get())->IsPrivate());
}

TEST_F(CachedFileTest, IsRangeReadyTellsWhetherEveryChunkHoldsData) {
    std::unique_ptr<FILE_STREAM> stream(Open(big_));
    EXPECT_FALSE(stream->IsRangeReady(0, 10));
    ASSERT_TRUE(stream->Seek(4096, SEEK_FROM_START));
    Read(*stream, 10);
    EXPECT_TRUE(stream->IsRangeReady(4096, 4096));
    EXPECT_TRUE(stream->IsRangeReady(5000, 10));
    // Bytes 4000 to 4199 also need chunk 0, and 8191 to 8192 also need chunk 2. One chunk without
    // data is enough to make the answer false.
    EXPECT_FALSE(stream->IsRangeReady(4000, 200));
    EXPECT_FALSE(stream->IsRangeReady(8191, 2));
    // Asking creates nothing.
    EXPECT_EQ(ChunkCount(), 1);
    EXPECT_EQ(big_->ReadCount(), 1);
}

TEST_F(CachedFileTest, AFailedStorageReadGivesErrorSixAndNoChunk) {
    // Lies inside chunk 1 (4096 to 8191), so chunk 0 still loads and the fetch of chunk 1 fails.
    big_->failReadAt = 4096 + 1;
    std::unique_ptr<FILE_STREAM> stream(Open(big_));
    int32_t got;
    // A failure after some bytes were delivered does not spoil this read: it returns the 4096 it
    // has. The next read has nothing to deliver and reports -1.
    EXPECT_EQ(Read(*stream, 5000, &got), big_->bytes.substr(0, 4096));
    EXPECT_EQ(got, 4096);
    Read(*stream, 10, &got);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(stream->GetError(), FILE_READ_FAILED);
    EXPECT_FALSE(HasChunk(big_, 1));
    // Healed storage is read again.
    big_->failReadAt = -1;
    // The failed read did not move the position, so this one starts at 4096 again, and its success
    // puts the error back to 0.
    EXPECT_EQ(Read(*stream, 10), big_->bytes.substr(4096, 10));
    EXPECT_EQ(stream->GetError(), 0);
}

TEST_F(CachedFileTest, WritesWriteNothingAndANullBufferOnlyMoves) {
    std::unique_ptr<FILE_STREAM> stream(Open(big_));
    EXPECT_EQ(stream->Write("abc", 3), 0);
    EXPECT_FALSE(stream->Flush());
    // Truncate reports success although the size stays as it was, unlike Write and Flush, which
    // report that nothing was done.
    EXPECT_TRUE(stream->Truncate());
    EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(big_->bytes.size()));
    EXPECT_EQ(stream->Read(nullptr, 5000), 5000);
    EXPECT_EQ(stream->GetPosition(), 5000);
    EXPECT_EQ(Read(*stream, 4), big_->bytes.substr(5000, 4));
}

TEST_F(CachedFileTest, ReadersOnSeveralThreadsGetTheRightBytes) {
    // 64 full chunks and one of 123 bytes make the 65 expected below, however the twelve passes of
    // the four threads race for them.
    auto file = MakeFile("threads.bin", Pattern(64 * 4096 + 123, 8));
    std::vector<std::thread> threads;
    std::vector<int> matches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, as the loop goes on changing it while the threads run. Each
        // thread writes only its own element of matches, so no lock is needed.
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 3; ++round) {
                std::unique_ptr<FILE_STREAM> stream(OpenCached(file));
                // Read lengths of 1000, 1333, 1666 and 1999 make the threads cross the chunk
                // boundaries at different points.
                matches[t] += ReadThrough(*stream, 1000 + 333 * t) == file->bytes ? 1 : 0;
            }
        });
    }
    // matches may be read only after every thread has been joined; 3 per thread means each round
    // gave the right bytes.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(matches, std::vector<int>(4, 3));
    EXPECT_EQ(ChunkCount(), 65);
}

// Chunks of length 0 come from "FILECACHE" records without data.
class CachedFileEmptyChunkTest : public FileCacheTest {};

TEST_F(CachedFileEmptyChunkTest, PrefetchFillsPresentEmptyChunksOnly) {
    auto file = MakeFile("p.bin", Pattern(3 * 4096, 4));
    const HASH128 fingerprint = FingerprintOf("p.bin", file->bytes.size());
    WriteCacheFile(FileHeader(3) + FileRecord(3, RECORD{0, fingerprint, ""}) +
                   FileRecord(3, RECORD{2, fingerprint, ""}));
    Cache()->Load();
    ASSERT_EQ(ChunkCount(), 2);
    std::unique_ptr<FILE_STREAM> stream(OpenCached(file));
    auto* cached = dynamic_cast<CACHEDFILE*>(stream.get());
    // The chunk exists but holds no data, which does not count as ready.
    EXPECT_FALSE(cached->IsRangeReady(0, 10));
    const int32_t changed = Cache()->GetChangedCount();
    // The range covers chunks 0 to 2. Chunks 0 and 2 exist empty and get filled, which makes two
    // storage reads and two changes; chunk 1 does not exist and is not created.
    cached->Prefetch(0, 3 * 4096);
    EXPECT_TRUE(cached->IsRangeReady(0, 4096));
    EXPECT_TRUE(cached->IsRangeReady(8192, 4096));
    EXPECT_FALSE(cached->IsRangeReady(4096, 1));
    EXPECT_FALSE(HasChunk(file, 1));
    EXPECT_EQ(Cache()->GetChangedCount(), changed + 2);
    EXPECT_EQ(file->ReadCount(), 2);
    // Reads of an empty chunk in hand refill it as well.
    EXPECT_EQ(ReadThrough(*stream), file->bytes);
}

TEST_F(CachedFileEmptyChunkTest, AReadRefillsAnEmptyChunk) {
    auto file = MakeFile("r.bin", Pattern(5000, 4));
    WriteCacheFile(FileHeader(3) + FileRecord(3, RECORD{0, FingerprintOf("r.bin", 5000), ""}));
    std::unique_ptr<FILE_STREAM> stream(OpenCached(file));
    EXPECT_EQ(ReadThrough(*stream), file->bytes);
    // One read refills the empty chunk 0, the other fetches chunk 1, for which the file had no
    // record.
    EXPECT_EQ(file->ReadCount(), 2);
}

}  // namespace
}  // namespace file_cache_test
