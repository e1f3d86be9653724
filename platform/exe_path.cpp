/*
 * Reads the /proc/self/exe link and cuts the folder from it.
 */
#include "platform/exe_path.h"

#include <unistd.h>

#include <vector>

namespace platform {

std::string GetExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink truncates silently, so a full buffer counts as cut: 256 bytes in 256 retries
        // with 512.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);  // may have been cut: try a larger buffer
    }
}

std::string GetExecutableFolder() {
    const std::string path = GetExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    // For "/app" the slash is at 0, and "/" is kept.
    return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
