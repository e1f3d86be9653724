// Small files of the program's own state in host folders (the writable
// folder), outside the device paths of files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes the bytes to a temporary file in the same folder, flushes it and
// renames it over `path`. False (and no temporary file left) on failure.
bool WriteHostFileAtomically(const std::string& path, const void* data, size_t size);
// Opens the file and reads up to `capacity` bytes; *count gets the number
// read. False when the file cannot be opened; a read error stops the
// count where it happened.
bool ReadHostFile(const std::string& path, void* buffer, size_t capacity, size_t* count);
// Removes the file; true when it is gone afterwards.
bool RemoveHostFile(const std::string& path);

}  // namespace platform
