/*
 * Loads whole files into memory and tests whether a file opens, in both cases after splitting the
 * path into a file system root and a path relative to it.
 */
#include "graphics/core/file_buffer.h"

#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

FILESYS_ROOT* RootOf(IFILESYS* fileSystem, const WSTRING& path, WSTRING* relative) {
    FILESYS_ROOT* root = nullptr;
    *relative = path;
    // The relative path is preset to the whole path, so it stays usable under "app" if this call
    // writes nothing to it.
    fileSystem->ResolvePath(path, &root, *relative, nullptr);
    return root ? root : fileSystem->GetRoot("app");
}

}  // namespace

int32_t LoadFileBuffer(const char* path, std::unique_ptr<MEMORY_BUFFER>* buffer, uint32_t* size, bool cached) {
    return LoadFileBufferW(WSTRING::ConstructFromCSTRING(CSTRING::ConstructCopy(path)), buffer, size, cached);
}

int32_t LoadFileBufferW(const WSTRING& path, std::unique_ptr<MEMORY_BUFFER>* buffer, uint32_t* size, bool cached) {
    // Both outputs are emptied first, so the failure returns below leave null and 0.
    buffer->reset();
    *size = 0;
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return 1;
    WSTRING relative;
    FILESYS_ROOT* root = RootOf(fileSystem.Get(), path, &relative);
    buffer->reset(ReadWholeFileW(root, relative, -1, true, cached));
    // The two closing zero bytes must be present before 2 is subtracted. A 10-byte file gives a
    // buffer of 12 and size 10; an empty file gives 2 and 0, which is still success.
    if (!*buffer || (*buffer)->GetSize() < 2) {
        buffer->reset();
        return 1;
    }
    *size = (*buffer)->GetSize() - 2;
    return 0;
}

bool FileExists(IFILESYS* fileSystem, const WSTRING& path, uint32_t mode) {
    if (fileSystem == nullptr) return false;
    WSTRING relative;
    FILESYS_ROOT* root = RootOf(fileSystem, path, &relative);
    if (root == nullptr) return false;
    // A file that exists but does not open with this mode counts as absent.
    std::unique_ptr<FILE_STREAM> stream(
        root->Open(WidePathToUtf8(relative), mode, OPEN_EXISTING_DISPOSITION, -1, false));
    return stream != nullptr;
}
