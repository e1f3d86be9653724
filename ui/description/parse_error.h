// Parse errors of the description language: a log line on channel "main"
// at warning level, never fatal; reading goes on. Every one carries the
// loader's "Parse error" code.
#pragma once

#include <cstdint>

constexpr int32_t PARSE_ERROR_CODE = 8;

// The messages of the reader's own errors.
extern const char* const PARSE_ERROR_UNTERMINATED;   // "Unterminated string or script at"
extern const char* const PARSE_ERROR_UNCLOSED_TAG;   // "Unclosed tag"
extern const char* const PARSE_ERROR_TOO_LARGE;      // "Document too large"

// Logs "Parser error '<code>' reading '<message>'" when the logger is on.
// While a batch is open, the same error again right after itself is only
// counted; the count is logged as "Parser error '<code>' reading
// '<message>' <n> more times" when another error comes or the outermost
// batch closes.
void ReportParseError(int32_t code, const char* message);

// One batch of parse errors while it lives (main thread; batches nest).
class PARSE_ERROR_BATCH {
public:
    PARSE_ERROR_BATCH();
    ~PARSE_ERROR_BATCH();
    PARSE_ERROR_BATCH(const PARSE_ERROR_BATCH&) = delete;
    PARSE_ERROR_BATCH& operator=(const PARSE_ERROR_BATCH&) = delete;
};
