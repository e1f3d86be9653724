/*
 * Passes wide paths to a directory as UTF-8, answering null without one; the pattern skips the
 * path conversion, so a '\' in it stays.
 */
#include "services/shared/wide_dir_calls.h"

#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/rootdir.h"

FILE_INFO* GetFileInfoW(ROOTDIR* directory, const WSTRING& path) {
    if (directory == nullptr) return nullptr;
    return directory->GetFileInfo(WidePathToUtf8(path));
}

DIR_LISTING* ListFilesW(ROOTDIR* directory, const WSTRING& folder, const WSTRING& pattern) {
    if (directory == nullptr) return nullptr;
    return directory->ListFiles(WidePathToUtf8(folder), WideToUtf8N(pattern.GetText(), pattern.GetLength()));
}
