// MEMORY_LOG_TARGET: the logger's start-up destination. It keeps every line
// logged before the configuration is read, with the time it was logged, so
// that the configured destinations can replay them.
#pragma once

#include "basic/kvstring.h"
#include "basic/log_sink.h"

#include <cstdint>
#include <deque>

class MEMORY_LOG_TARGET : public LOG_SINK {
public:
    // At most this many lines are kept: the "Log Started" banner and the
    // newest lines after it.
    static constexpr int32_t MAX_LINES = 4096;

    struct STORED_LINE {
        int32_t level;
        const char* channel;
        CSTRING text;
        const char* source;
        platform::SYSTEM_TIME time;
    };

    // Stores the "Log Started" banner (level 1, channel "DEBUG_LOGGER").
    MEMORY_LOG_TARGET();

    // Stores the line with the current system time. Once closed, hands the
    // line on to the logger's current destinations instead.
    void Write(const LOG_LINE& line) override;
    const char* GetName() const override { return "stored"; }

    // Stops storing and gives up the stored lines, oldest first.
    std::deque<STORED_LINE> Close();
    int32_t GetLineCount() const;

private:
    mutable platform::CRITICAL_SECTION lock_;
    std::deque<STORED_LINE> lines_;
    bool closed_ = false;
};
