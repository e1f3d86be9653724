#include "tests/basic/log_capture.h"

#include <cstdarg>
#include <mutex>

#include "basic/debug_logger.h"
#include "basic/format_engine.h"

namespace {

std::mutex g_mutex;
int g_captures = 0;
std::vector<CAPTURED_LINE>* g_lines = nullptr;

}  // namespace

// Stand-in for the logger while its implementation is not on this branch.
// Weak, so the real logger's definitions take over once they are linked;
// LOG_CAPTURE then has to attach to the real logger instead.
__attribute__((weak)) bool DEBUG_LOGGER::IsEnabled() {
    return true;
}

__attribute__((weak)) void DEBUG_LOGGER::Log(const LOG_CHANNEL& channel, const char* format, ...) {
    char text[1001];
    va_list args;
    va_start(args, format);
    FormatToBufferV(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_lines) g_lines->push_back(CAPTURED_LINE{channel.name, channel.level, text});
}

__attribute__((weak)) void DEBUG_LOGGER::Flush() {}

LOG_CAPTURE::LOG_CAPTURE() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_captures++ == 0) g_lines = new std::vector<CAPTURED_LINE>;
}

LOG_CAPTURE::~LOG_CAPTURE() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (--g_captures == 0) {
        delete g_lines;
        g_lines = nullptr;
    }
}

std::vector<CAPTURED_LINE> LOG_CAPTURE::Lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines ? *g_lines : std::vector<CAPTURED_LINE>();
}

int LOG_CAPTURE::Count(const std::string& part) const {
    int n = 0;
    for (const CAPTURED_LINE& line : Lines()) {
        if (line.text.find(part) != std::string::npos) ++n;
    }
    return n;
}

std::string LOG_CAPTURE::Dump() const {
    std::string all;
    for (const CAPTURED_LINE& line : Lines()) {
        all += line.channel + "/" + std::to_string(line.level) + ": " + line.text + "\n";
    }
    return all;
}
