// Free and total space of the volume that holds a device path.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct DISK_FREE_SPACE {
    uint64_t freeToCaller = 0;  // bytes an unprivileged writer may still use
    uint64_t total = 0;         // the volume's size
    uint64_t totalFree = 0;     // free bytes including the reserved ones
};

// Asks the file system (statvfs) about the volume of the system path
// (resolved as in files.h). False with the system's error code in *error
// (errno) when the path cannot be asked; *space is then untouched.
bool GetDiskFreeSpaceEx(const std::string& systemPath, DISK_FREE_SPACE* space, int* error);

}  // namespace platform
