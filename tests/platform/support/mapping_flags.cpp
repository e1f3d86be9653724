/*
 * Scans the process's own smaps listing for the mapping around an address and hands back its flag
 * line.
 */
#include "tests/platform/support/mapping_flags.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace platform_test {

std::string MappingFlags(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        // Only a range such as "7f00-7f80" parses as hex, dash, hex. A field like "AnonHugePages:"
        // starts with a hex digit too, but fails right after it.
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = at >= begin && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return std::string();
}

bool SystemHasLargePages() {
    return static_cast<bool>(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"));
}

}  // namespace platform_test
