/*
 * Builds the time-stamped prefixes of log lines and decides which lines a destination takes. A
 * sink formats its prefixes into one buffer of its own, with the time given to SetTime while one
 * is set and the system time otherwise. LOG_TARGET splits its filter once, in the constructor,
 * into two lists that Accepts compares with the channel name. Buffer and time are shared state, so
 * code that formats a prefix must already hold the target's lock.
 */
#include "basic/log_sink.h"

#include "basic/format_engine.h"

#include <cstring>

namespace {

const char* const LOG_LEVEL_NAMES[] = {"-", "error", "warning", "notice", "info", "debug"};

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Turns the formatter's result into a length that fits the buffer: a negative result counts as 0
// and, with 200 bytes, a result of 250 becomes 199.
int32_t PrefixLength(int result) {
    if (result < 0) return 0;
    return result < LOG_PREFIX_SIZE ? result : LOG_PREFIX_SIZE - 1;
}

}  // namespace

const char* GetLogLevelName(int32_t level) {
    return (level >= 0 && level <= 5) ? LOG_LEVEL_NAMES[level] : LOG_LEVEL_NAMES[0];
}

const char* LogSourceBaseName(const char* source) {
    if (source == nullptr) return "";
    // Both separators may occur in one path: "src/net\io.cpp" is first cut to "net\io.cpp", then
    // to "io.cpp".
    const char* slash = std::strrchr(source, '/');
    const char* base = slash != nullptr ? slash + 1 : source;
    const char* backslash = std::strrchr(base, '\\');
    return backslash != nullptr ? backslash + 1 : base;
}

int32_t FormatLogLineHeader(char* buffer, const platform::SYSTEM_TIME& time, const LOG_LINE& line) {
    const int result = FormatToBuffer(buffer, LOG_PREFIX_SIZE, "[%02d:%02d:%02d(%03d) %6s %6s] ", time.hour,
                                      time.minute, time.second, time.milliseconds, TextOrEmpty(line.channel),
                                      GetLogLevelName(line.level));
    return PrefixLength(result);
}

int32_t FormatFileLinePrefix(char* buffer, const platform::SYSTEM_TIME& time, const LOG_LINE& line) {
    const int result = FormatToBuffer(buffer, LOG_PREFIX_SIZE, "[%02d:%02d:%02d(%03d) %15s %6s - %30s] ", time.hour,
                                      time.minute, time.second, time.milliseconds, TextOrEmpty(line.channel),
                                      GetLogLevelName(line.level), LogSourceBaseName(line.source));
    return PrefixLength(result);
}

// --- LOG_SINK ---

bool LOG_SINK::Accepts(int32_t, const char*) const { return true; }

// The time is copied, so the caller's structure need not outlive the call.
void LOG_SINK::SetTime(const platform::SYSTEM_TIME* time) {
    hasTime_ = time != nullptr;
    if (time != nullptr) time_ = *time;
}

platform::SYSTEM_TIME LOG_SINK::GetLineTime() const {
    if (hasTime_) return time_;
    platform::SYSTEM_TIME now;
    platform::GetSystemTime(&now);
    return now;
}

// The returned text is the sink's own buffer, which the next prefix of either form overwrites.
const char* LOG_SINK::FormatShortPrefix(const LOG_LINE& line) {
    FormatLogLineHeader(prefix_, GetLineTime(), line);
    return prefix_;
}

const char* LOG_SINK::FormatFilePrefix(const LOG_LINE& line, int32_t* length) {
    const int32_t n = FormatFileLinePrefix(prefix_, GetLineTime(), line);
    if (length != nullptr) *length = n;
    return prefix_;
}

// --- LOG_TARGET ---

LOG_TARGET::LOG_TARGET(int32_t level, const char* filter)
    : threshold_(static_cast<uint32_t>(level) > 5u ? 5 : level) {
    if (filter == nullptr || filter[0] == 0) return;
    // Entries between commas; empty ones are skipped except the last,
    // which is taken as written.
    const char* start = filter;
    // For "net,!ui" the first pass adds "net" to the include list; the second drops the '!' and
    // adds "ui" to the exclude list.
    for (;;) {
        const char* comma = std::strchr(start, ',');
        const bool last = comma == nullptr;
        const int32_t length = last ? static_cast<int32_t>(std::strlen(start)) : static_cast<int32_t>(comma - start);
        if (length > 0 || last) {
            if (length > 0 && start[0] == '!') {
                exclude_.AddPart(start + 1, length - 1, true);
            } else {
                include_.AddPart(start, length, true);
            }
        }
        if (last) break;
        start = comma + 1;
    }
}

bool LOG_TARGET::Accepts(int32_t level, const char* channel) const {
    // Higher numbers are less severe: threshold 2 passes levels 1 and 2 and stops 3.
    if (level > threshold_) return false;
    if (channel == nullptr) channel = "";
    // A non-empty include list decides alone, so with "net,!ui" the exclude entry is never
    // reached.
    if (include_.GetCount() > 0) {
        for (int32_t i = 0; i < include_.GetCount(); ++i) {
            if (std::strcmp(include_.GetAt(i).GetText(), channel) == 0) return true;
        }
        return false;
    }
    for (int32_t i = 0; i < exclude_.GetCount(); ++i) {
        if (std::strcmp(exclude_.GetAt(i).GetText(), channel) == 0) return false;
    }
    return true;
}

void LOG_TARGET::SetTime(const platform::SYSTEM_TIME* time) {
    // Keeps a Write that holds the same lock from seeing a half-copied time.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    LOG_SINK::SetTime(time);
}
