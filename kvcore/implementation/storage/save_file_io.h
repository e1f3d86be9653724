// The file work of the persistence manager: writing, reading and deleting
// one saved-state file in a root, with the two-copy scheme when asked for
// and FILE_CHECKSUMS has generations on. Paths are wide, inside the root;
// the file system receives them as UTF-8 with '/' separators.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/replace_file.h"

class FILESYS_ROOT_BASE;

// Writes the whole buffer: the older copy with two copies, else the path
// itself, through a temporary file; then, with two copies, the side file.
// Nothing is written when the file already holds the buffer: with
// generations on, both copies hold it and verify against their side files;
// otherwise the path holds it (and, with side files kept, its side file
// vouches for it). durability is that of the file and its side file
// (REPLACE_UNFLUSHED for data that can be made again). False with a reason
// when nothing complete was written.
bool WriteSaveFile(FILESYS_ROOT_BASE& root, const WSTRING& path, const void* data, uint32_t size, int32_t twoCopies,
                   uint32_t openFlags, int32_t attributes, bool writableOnly, CSTRING* reason,
                   REPLACE_DURABILITY durability = REPLACE_FLUSHED);

// Reads the file whole into a new block (AllocMemory, size raised to a
// multiple of 4; the caller frees it). With two copies: the newer copy that
// has a side file, verified; a copy that fails verification is deleted
// with its side file and the other one is tried; a copy that cannot be
// opened or reads short fails the load and stays. Then the plain path,
// unverified. 1, or 0 with null and 0.
int ReadSaveFile(FILESYS_ROOT_BASE& root, const WSTRING& path, int32_t twoCopies, uint32_t openFlags, void** data,
                 uint32_t* size);

// Deletes the file, its side file and, with generations on, both copies
// with their side files.
void DeleteSaveFile(FILESYS_ROOT_BASE& root, const WSTRING& path);
