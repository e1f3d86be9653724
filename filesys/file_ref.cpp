/*
 * Turns rooted path text into a root name, a relative path and a borrowed root pointer, and opens
 * the file through that root. Construct parses the text and passes the parts to ConstructRoot,
 * which gets the root from the file system service; Open needs the pointer stored there.
 */
#include "filesys/file_ref.h"

#include "basic/wide_path.h"
#include "filesys/filesys_root.h"
#include "filesys/root_path_parser.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

FILESYS_ROOT* LookUpRoot(const CSTRING& name) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    return fileSystem->GetRoot(name);
}

}  // namespace

bool FILE_REF::Construct(const WSTRING& text) {
    // Cleared first, so text that fails to parse leaves nothing of an earlier reference.
    root = nullptr;
    path = WSTRING();
    rootName = CSTRING();
    CSTRING name;
    WSTRING relative;
    if (!ParseRootPath(text, ROOT_PATH_FORM::CLEANED, name, relative)) return false;
    return ConstructRoot(name, relative);
}

bool FILE_REF::ConstructRoot(const CSTRING& name, const WSTRING& relative) {
    rootName = name;
    path = relative;
    root = LookUpRoot(name);
    return root != nullptr;
}

FILE_STREAM* FILE_REF::Open(uint32_t mode, int32_t share, int32_t attributes) const {
    if (!root) return nullptr;
    return root->Open(WidePathToUtf8(path), mode, share, attributes, false);
}
