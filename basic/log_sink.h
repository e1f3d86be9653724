// The destinations of the debug logger: LOG_LINE, the abstract LOG_SINK and
// LOG_TARGET, the configurable destination with a channel filter, a level
// threshold and its own lock.
#pragma once

#include "basic/string_list.h"
#include "platform/critical_section.h"
#include "platform/system_time.h"

#include <cstdint>

// What a destination's Write receives. The channel name and source are the
// caller's static texts; the text lives only for the duration of the call.
struct LOG_LINE {
    int32_t level;
    const char* channel;
    const char* text;  // at most 1000 characters
    const char* source;
};

// "-", "error", "warning", "notice", "info", "debug" for levels 0..5; any
// other level shows "-".
const char* GetLogLevelName(int32_t level);

// The size of a destination's line-prefix buffer.
constexpr int32_t LOG_PREFIX_SIZE = 200;

// "[%02d:%02d:%02d(%03d) %6s %6s] " (time, channel, level name) into buffer
// (LOG_PREFIX_SIZE bytes). Returns the prefix length.
int32_t FormatLogLineHeader(char* buffer, const platform::SYSTEM_TIME& time, const LOG_LINE& line);
// "[%02d:%02d:%02d(%03d) %15s %6s - %30s] " (time, channel, level name,
// the source's base name) into buffer (LOG_PREFIX_SIZE bytes).
int32_t FormatFileLinePrefix(char* buffer, const platform::SYSTEM_TIME& time, const LOG_LINE& line);
// The text after the last '/' and then after the last '\'.
const char* LogSourceBaseName(const char* source);

class LOG_SINK {
public:
    LOG_SINK() = default;
    virtual ~LOG_SINK() = default;
    LOG_SINK(const LOG_SINK&) = delete;
    LOG_SINK& operator=(const LOG_SINK&) = delete;

    // Pushes buffered output out; the base has nothing to push.
    virtual void Flush() {}
    // The base accepts every line.
    virtual bool Accepts(int32_t level, const char* channel) const;
    virtual void Write(const LOG_LINE& line) = 0;
    virtual const char* GetName() const = 0;
    // While a time is set, line prefixes show it instead of the current
    // system time (replay of lines stored before configuration). Null
    // clears it.
    virtual void SetTime(const platform::SYSTEM_TIME* time);

protected:
    // The time a prefix shows: the override, else the system time (UTC).
    platform::SYSTEM_TIME GetLineTime() const;
    // Prefixes formatted into the sink's own buffer; call under the lock.
    const char* FormatShortPrefix(const LOG_LINE& line);
    const char* FormatFilePrefix(const LOG_LINE& line, int32_t* length);

    char prefix_[LOG_PREFIX_SIZE] = {};

private:
    bool hasTime_ = false;
    platform::SYSTEM_TIME time_ = {};
};

// A configured destination. The filter text is split at commas: "!name"
// excludes a channel, any other entry includes one; when the include list
// is not empty only its channels pass. The level threshold is the level
// taken as unsigned and capped at 5.
class LOG_TARGET : public LOG_SINK {
public:
    LOG_TARGET(int32_t level, const char* filter);

    bool Accepts(int32_t level, const char* channel) const override;
    void SetTime(const platform::SYSTEM_TIME* time) override;

    int32_t GetThreshold() const { return threshold_; }
    const CSTRINGLIST& GetIncludeList() const { return include_; }
    const CSTRINGLIST& GetExcludeList() const { return exclude_; }

protected:
    // Held for a whole Write or Flush.
    mutable platform::CRITICAL_SECTION lock_;

private:
    int32_t threshold_;
    CSTRINGLIST include_;
    CSTRINGLIST exclude_;
};
