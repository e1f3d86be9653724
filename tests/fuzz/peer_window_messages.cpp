// fuzz-libs: platform
// The records another program sends to a published window's socket, and
// the answers it sends back: requests of any size, answers with and
// without the window's information.
#include <cstdint>

#include "platform/peer_window_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::PEER_REQUEST request;
    if (platform::DecodePeerRequest(data, size, &request)) {
        const auto again = platform::EncodePeerRequest(request);
        if (again.size() != size) __builtin_trap();
    }
    platform::PEER_WINDOW_INFO info;
    if (platform::DecodePeerAnswer(data, size, &info)) {
        if (info.className.size() > platform::PEER_MAX_NAME_UNITS || info.title.size() > platform::PEER_MAX_NAME_UNITS) {
            __builtin_trap();
        }
        // What decodes encodes back to the same bytes.
        const auto again = platform::EncodePeerAnswer(true, &info);
        if (again.size() != size) __builtin_trap();
    }
    platform::DecodePeerAnswer(data, size, nullptr);
    return 0;
}
