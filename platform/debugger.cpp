/*
 * Reads the tracer's process id from the proc file system and raises a trap only when there is
 * one.
 */
#include "platform/debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace platform {

bool IsDebuggerAttached() {
    // "TracerPid:\t<pid>" in /proc/self/status; 0 without a tracer.
    FILE* status = std::fopen("/proc/self/status", "r");
    // A status file that cannot be opened counts as no debugger, so no break is raised.
    if (status == nullptr) return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            std::sscanf(line + 10, "%ld", &tracer);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0;
}

void DebugBreakIfAttached() {
    if (IsDebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace platform
