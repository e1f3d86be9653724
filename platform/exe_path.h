// Where the running executable lives.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable (UTF-8, without a trailing '/');
// empty when it cannot be read.
std::string GetExecutableFolder();
// The full path of the running executable (UTF-8); empty when it cannot be
// read.
std::string GetExecutablePath();

}  // namespace platform
