// LOG_CAPTURE: while it exists the logger has one destination that records
// the lines of the chosen channels (levels 0..5), for tests that check what
// was reported. One capture at a time; it replaces the logger's
// configuration and shuts the logger down when it goes.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct LOGGED {
    std::string channel;
    int level;
    std::string text;
};

class LOG_CAPTURE {
public:
    // `channels`: comma-separated channel names; empty captures them all.
    explicit LOG_CAPTURE(const std::string& channels = "");
    ~LOG_CAPTURE();
    LOG_CAPTURE(const LOG_CAPTURE&) = delete;
    LOG_CAPTURE& operator=(const LOG_CAPTURE&) = delete;

    std::vector<LOGGED> Lines() const;
    // The texts of the lines, in order.
    std::vector<std::string> Texts() const;
    // Lines that contain `part`.
    int Count(const std::string& part) const;
    // Lines on `channel` at `level` that contain `part`.
    int Count(const std::string& channel, int level, const std::string& part) const;
    // All lines, one per row, for failure messages.
    std::string Dump() const;
    // Forgets what was captured so far.
    void Clear();
};

}  // namespace test_support
