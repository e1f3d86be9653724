// MD5_IMP: the MD5 service ("IMD5::NAME()"), and the helpers that digest a
// whole stream or file through it. It keeps no state.
#pragma once

#include "basic/kvstring.h"
#include "filesys/md5_context.h"
#include "kvcore/interface/imd5.h"

class ROOTDIR;

class MD5_IMP : public IMD5 {
public:
    // The size of the pieces a stream is read in.
    static constexpr uint32_t READ_SIZE = 65536;

    [[nodiscard]] bool DigestStream(FILE_STREAM* stream, MD5_DIGEST* out) override;
    void DigestBuffer(const void* data, uint32_t length, MD5_DIGEST* out) override;
};

// Feeds the stream from its position to its end into context in 64 KB
// pieces (a shorter piece ends it) and finalises it. False when a read fails.
[[nodiscard]] bool DigestStreamInto(FILE_STREAM* stream, MD5_CONTEXT& context);

// The digest of the whole stream through the service; destroys the stream.
// Zero without a stream, without the service or when a read fails.
MD5_DIGEST ComputeStreamMD5(FILE_STREAM* stream);

// The digest of a file of the directory, opened for reading; zero when it
// cannot be opened or read.
MD5_DIGEST ComputeFileMD5(ROOTDIR* directory, const CSTRING& path);
