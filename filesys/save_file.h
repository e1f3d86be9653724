// SAVE_FILE: the record of one saved-state file, made for every read,
// write and delete of the persistence manager. With the two-copy scheme a
// file "dir\state.sav" lives as "dir\state_A.sav" and "dir\state_B.sav";
// FILE_CHECKSUMS reads their generations and chooses the copy to read and
// the copy to write.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILESYS_ROOT_BASE;

struct SAVE_FILE {
    FILESYS_ROOT_BASE* root = nullptr;  // where the files live; not owned
    WSTRING path;                       // as the caller gave it
    WSTRING readPath;                   // the copy chosen for reading
    WSTRING pathA;
    WSTRING pathB;
    WSTRING writePath;                  // the copy chosen for writing
    uint32_t generationA = 0;           // 0: no side file
    uint32_t generationB = 0;
    bool generationsKnown = false;      // read at most once per record
    bool isCopyRecord = false;          // a temporary record for one copy

    // A record for path in root with its two copy paths.
    static SAVE_FILE Create(FILESYS_ROOT_BASE* root, const WSTRING& path);
    // The copy path: the file title, the suffix, "." and the extension,
    // joined to the folder part with one '\' ("state.sav" gives
    // "state_A.sav", "state" gives "state_A.").
    static WSTRING CopyPath(const WSTRING& path, const char16_t* suffix);
};
