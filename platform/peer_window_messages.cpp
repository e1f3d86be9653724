/*
 * Turns requests and answers into byte records and back: numbers are 32 bits, low byte first, and
 * a name is a unit count followed by its 16-bit units. The Put helpers append to a vector, while
 * the Take helpers move a shared offset along and fail when too few bytes remain. Encoder and
 * decoder must handle the fields in the same order, as nothing in a record names them.
 */
#include "platform/peer_window_messages.h"

namespace platform {

namespace {

void PutU32(std::vector<unsigned char>* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Reads a 32-bit value at *at, moving it on; false past the end.
bool TakeU32(const unsigned char* bytes, size_t size, size_t* at, uint32_t* value) {
    // The first test keeps the subtraction from wrapping around.
    if (*at > size || size - *at < 4) return false;
    const unsigned char* p = bytes + *at;
    *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    *at += 4;
    return true;
}

bool TakeName(const unsigned char* bytes, size_t size, size_t* at, std::u16string* name) {
    uint32_t units = 0;
    // The count is limited before the name is touched, so a false count cannot make it grow beyond
    // 256 units.
    if (!TakeU32(bytes, size, at, &units) || units > PEER_MAX_NAME_UNITS || size - *at < size_t(units) * 2) return false;
    name->clear();
    for (uint32_t i = 0; i < units; ++i) name->push_back(char16_t(bytes[*at + 2 * i] | bytes[*at + 2 * i + 1] << 8));
    *at += size_t(units) * 2;
    return true;
}

// Cuts the name at the limit TakeName accepts, so a longer title arrives shortened instead of
// failing the whole answer.
void PutName(std::vector<unsigned char>* bytes, const std::u16string& name) {
    const size_t units = name.size() < PEER_MAX_NAME_UNITS ? name.size() : PEER_MAX_NAME_UNITS;
    PutU32(bytes, uint32_t(units));
    for (size_t i = 0; i < units; ++i) {
        bytes->push_back(static_cast<unsigned char>(name[i]));
        bytes->push_back(static_cast<unsigned char>(name[i] >> 8));
    }
}

}  // namespace

std::vector<unsigned char> EncodePeerRequest(const PEER_REQUEST& request) {
    std::vector<unsigned char> bytes;
    PutU32(&bytes, request.op);
    PutU32(&bytes, request.message);
    PutU32(&bytes, static_cast<uint32_t>(request.argument));
    // Fills the record up to 16 bytes; the decoder reads this word but ignores its value.
    PutU32(&bytes, 0);
    return bytes;
}

bool DecodePeerRequest(const unsigned char* bytes, size_t size, PEER_REQUEST* request) {
    if (size != PEER_REQUEST_BYTES) return false;
    size_t at = 0;
    uint32_t argument = 0;
    uint32_t reserved = 0;
    if (!TakeU32(bytes, size, &at, &request->op) || !TakeU32(bytes, size, &at, &request->message) ||
        !TakeU32(bytes, size, &at, &argument) || !TakeU32(bytes, size, &at, &reserved)) {
        return false;
    }
    request->argument = static_cast<int32_t>(argument);
    return true;
}

std::vector<unsigned char> EncodePeerAnswer(bool done, const PEER_WINDOW_INFO* info) {
    std::vector<unsigned char> bytes;
    PutU32(&bytes, done ? 1 : 0);
    if (done && info) {
        PutU32(&bytes, info->focused ? 1 : 0);
        PutName(&bytes, info->className);
        PutName(&bytes, info->title);
    }
    return bytes;
}

bool DecodePeerAnswer(const unsigned char* bytes, size_t size, PEER_WINDOW_INFO* info) {
    size_t at = 0;
    uint32_t result = 0;
    if (size > PEER_MAX_ANSWER_BYTES || !TakeU32(bytes, size, &at, &result) || result != 1) return false;
    // Without `info` exactly the four result bytes are accepted.
    if (!info) return at == size;
    uint32_t focused = 0;
    // A failure here can leave `info` partly overwritten, for example with a new class name and
    // the old title.
    if (!TakeU32(bytes, size, &at, &focused) || !TakeName(bytes, size, &at, &info->className) ||
        !TakeName(bytes, size, &at, &info->title)) {
        return false;
    }
    info->focused = focused != 0;
    return at == size;
}

}  // namespace platform
