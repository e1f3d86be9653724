// The result codes of transfer jobs: 0 success, 100-111 source failures,
// 200-212 target failures, and the codes the worker sets itself. The two
// mappings turn a stream error code (stream_codes.h, or COPY_NOTHING_WRITTEN)
// into a job result and log one line on the channel "power".
#pragma once

#include <cstdint>

enum TRANSFER_RESULT : int32_t {
    TRANSFER_OK = 0,
    TRANSFER_STOPPED = 2,                // the queue stopped or the job was cancelled
    TRANSFER_SOURCE_SEEK_FAILED = 105,   // the source cannot reach the start offset
    TRANSFER_TARGET_SEEK_FAILED = 205,
    TRANSFER_TARGET_DISK_FULL = 212,     // the target's volume is full (stream error DISK_FULL)
    TRANSFER_PARENT_NOT_CREATED = 300,
    TRANSFER_DIGEST_MISMATCH = 301,      // the copy's target lacks the expected digest
};

// The copy pipeline's own error code: the copy wrote no byte at all.
constexpr int32_t COPY_NOTHING_WRITTEN = 16;

int32_t TransferSourceResult(int32_t streamError);
int32_t TransferTargetResult(int32_t streamError);

// The line logged for a job result, for a code that only one line gives
// (e.g. "Target file : DISK_FULL" for 212); null for any other code.
const char* TransferResultText(int32_t code);
