// Directory calls with wide paths: the path is handed to the directory as
// UTF-8 with every '\' made '/'. Their sub-folder twin FindFilesW is in
// filesys/file_helpers.h.
#pragma once

#include "basic/kvstring.h"
#include "filesys/dir_entry.h"

class ROOTDIR;
struct FILE_INFO;

// The directory's information on the file (the caller owns it); null when
// the file does not exist or there is no directory.
FILE_INFO* GetFileInfoW(ROOTDIR* directory, const WSTRING& path);
// The files of the folder whose names match the pattern (sub-folders left
// out; the caller owns the list); null when there is none or no directory.
// The pattern is passed as UTF-8 with its separators unchanged.
DIR_LISTING* ListFilesW(ROOTDIR* directory, const WSTRING& folder, const WSTRING& pattern);
