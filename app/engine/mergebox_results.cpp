/*
 * Maps result codes to fixed error texts by a linear search through a small table. A code without
 * a row, such as MERGEBOX_OK or MERGEBOX_JOBS_FAILED, gives null, so callers must test the pointer
 * before printing it.
 */
#include "app/engine/mergebox_results.h"

namespace {

struct RESULT_TEXT {
    int32_t code;
    const char* text;
};

// "occured" is the text the UI knows.
const RESULT_TEXT kTexts[] = {
    {MERGEBOX_INIT_ERROR, "An error occured during initialization."},
    {MERGEBOX_CONTENT_ERROR, "Content error."},
    {MERGEBOX_INVALID_PACKAGE, "Update package is invalid."},
    {MERGEBOX_NO_DEVICE_SPACE, "Not enough space on device."},
    {MERGEBOX_MEDIA_NOT_FOUND, "Storage media not found."},
    {MERGEBOX_NO_FINGERPRINT_SPACE, "Not enough space for fingerprint on disk."},
};

}  // namespace

const char* GetMergeboxResultText(int32_t code) {
    for (const RESULT_TEXT& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    return nullptr;
}
