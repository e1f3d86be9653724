// What the system says of the mapping that holds an address, for tests that
// show memory was asked for as large pages.
#pragma once

#include <string>

namespace platform_test {

// The "VmFlags:" line of the mapping holding `address` in /proc/self/smaps
// ("hg" among them: advised for large pages); empty when not found.
std::string MappingFlags(const void* address);

// Whether the kernel has large pages for anonymous memory at all.
bool SystemHasLargePages();

}  // namespace platform_test
