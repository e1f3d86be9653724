/*
 * Keeps a running CRC-32 over bytes that arrive in order and compares it once the entry's size is
 * reached.
 */
#include "filesys/zip_crc_check.h"

#include <zlib.h>

void ZIP_CRC_CHECK::Restart() {
    sum_ = 0;
    checked_ = 0;
    active_ = true;
}

bool ZIP_CRC_CHECK::Deliver(uint64_t offset, const void* bytes, uint32_t count) {
    if (!active_) return true;
    if (offset != checked_) {
        // Out of order: this pass cannot be checked.
        active_ = false;
        return true;
    }
    const uint32_t sum =
        count ? static_cast<uint32_t>(crc32(sum_, static_cast<const Bytef*>(bytes), count)) : sum_;
    const uint64_t checked = checked_ + count;
    if (checked >= size_) {
        // sum_ and checked_ are still unchanged here, so a mismatch leaves the same offset
        // acceptable for a retry.
        if (sum != expected_) return false;
        active_ = false;
    }
    sum_ = sum;
    checked_ = checked;
    return true;
}
