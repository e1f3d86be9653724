/*
 * Opens existing files by wide path through a borrowed directory, which receives the path as
 * UTF-8; without a directory the answer is null.
 */
#include "services/shared/file_opener.h"

#include "basic/wide_path.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"

FILE_STREAM* FILE_OPENER::Open(const WSTRING& path) {
    if (directory_ == nullptr) return nullptr;
    static_assert((OPEN_READ | OPEN_IN_MEMORY) == 65, "the opener's flag word");
    return directory_->Open(WidePathToUtf8(path), OPEN_READ | OPEN_IN_MEMORY, OPEN_EXISTING_DISPOSITION);
}
