/*
 * Reads a whole file into the caller's byte vector. Both public readers open the file in their own
 * kind of container and pass the resulting stream to one helper, which owns it from then on and
 * copies out its contents.
 */
#include "regional/table_files.h"

#include <memory>

#include "basic/memory_buffer.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"

namespace {

bool ReadStream(FILE_STREAM* opened, std::vector<uint8_t>* out) {
    // Cleared before the checks, so a failure leaves no bytes of an earlier read behind.
    out->clear();
    std::unique_ptr<FILE_STREAM> stream(opened);
    if (!stream) return false;
    std::unique_ptr<MEMORY_BUFFER> bytes(stream->ReadAll(false));
    if (!bytes) return false;
    out->assign(bytes->GetData(), bytes->GetData() + bytes->GetSize());
    return true;
}

}  // namespace

bool ReadRootFile(FILESYS_ROOT* root, const char* path, uint32_t flags, std::vector<uint8_t>* out) {
    if (!root) {
        out->clear();
        return false;
    }
    return ReadStream(root->Open(CSTRING::ConstructCopy(path), flags, OPEN_EXISTING_DISPOSITION, -1, false), out);
}

bool ReadDirectoryFile(ROOTDIR* directory, const char* path, uint32_t flags, std::vector<uint8_t>* out) {
    if (!directory) {
        out->clear();
        return false;
    }
    return ReadStream(directory->Open(CSTRING::ConstructCopy(path), flags, OPEN_EXISTING_DISPOSITION), out);
}
