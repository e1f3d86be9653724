// PERSISTENT_INPUT_STREAM: reads a saved-state file of the persistence
// manager. The whole content is loaded when the stream is made; clones
// share it. A file is named by key (a name in the manager's folder, ".sav"
// appended) or by root name and path.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "basic/owner_ptr.h"
#include "filesys/file_stream.h"

struct SHARED_DATA_BLOCK;

class PERSISTENT_INPUT_STREAM : public FILE_STREAM {
public:
    PERSISTENT_INPUT_STREAM(const CSTRING& key, int32_t twoCopies, uint32_t bits);
    PERSISTENT_INPUT_STREAM(const CSTRING& rootName, const WSTRING& file, int32_t twoCopies, uint32_t bits);
    ~PERSISTENT_INPUT_STREAM() override;

    // Whether something was loaded.
    bool HasContent() const { return block_ != nullptr; }

    int32_t GetError() const override { return error_; }
    // Without content: 0 with error 6.
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // Shares the content, with the same position and error.
    FILE_STREAM* Clone() override;
    bool Truncate() override { return true; }
    int64_t GetSize() override;
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return false; }
    // The position becomes the offset, whatever the origin; a negative one
    // fails with error 10 and keeps the position.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override { return sizeof(*this); }
    bool IsReadOnly() override { return false; }
    // Mixes the low word of the size into the lanes.
    void Fingerprint(HASH128& hash) override;
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override { return false; }

private:
    PERSISTENT_INPUT_STREAM(SHARED_DATA_BLOCK* block, int64_t position, int32_t error);
    void Take(void* data, uint32_t size, int loaded);

    RELEASE_PTR<SHARED_DATA_BLOCK> block_;  // one reference
    int64_t position_ = 0;
    int32_t error_ = 0;
};
