// fuzz-libs: script_models
// Parameter declarations of script commands ("int", "str out"): a code
// of a known type and direction, or refused.
#include "script/models/model_descriptor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const int32_t code = ParseCallParameter(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    if (code == -1) return 0;
    const int32_t type = code & 0xFF;
    const int32_t direction = code >> 8;
    if (type > 8 || direction < 1 || direction > 3) std::abort();
    return 0;
}
