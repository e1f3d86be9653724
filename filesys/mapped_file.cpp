/*
 * Reads a file through mapped views by passing the calls to the OS layer; Open comes before a view
 * is asked for.
 */
#include "filesys/mapped_file.h"

OS_MAPPED_FILE::~OS_MAPPED_FILE() { OS::CloseFileMapping(mapping_); }

bool OS_MAPPED_FILE::Open(const WSTRING& path, int64_t size) {
    // Lets go of the mapping of an earlier Open, which the next line overwrites.
    OS::CloseFileMapping(mapping_);
    mapping_ = OS::OpenFileMapping(path, size);
    return mapping_.file != INVALID_OS_FILE && mapping_.mapping != INVALID_OS_FILE;
}

const void* OS_MAPPED_FILE::MapView(int64_t offset, uint32_t length) { return OS::MapView(mapping_, offset, length); }

void OS_MAPPED_FILE::UnmapView(const void* address) { OS::UnmapView(address); }

int64_t OS_MAPPED_FILE::GetSize() { return OS::GetFileSize(mapping_.file, false); }
