// Whether a host folder is the root of a mounted file system.
#pragma once

#include <string>

namespace platform {

// True for "/" and for a folder on another device than its parent. False
// when the folder cannot be examined.
bool IsMountPoint(const std::string& hostFolder);

}  // namespace platform
