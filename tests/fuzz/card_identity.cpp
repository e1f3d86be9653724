// fuzz-libs: drivers
// The storage card's identity from its driver's identification record: the
// record as the driver hands it, its size field as the size used.
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/removable/sdcard_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(STORAGE_ID_BUFFER, 0);
    if (size > 0) std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    uint32_t used = 0;
    std::memcpy(&used, record.data(), sizeof used);
    ComposeCardIdentity(record.data(), used);
    return 0;
}
