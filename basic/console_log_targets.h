// The log destinations of the named kinds "msvc" (the debugger output),
// "stdout" (standard output) and "syslog" (accepts lines and discards them).
// Their lines start with the short prefix (see FormatLogLineHeader).
#pragma once

#include "basic/log_sink.h"

class DEBUGGER_LOG_TARGET : public LOG_TARGET {
public:
    // Lines logged while this many writes are already under way (nested
    // logging, or concurrent writers) are dropped.
    static constexpr int32_t MAX_NESTING = 10;

    DEBUGGER_LOG_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE& line) override;
    const char* GetName() const override { return "msvc"; }
};

class STDOUT_LOG_TARGET : public LOG_TARGET {
public:
    STDOUT_LOG_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE& line) override;
    const char* GetName() const override { return "stdout"; }
};

class SYSLOG_LOG_TARGET : public LOG_TARGET {
public:
    SYSLOG_LOG_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE&) override {}
    const char* GetName() const override { return "syslog"; }
};
