/*
 * Opens an included text read-only through the given root, or returns null without a root.
 */
#include "config/config_include_opener.h"

#include "basic/wide_path.h"
#include "filesys/filesys_root_base.h"
#include "filesys/stream_codes.h"

FILE_STREAM* CONFIG_INCLUDE_OPENER::Open(const WSTRING& path) {
    if (!root_) return nullptr;
    return root_->Open(WidePathToUtf8(path), OPEN_READ | OPEN_IN_MEMORY, disposition_, -1, false);
}
