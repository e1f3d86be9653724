// ZIP_CRC_CHECK: the CRC-32 check of a zip entry read from its start to its
// end. The bytes delivered in order from offset 0 are summed; when the sum
// covers the whole entry it is compared with the entry's CRC-32. Bytes
// delivered at any other offset drop the check until a rewind starts it
// over.
#pragma once

#include <cstdint>

class ZIP_CRC_CHECK {
public:
    ZIP_CRC_CHECK(uint32_t expected, uint64_t size) : expected_(expected), size_(size) {}

    // Back to offset 0 with an active check.
    void Restart();
    // Takes the bytes delivered at offset; false when they complete the
    // entry and its sum differs from the CRC-32 (the check then stays where
    // it was, so a repeated read fails again).
    bool Deliver(uint64_t offset, const void* bytes, uint32_t count);

private:
    uint32_t expected_;
    uint64_t size_;
    uint32_t sum_ = 0;
    uint64_t checked_ = 0;  // bytes summed so far
    bool active_ = true;
};
