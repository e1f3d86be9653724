/*
 * Resolves a system path to a host path, asks statvfs about its volume and converts the block
 * counts to bytes.
 */
#include "platform/disk_free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

bool GetDiskFreeSpaceEx(const std::string& systemPath, DISK_FREE_SPACE* space, int* error) {
    struct statvfs info;
    if (statvfs(ResolveSystemPath(systemPath).c_str(), &info) != 0) {
        if (error != nullptr) *error = errno;
        return false;
    }
    // f_frsize is the unit of the block counts; some file systems leave it 0.
    const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    if (space != nullptr) {
        // The product is 64-bit: 2,000,000 blocks of 4,096 bytes make 8,192,000,000, more than 32
        // bits can hold.
        space->freeToCaller = static_cast<uint64_t>(info.f_bavail) * unit;
        space->total = static_cast<uint64_t>(info.f_blocks) * unit;
        space->totalFree = static_cast<uint64_t>(info.f_bfree) * unit;
    }
    if (error != nullptr) *error = 0;
    return true;
}

}  // namespace platform
