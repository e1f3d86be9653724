// The events of the device file streams, and the record they carry.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/implementation/typed_event.h"

// Which file had the problem: its full name in UTF-8 with '/' separators,
// and the low 32 bits of the stream position.
struct FILE_PROBLEM_INFO {
    CSTRING path;
    int32_t position = 0;
};

// A seek still failed after its retries.
DECLARE_EVENT_TYPE(FILE_SEEK_ERROR_EVENT, FILE_PROBLEM_INFO)
// The main thread has waited this many milliseconds for a file to reopen.
DECLARE_EVENT_TYPE(MAIN_THREAD_BLOCKED_IN_FILE_READ_EVENT, int32_t)
