// MEMORY_BLOCK_STREAM: a growable read/write stream kept in a list of
// fixed-size blocks. Growth appends a block and never moves data. The
// position only moves forward from the current block, so relative seeks
// with a negative offset become absolute ones.
#pragma once

#include <cstdint>

#include "filesys/file_stream.h"

class MEMORY_BLOCK_STREAM : public FILE_STREAM {
public:
    // One empty block; position and size 0.
    explicit MEMORY_BLOCK_STREAM(int32_t blockSize);
    ~MEMORY_BLOCK_STREAM() override;

    int32_t GetError() const override { return 0; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // Frees the blocks after the current one and ends the data at the
    // position.
    [[nodiscard]] bool Truncate() override;
    int64_t GetSize() override { return size_; }
    uint32_t GetStreamFlags() override { return STREAM_FLAG_BLOCK_MEMORY; }
    bool IsSeekable() override { return true; }
    // Origin 0 and 1: to the target when it is not negative (a target past
    // the size grows the stream to it); origin 2: offset counts back from
    // the end. False, with nothing changed, otherwise.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    uint32_t GetObjectSize() override { return sizeof(MEMORY_BLOCK_STREAM); }
    bool IsReadOnly() override { return false; }
    void Fingerprint(HASH128&) override {}

    // Reads n bytes from the source straight into the blocks; the source
    // must deliver them all. Answers n.
    uint32_t CopyFrom(FILE_STREAM& source, uint32_t n);
    // Writes up to n bytes from the position to the sink; answers the
    // count taken from the stream.
    uint32_t CopyTo(STREAM_SINK& sink, uint32_t n);

    // Always answers length.
    int32_t Write(const void* data, uint32_t length) override;
    bool Flush() override { return true; }

    int32_t GetBlockCount() const { return blockCount_; }

private:
    struct BLOCK;

    BLOCK* AppendBlock();
    // Moves the current block to the next one, appending when needed;
    // false when memory ran out.
    bool NextBlock();
    // Back to the start of the first block.
    void Rewind();
    // Moves the position forward by n; false when memory ran out (the
    // stream then stands at the start).
    bool MoveForward(uint32_t n);

    BLOCK* first_ = nullptr;
    BLOCK* last_ = nullptr;
    int32_t blockCount_ = 0;
    int32_t blockSize_;
    uint32_t position_ = 0;
    BLOCK* current_ = nullptr;
    uint32_t offset_ = 0;  // of the position inside the current block
    uint32_t size_ = 0;    // the highest position reached
};
