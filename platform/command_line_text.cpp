/*
 * Reads the process's raw argument block from /proc, splits it at the zero bytes, drops the
 * program's own entry and lets JoinArguments build one line of text from the rest.
 */
#include "platform/command_line_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

std::string JoinArguments(int count, const char* const* arguments) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // A null entry counts as an empty one: a, b c and null give a "b c" "".
        const std::string argument = arguments[i] ? arguments[i] : "";
        if (i > 0) text += ' ';
        if (argument.empty() || argument.find(' ') != std::string::npos) {
            text += '"' + argument + '"';
        } else {
            text += argument;
        }
    }
    return text;
}

std::string GetProcessArguments() {
    const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, size_t(n));
    }
    close(fd);
    // Zero-separated arguments; the first is the program.
    std::vector<const char*> arguments;
    // The pointers lead into data, which must stay unchanged until the join. Two zeros in a row
    // yield an empty argument, not a skipped one.
    for (size_t at = 0; at < data.size();) {
        arguments.push_back(data.c_str() + at);
        at = data.find('\0', at);
        if (at == std::string::npos) break;
        ++at;
    }
    if (arguments.size() <= 1) return std::string();
    return JoinArguments(int(arguments.size() - 1), arguments.data() + 1);
}

}  // namespace platform
