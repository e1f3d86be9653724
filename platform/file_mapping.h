// Read-only mappings of device files and the views mapped from them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A read-only mapping of size bytes of an open file (0: the whole file):
// a descriptor of its own, or -1 when the file is shorter than size, the
// mapping would be empty, or the descriptor cannot be duplicated.
int CreateFileMapping(int fd, uint64_t size);
void CloseFileMapping(int mapping);

// Maps length bytes from offset (a multiple of the page size); null when
// the range is not inside the mapping.
const void* MapFileView(int mapping, uint64_t offset, size_t length);
// Unmaps a view by the address MapFileView answered; false for an address
// that is not one.
bool UnmapFileView(const void* view);

}  // namespace platform
