// The process-wide diagnostic logger.
//
// Every subsystem writes lines on a named channel at a level from 0 to 5
// (1 "error", 2 "warning", 3 "notice", 4 "info", 5 "debug"). The "debug"
// configuration section decides which destinations take which lines; lines
// logged before the configuration is read are kept and replayed.
//
//     LOG(power, 4, "POWER_MANAGER::UpdatePowersaveMode prev %i to %i", prev, mode);
//
// The format is the system's own printf format (see format_engine.h).
#pragma once

#include <cstdint>

class CONFIG_TEXT_LOOKUP;
struct LOG_LINE;

struct LOG_CHANNEL {
    const char* name;    // channel name, a static text
    int32_t level;       // 0..5
    const char* source;  // source file path or ""
};

class DEBUG_LOGGER {
public:
    // True while at least one destination exists; creates the logger on
    // first use. Call sites test it before formatting anything.
    static bool IsEnabled();
    // Formats (at most 1000 characters) and hands the line to every
    // destination that accepts the channel and level.
    // No printf format attribute: the system's formats ("%S", "%I64d")
    // are not the C library's.
    static void Log(const LOG_CHANNEL& channel, const char* format, ...);
    static void Flush();

    // Reads the keys "log_1" to "log_10" of the section "debug", creates
    // their destinations, replays the lines stored since start-up into
    // them and drops the start-up store. Without a configured destination
    // IsEnabled is false from then on.
    static void Configure(CONFIG_TEXT_LOOKUP& config);
    // Logs "Log Stopped", then destroys every destination (writing out
    // cached buffers) and the logger; the next use creates a new one.
    static void Shutdown();
    // Hands an already formatted line to the destinations that accept it,
    // without creating the logger.
    static void Forward(const LOG_LINE& line);

    static constexpr int32_t MAX_MESSAGE_LENGTH = 1000;
    static constexpr const char* LOG_STARTED_TEXT = "---------------------- Log Started ------------------------";
    static constexpr const char* LOG_STOPPED_TEXT = "---------------------- Log Stopped ------------------------";
};

#define LOG(channel, level, ...)                                           \
    do {                                                                   \
        if (DEBUG_LOGGER::IsEnabled()) {                                   \
            const LOG_CHANNEL logChannel_{#channel, (level), __FILE__};    \
            DEBUG_LOGGER::Log(logChannel_, __VA_ARGS__);                   \
        }                                                                  \
    } while (0)
