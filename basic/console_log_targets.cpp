#include "basic/console_log_targets.h"

#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int32_t> debuggerNesting{0};

constexpr int32_t DEBUGGER_TEXT_LIMIT = 1023;

// Appends text widened byte by byte (zero-extended), at most limit bytes.
char16_t* AppendWidened(char16_t* out, const char* text, int32_t limit) {
    for (int32_t i = 0; i < limit && text[i] != 0; ++i) *out++ = static_cast<unsigned char>(text[i]);
    return out;
}

}  // namespace

void DEBUGGER_LOG_TARGET::Write(const LOG_LINE& line) {
    if (debuggerNesting.fetch_add(1) + 1 < MAX_NESTING) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // The debugger output writes whole lines, so prefix and text go out
        // in one call.
        char16_t wide[LOG_PREFIX_SIZE + DEBUGGER_TEXT_LIMIT + 1];
        char16_t* end = AppendWidened(wide, FormatShortPrefix(line), LOG_PREFIX_SIZE - 1);
        end = AppendWidened(end, line.text != nullptr ? line.text : "", DEBUGGER_TEXT_LIMIT);
        *end = 0;
        platform::OutputDebugString(wide);
    }
    debuggerNesting.fetch_sub(1);
}

void STDOUT_LOG_TARGET::Write(const LOG_LINE& line) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    std::fputs(FormatShortPrefix(line), stdout);
    std::fputs(line.text != nullptr ? line.text : "", stdout);
    std::fputc('\n', stdout);
}
