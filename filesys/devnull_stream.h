// DEVNULL_STREAM: accepts nothing. Every read and write fails, no error
// state is ever set and nothing changes.
#pragma once

#include "filesys/file_stream.h"

class DEVNULL_STREAM : public FILE_STREAM {
public:
    int32_t GetError() const override { return 0; }
    [[nodiscard]] int32_t Read(void*, uint32_t) override { return -1; }
    bool Truncate() override { return true; }
    int64_t GetSize() override { return 0; }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return true; }
    [[nodiscard]] bool Seek(int64_t, int) override { return false; }
    int64_t GetPosition() override { return 0; }
    bool IsReadOnly() override { return false; }
    WSTRING GetName() override;
    MEMORY_BUFFER* ReadAll(bool) override { return nullptr; }
    void Fingerprint(HASH128&) override {}
    [[nodiscard]] int32_t Write(const void*, uint32_t) override { return -1; }
    bool Flush() override { return true; }
};
