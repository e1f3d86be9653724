// Test tools for the file cache and its streams: files kept in memory that
// count and can fail or slow their reads, a sink that records its writes
// and can refuse them, builders of "FILECACHE" bytes, and a fixture with a
// thread server, an object cache, a repository with the root directory
// factory and the file system service, a device root and a configuration.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/hash128.h"
#include "kvcore/implementation/repository_records.h"
#include "filesys/file_stream.h"
#include "tests/filesys/rootdir_test_support.h"

class CACHE_IMP;
class FILECACHE;
class REPOSITORY;
class THREAD_SERVER;

namespace file_cache_test {

// The content of a file and what happened to it; shared by its streams.
struct FILE_DATA {
    std::string name;
    std::string bytes;
    // A read reaching this offset answers -1 (-1: never).
    std::atomic<int64_t> failReadAt{-1};
    // Each read waits this long first.
    std::atomic<int> readDelayMs{0};
    std::mutex mutex;
    // (offset, length) of every read.
    std::vector<std::pair<int64_t, uint32_t>> reads;

    std::vector<std::pair<int64_t, uint32_t>> Reads();
    int ReadCount();
    void ForgetReads();
};

// A read-only seekable stream over a FILE_DATA; its fingerprint is the
// name and the size, so two streams over one file share a file index.
class MEMORY_FILE : public FILE_STREAM {
public:
    explicit MEMORY_FILE(std::shared_ptr<FILE_DATA> data, uint32_t flags = 0) : data_(data), flags_(flags) {}

    int32_t GetError() const override { return error_; }
    int32_t Read(void* buffer, uint32_t length) override;
    FILE_STREAM* Clone() override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return static_cast<int64_t>(data_->bytes.size()); }
    uint32_t GetStreamFlags() override { return flags_; }
    bool IsSeekable() override { return true; }
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return true; }
    WSTRING GetName() override;
    void Fingerprint(HASH128& hash) override;
    int32_t Write(const void*, uint32_t) override { return -1; }
    bool Flush() override { return true; }

    bool cloneable = true;

private:
    std::shared_ptr<FILE_DATA> data_;
    uint32_t flags_;
    int64_t position_ = 0;
    int32_t error_ = 0;
};

std::shared_ptr<FILE_DATA> MakeFile(const std::string& name, const std::string& bytes);
// n bytes of a pattern that differs at every offset within 64 KiB.
std::string Pattern(size_t n, uint32_t seed = 0);

// What a RECORDING_SINK was asked to write.
struct SINK_LOG {
    std::vector<uint32_t> writes;  // the length of each write call
    std::string bytes;             // what it accepted
    int flushes = 0;
};

// A writable stream that records its writes. takeAtMost limits each write
// (0: no limit); refuse makes every write take nothing.
class RECORDING_SINK : public FILE_STREAM {
public:
    explicit RECORDING_SINK(SINK_LOG* log) : log_(log) {}

    int32_t GetError() const override { return error_; }
    int32_t Read(void* buffer, uint32_t length) override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return static_cast<int64_t>(log_->bytes.size()); }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return true; }
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return false; }
    void Fingerprint(HASH128&) override {}
    int32_t Write(const void* data, uint32_t length) override;
    bool Flush() override;

    uint32_t takeAtMost = 0;
    bool refuse = false;

private:
    SINK_LOG* log_;
    int64_t position_ = 0;
    int32_t error_ = 0;
};

// The bytes of "FILECACHE".
struct RECORD {
    uint32_t chunkNumber;
    HASH128 fingerprint;
    std::string data;
    bool damageChecksum = false;
    // Stored as the length instead of the data's size (-1: the size).
    int64_t lengthField = -1;
};
std::string FileHeader(uint32_t version, uint32_t chunkSize = 4096);
std::string FileRecord(uint32_t version, const RECORD& record);
// The fingerprint a MEMORY_FILE of that name and size has.
HASH128 FingerprintOf(const std::string& name, size_t size);
uint32_t U32At(const std::string& bytes, size_t offset);

// A parsed record of a written "FILECACHE".
struct PARSED_RECORD {
    uint32_t length;
    uint32_t chunkNumber;
    HASH128 fingerprint;
    std::string checksum;
    std::string data;
};
// The records after the header, up to the first cut one.
std::vector<PARSED_RECORD> ParseRecords(const std::string& file);

class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the "run": the services, the file cache and the object cache go
    // (every chunk with them); then a new run starts with the same device
    // root and configuration.
    void Restart();
    void StartRun();
    void EndRun();

    FILECACHE* Cache();
    // A persisted (or not) cached stream over the file.
    FILE_STREAM* OpenCached(const std::shared_ptr<FILE_DATA>& file, bool notPersisted = false);
    // Reads the whole stream in reads of `step` bytes.
    std::string ReadThrough(FILE_STREAM& stream, uint32_t step = 1000);
    // "FILECACHE" in the cache folder ("" when absent).
    std::string CacheFile() const;
    void WriteCacheFile(const std::string& bytes) const;
    bool CacheFileExists() const;
    // The objects in the object cache (only chunks in these tests).
    int32_t ChunkCount();
    // Whether the object cache holds chunk n of the file.
    bool HasChunk(const std::shared_ptr<FILE_DATA>& file, uint32_t chunkNumber);

    fs_test::DEVICE_ROOT device_;
    test_support::TEST_CONFIG config_;
    THREAD_SERVER* server_ = nullptr;
    CACHE_IMP* cache_ = nullptr;
    REPOSITORY* repository_ = nullptr;
    MODULE_RECORD executable_;
};

}  // namespace file_cache_test
