// Test helpers for the logger: a map-backed configuration and a "capture"
// destination kind that records every line it is given.
#pragma once

#include "basic/config_text_lookup.h"
#include "basic/log_sink.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace log_test {

// Keys of the section "debug" (narrow names and values).
class MAP_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    MAP_CONFIG(std::initializer_list<std::pair<const std::string, std::string>> debugKeys) : keys_(debugKeys) {}
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override;

private:
    std::map<std::string, std::string> keys_;
};

struct CAPTURED_LINE {
    int32_t level;
    std::string channel;
    std::string text;
    std::string source;
    bool timeSet;
    uint64_t fileTime;  // of the time override when set
    std::string target;  // the option text of the capturing destination
};

// Registers the kind "capture" once; spec "capture,NAME" tags its lines
// with NAME.
void RegisterCaptureKind();
std::vector<CAPTURED_LINE> TakeCaptured();

uint64_t NowFileTime();

// True when text has the shape: '#' stands for one digit, '+' for one or
// more digits, every other character for itself.
bool MatchesShape(const std::string& text, const std::string& shape);

}  // namespace log_test
