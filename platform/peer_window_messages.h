// The records exchanged with a published window's socket
// (published_windows.h), encoded and decoded apart from the sockets. The
// bytes come from another program: decoding checks every count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum PEER_OP : uint32_t { PEER_OP_QUERY = 1, PEER_OP_POST = 2, PEER_OP_CALL = 3 };

struct PEER_REQUEST {
    uint32_t op = 0;
    uint32_t message = 0;  // the message of a post, the call of a call
    int32_t argument = 0;
};

// What a query answers about the window.
struct PEER_WINDOW_INFO {
    bool focused = false;
    std::u16string className;
    std::u16string title;
};

constexpr size_t PEER_REQUEST_BYTES = 16;
// The longest class name or title a query answers.
constexpr uint32_t PEER_MAX_NAME_UNITS = 256;
// The longest answer: result, focus flag, two counted names.
constexpr size_t PEER_MAX_ANSWER_BYTES = 4 + 4 + 2 * (4 + 2 * PEER_MAX_NAME_UNITS);

std::vector<unsigned char> EncodePeerRequest(const PEER_REQUEST& request);
// False unless exactly PEER_REQUEST_BYTES.
bool DecodePeerRequest(const unsigned char* bytes, size_t size, PEER_REQUEST* request);

// The answer: 1 (done) or 0 (refused), then for a query the information.
std::vector<unsigned char> EncodePeerAnswer(bool done, const PEER_WINDOW_INFO* info);
// False when the answer is not "done", or is cut short, too long or names
// longer than PEER_MAX_NAME_UNITS. `info` null: the answer must be the
// result alone.
bool DecodePeerAnswer(const unsigned char* bytes, size_t size, PEER_WINDOW_INFO* info);

}  // namespace platform
