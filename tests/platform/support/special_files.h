// Files of kinds the tests above the platform layer cannot make with the
// standard library alone.
#pragma once

#include <string>

namespace platform_test {

// Makes a named pipe (FIFO) at path, readable and writable by the user;
// false when the system refuses.
bool MakeNamedPipe(const std::string& path);

}  // namespace platform_test
