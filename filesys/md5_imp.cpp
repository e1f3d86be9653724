/*
 * Digests streams, files and buffers with MD5 and registers the service object that offers this.
 * The reading loop feeds a context its caller has already initialised; ComputeStreamMD5 reaches it
 * through the service, ComputeFileMD5 calls it directly.
 */
#include "filesys/md5_imp.h"

#include <memory>

#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(IMD5)

namespace {

class MD5_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new MD5_IMP(); }
};

MD5_FACTORY g_factory;
// g_factory is defined above, so it is built before its address is registered here.
IMPL_REGISTRATION g_registration(&g_factory, &IMD5::NAME(), "MD5_IMP");

struct READ_BUFFER_FREE {
    void operator()(void* p) const { FreeMemory(p); }
};

}  // namespace

bool DigestStreamInto(FILE_STREAM* stream, MD5_CONTEXT& context) {
    std::unique_ptr<uint8_t, READ_BUFFER_FREE> buffer(static_cast<uint8_t*>(AllocMemory(MD5_IMP::READ_SIZE)));
    if (!buffer) return false;
    for (;;) {
        int32_t got = stream->Read(buffer.get(), MD5_IMP::READ_SIZE);
        if (got < 0) return false;
        context.Update(buffer.get(), uint32_t(got));
        // A short piece is the end. A stream of exactly 65536 bytes takes a second read that gets
        // 0 bytes, which Update ignores.
        if (uint32_t(got) < MD5_IMP::READ_SIZE) break;
    }
    context.Final();
    return true;
}

bool MD5_IMP::DigestStream(FILE_STREAM* stream, MD5_DIGEST* out) {
    if (!stream || !out) return false;
    MD5_CONTEXT context;
    context.Init();
    // The result is stored only after success, so a failed read leaves *out as it was.
    if (!DigestStreamInto(stream, context)) return false;
    *out = context.GetDigest();
    return true;
}

void MD5_IMP::DigestBuffer(const void* data, uint32_t length, MD5_DIGEST* out) {
    // A null data pointer is accepted with length 0 and gives the digest of the empty message.
    if (!out || (!data && length != 0)) return;
    MD5_CONTEXT context;
    context.Init();
    context.Update(data, length);
    context.Final();
    *out = context.GetDigest();
}

MD5_DIGEST ComputeStreamMD5(FILE_STREAM* stream) {
    MD5_DIGEST digest;
    if (!stream) return digest;
    {
        SERVICE_REF<IMD5> md5;
        if (md5.Acquire() && !md5->DigestStream(stream, &digest)) digest.Clear();
    }
    // Reached with or without the service and after a failed read too, so the caller must not use
    // the stream again.
    delete stream;
    return digest;
}

MD5_DIGEST ComputeFileMD5(ROOTDIR* directory, const CSTRING& path) {
    MD5_DIGEST digest;
    if (!directory) return digest;
    FILE_STREAM* stream = directory->Open(path, OPEN_READ, OPEN_EXISTING_DISPOSITION);
    if (!stream) return digest;
    MD5_CONTEXT context;
    context.Init();
    if (DigestStreamInto(stream, context)) digest = context.GetDigest();
    delete stream;
    return digest;
}
