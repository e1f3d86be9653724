/*
 * Lets callers that hold wide paths use a root's directory operations; each function converts and
 * forwards in one call, keeping no state and leaving failure to its caller.
 */
#include "kvcore/implementation/storage/rootdir_by_name.h"

#include "basic/wide_path.h"
#include "filesys/filesys_root_base.h"

bool PrepareFolderByName(FILESYS_ROOT_BASE& root, const WSTRING& path) {
    return root.CreateDirectory(WidePathToUtf8(path));
}

bool RemoveFolderByName(FILESYS_ROOT_BASE& root, const WSTRING& path, int flag) {
    return root.DeleteDirectory(WidePathToUtf8(path), flag != 0);
}

bool DeleteFileByName(FILESYS_ROOT_BASE& root, const WSTRING& path) {
    return root.DeleteFile(WidePathToUtf8(path));
}
