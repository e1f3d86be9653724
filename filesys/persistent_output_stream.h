// PERSISTENT_OUTPUT_STREAM: writes a saved-state file of the persistence
// manager. Writes collect in memory (growing by doubling from 4096 bytes);
// Close, or else the destruction, hands the whole content to the manager.
// Named by key (the manager's folder, ".sav" appended) or by root name and
// path.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/file_stream.h"

class PERSISTENT_OUTPUT_STREAM : public FILE_STREAM {
public:
    static constexpr uint32_t INITIAL_CAPACITY = 4096;

    PERSISTENT_OUTPUT_STREAM(const CSTRING& key, int32_t twoCopies, uint32_t bits, int32_t extra);
    PERSISTENT_OUTPUT_STREAM(const CSTRING& rootName, const WSTRING& file, int32_t twoCopies, uint32_t bits,
                             int32_t extra);
    // Saves, unless closed.
    ~PERSISTENT_OUTPUT_STREAM() override;

    // Saves the content and answers the manager's result; later writes fail
    // with error 7 and the destruction saves nothing more.
    [[nodiscard]] bool Close();
    uint64_t GetCapacity() const { return capacity_; }

    int32_t GetError() const override { return error_; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // The capacity shrinks to the size.
    [[nodiscard]] bool Truncate() override;
    int64_t GetSize() override { return static_cast<int64_t>(size_); }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return false; }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return static_cast<int64_t>(size_); }
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override { return sizeof(*this); }
    bool IsReadOnly() override { return false; }
    WSTRING GetName() override { return file_; }
    MEMORY_BUFFER* ReadAll(bool terminate) override;
    // The key with its zero byte, then the low word of the capacity.
    void Fingerprint(HASH128& hash) override;
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    // By key: hands the content to the manager now; false with error 7 when
    // it refuses, and always for a stream named by root and path.
    [[nodiscard]] bool Flush() override;

private:
    [[nodiscard]] bool Save();

    CSTRING key_;
    CSTRING rootName_;
    WSTRING file_;
    uint8_t* buffer_ = nullptr;
    uint64_t capacity_ = INITIAL_CAPACITY;
    uint64_t size_ = 0;
    int32_t error_ = 0;
    uint32_t bits_;
    int32_t twoCopies_;
    int32_t extra_;
    bool closed_ = false;
};
