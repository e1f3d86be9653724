// The page faults of the calling thread, for tests that show a workload
// touches no new memory.
#pragma once

#include <cstdint>

namespace platform_test {

// Minor page faults the calling thread has taken so far.
uint64_t ThreadMinorFaults();

}  // namespace platform_test
