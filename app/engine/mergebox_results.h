// The engine's result codes, stored in "mergebox"."result", and the error
// texts of those that have one ("error_type").
#pragma once

#include <cstdint>

enum MERGEBOX_RESULT : int32_t {
    MERGEBOX_OK = 0,
    MERGEBOX_JOBS_FAILED = 1,          // a job list failed or was aborted
    MERGEBOX_INIT_ERROR = 2,           // the preparation failed
    MERGEBOX_CONTENT_ERROR = 5,        // nothing to update
    MERGEBOX_INVALID_PACKAGE = 7,
    MERGEBOX_NO_DEVICE_SPACE = 10,
    MERGEBOX_MEDIA_NOT_FOUND = 11,
    MERGEBOX_NO_FINGERPRINT_SPACE = 13,  // the medium lacks room for the device status
};

// The code's text, or null for a code without one.
const char* GetMergeboxResultText(int32_t code);
