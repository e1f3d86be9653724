// IMD5: digests streams and memory with MD5 (the file system's MD5_IMP).
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_STREAM;
struct MD5_DIGEST;

class IMD5 : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Reads the stream from its position to the end in 64 KB pieces. False
    // with out untouched when there is no stream or output, or a read fails.
    [[nodiscard]] virtual bool DigestStream(FILE_STREAM* stream, MD5_DIGEST* out) = 0;
    // The digest of length bytes; nothing happens without output, or
    // without data when length is not 0.
    virtual void DigestBuffer(const void* data, uint32_t length, MD5_DIGEST* out) = 0;
};
