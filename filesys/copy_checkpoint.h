// Copy checkpoints: a file of 112-byte records, each the number of target
// bytes a copy had written and the MD5 state over exactly those bytes, so
// that an interrupted copy can go on later with its whole-file digest
// intact. Records are little-endian: position (8 bytes), then the MD5
// context in its saved form (104 bytes).
#pragma once

#include <cstdint>

#include "filesys/job_info.h"
#include "filesys/md5_context.h"

struct COPY_CHECKPOINT {
    static constexpr uint32_t RECORD_SIZE = 8 + MD5_CONTEXT::SAVED_SIZE;

    // Position 0 and a fresh MD5 state.
    COPY_CHECKPOINT() { context.Init(); }

    int64_t position = 0;
    MD5_CONTEXT context;

    void Encode(uint8_t out[RECORD_SIZE]) const;
    void Decode(const uint8_t in[RECORD_SIZE]);
};

// The last record at or below limit (every record when limit is 0), or a
// fresh one when there is no file. The file is cut after the record that
// ended the reading; a torn record at its end is dropped.
COPY_CHECKPOINT ReadCopyCheckpoint(const COPY_CHECKPOINT_REF& ref, int64_t limit);
// Appends the record; a file that cannot be opened or written is skipped.
void WriteCopyCheckpoint(const COPY_CHECKPOINT_REF& ref, const COPY_CHECKPOINT& record);
void DeleteCopyCheckpoint(const COPY_CHECKPOINT_REF& ref);
