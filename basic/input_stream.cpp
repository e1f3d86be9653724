/*
 * Builds integers from single bytes obtained through the virtual Read, so the byte order of the
 * host does not matter.
 */
#include "basic/input_stream.h"

bool INPUT_STREAM::ReadUInt16(uint16_t& out) {
    uint8_t bytes[2];
    if (!Read(bytes, 2)) return false;
    out = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool INPUT_STREAM::ReadUInt32(uint32_t& out) {
    uint8_t bytes[4];
    if (!Read(bytes, 4)) return false;
    // Widened before shifting: bytes[3] << 24 in plain int could overflow.
    out = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}

void INPUT_STREAM::SetOwnerCallback(STREAM_OWNER_CALLBACK* callback) { delete callback; }
