// Directory operations of a root by wide path: the path is handed on as
// UTF-8 with every '\' turned into '/', and the root's answer comes back
// unchanged.
#pragma once

#include "basic/kvstring.h"

class FILESYS_ROOT_BASE;

// Makes sure the folder exists (with its missing parents).
bool PrepareFolderByName(FILESYS_ROOT_BASE& root, const WSTRING& path);
// The root's folder removal; a nonzero flag asks for the content only.
bool RemoveFolderByName(FILESYS_ROOT_BASE& root, const WSTRING& path, int flag);
bool DeleteFileByName(FILESYS_ROOT_BASE& root, const WSTRING& path);
