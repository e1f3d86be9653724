// LOG_CAPTURE: collects the lines logged while it exists, for tests that
// check what was reported.
#pragma once

#include <string>
#include <vector>

struct CAPTURED_LINE {
    std::string channel;
    int level;
    std::string text;
};

class LOG_CAPTURE {
public:
    LOG_CAPTURE();
    ~LOG_CAPTURE();
    LOG_CAPTURE(const LOG_CAPTURE&) = delete;
    LOG_CAPTURE& operator=(const LOG_CAPTURE&) = delete;

    std::vector<CAPTURED_LINE> Lines() const;
    // How many lines contain `part`.
    int Count(const std::string& part) const;
    // All lines, one per row, for failure messages.
    std::string Dump() const;
};
