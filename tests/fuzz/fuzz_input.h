// Helpers shared by the fuzz targets: the input as the streams and texts
// the parsers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "basic/memory.h"
#include "filesys/memory_image_stream.h"

namespace fuzz_input {

// A read-only stream over a copy of the bytes (owned by the caller).
inline FILE_STREAM* NewStream(const uint8_t* data, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(AllocMemory(size + 1));
    if (size > 0) std::memcpy(copy, data, size);
    return new MEMORY_IMAGE_STREAM(copy, static_cast<int64_t>(size));
}

// The bytes as narrow text, cut at the first zero byte.
inline std::string Text(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    return text.substr(0, text.find('\0'));
}

}  // namespace fuzz_input
