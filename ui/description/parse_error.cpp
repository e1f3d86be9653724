/*
 * Logs parse errors, folding a run of equal ones into one line plus a count. The report function
 * and the batch objects share one static record of the nesting depth and the last error; with no
 * batch open, errors are logged at once and nothing is remembered.
 */
#include "ui/description/parse_error.h"

#include "basic/debug_logger.h"

#include <string>

const char* const PARSE_ERROR_UNTERMINATED = "Unterminated string or script at";
const char* const PARSE_ERROR_UNCLOSED_TAG = "Unclosed tag";
const char* const PARSE_ERROR_TOO_LARGE = "Document too large";

namespace {

// The open batches and the last error logged in them, with how often it
// came again since.
struct REPEATS {
    int32_t batches = 0;
    bool any = false;
    int32_t code = 0;
    std::string message;
    int32_t again = 0;
};

REPEATS& Repeats() {
    static REPEATS repeats;
    return repeats;
}

void LogRepeats(REPEATS& repeats) {
    if (repeats.again > 0) {
        LOG(main, 2, "Parser error '%d' reading '%s' %d more times", repeats.code, repeats.message.c_str(),
            repeats.again);
    }
    repeats.again = 0;
}

}  // namespace

void ReportParseError(int32_t code, const char* message) {
    const char* text = message != nullptr ? message : "";
    REPEATS& repeats = Repeats();
    if (repeats.batches > 0) {
        if (repeats.any && repeats.code == code && repeats.message == text) {
            ++repeats.again;
            return;
        }
        // The former error's count must go out before its code and text are overwritten.
        LogRepeats(repeats);
        repeats.any = true;
        repeats.code = code;
        repeats.message = text;
    }
    LOG(main, 2, "Parser error '%d' reading '%s'", code, text);
}

PARSE_ERROR_BATCH::PARSE_ERROR_BATCH() { ++Repeats().batches; }

PARSE_ERROR_BATCH::~PARSE_ERROR_BATCH() {
    REPEATS& repeats = Repeats();
    // An inner batch ends without logging, so equal errors before and after its end still count as
    // one run.
    if (--repeats.batches > 0) return;
    LogRepeats(repeats);
    repeats.any = false;
    repeats.message.clear();
}
