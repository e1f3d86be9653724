/*
 * Reads the calling thread's minor faults through getrusage; a failed call also gives 0.
 */
#include "tests/platform/support/page_faults.h"

#include <sys/resource.h>

namespace platform_test {

uint64_t ThreadMinorFaults() {
    struct rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    return static_cast<uint64_t>(usage.ru_minflt);
}

}  // namespace platform_test
