// CACHED_CONFIG_BOOL: a configuration switch read once and kept; a later
// read looks at the configuration's change counter and reads the key again
// only when the counter has moved. Without a configuration server it
// keeps its default. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class CACHED_CONFIG_BOOL {
public:
    CACHED_CONFIG_BOOL(const char* section, const char* key, bool fallback)
        : section_(section), key_(key), fallback_(fallback), value_(fallback) {}

    bool Get();

private:
    std::string section_;
    std::string key_;
    bool fallback_;
    bool value_;
    bool read_ = false;
    uint8_t changeCount_ = 0;
};
