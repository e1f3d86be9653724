// Whole files read through the file system service, and a file test. A
// path names its root as "%name%/path"; a bare path lies in the "app" root.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "basic/memory_buffer.h"

class IFILESYS;

// 0 with *buffer holding the content followed by two zero bytes and *size
// the content's size; 1 with *buffer null when the file cannot be opened or
// read whole. cached opens the file whole (mode 0x1001 instead of 1).
int32_t LoadFileBuffer(const char* path, std::unique_ptr<MEMORY_BUFFER>* buffer, uint32_t* size, bool cached);
int32_t LoadFileBufferW(const WSTRING& path, std::unique_ptr<MEMORY_BUFFER>* buffer, uint32_t* size, bool cached);

// True when the file system opens the path with mode (the opened file is
// closed at once).
bool FileExists(IFILESYS* fileSystem, const WSTRING& path, uint32_t mode);
