// Whole-file reads of the regional settings' tables, from a root of the
// file system or from a package's directory.
#pragma once

#include <cstdint>
#include <vector>

class FILESYS_ROOT;
class ROOTDIR;

// The bytes of the existing file at path (UTF-8, '/' separators) opened
// with the open-mode flags; false, with out empty, when it cannot be
// opened or read.
bool ReadRootFile(FILESYS_ROOT* root, const char* path, uint32_t flags, std::vector<uint8_t>* out);
bool ReadDirectoryFile(ROOTDIR* directory, const char* path, uint32_t flags, std::vector<uint8_t>* out);
