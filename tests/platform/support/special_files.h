// Files of kinds the tests above the platform layer cannot make with the
// standard library alone.
#pragma once

#include <string>

namespace platform_test {

// Makes a named pipe (FIFO) at path, readable and writable by the user;
// false when the system refuses.
bool MakeNamedPipe(const std::string& path);

// Sets or clears the immutable mark (chattr +i) of a file; false when the
// file system or the user's rights do not allow it.
bool SetImmutable(const std::string& path, bool on);

// Whether the tests run with the super-user's rights.
bool RunsAsSuperUser();

}  // namespace platform_test
