/*
 * Tells a mount root by comparing the device number of the folder with that of its parent.
 */
#include "platform/mount_point.h"

#include <sys/stat.h>

namespace platform {

bool IsMountPoint(const std::string& hostFolder) {
    struct stat self;
    if (hostFolder.empty() || stat(hostFolder.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    std::string parentPath = hostFolder;
    while (parentPath.size() > 1 && parentPath.back() == '/') parentPath.pop_back();
    // "/mnt/" becomes "/mnt/.."; "/" keeps its slash and becomes "//..", still the root.
    parentPath += "/..";
    struct stat parent;
    if (stat(parentPath.c_str(), &parent) != 0) return false;
    // The root is its own parent.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

}  // namespace platform
