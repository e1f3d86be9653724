#include "ui/description/parse_error.h"

#include "basic/debug_logger.h"

const char* const PARSE_ERROR_UNTERMINATED = "Unterminated string or script at";
const char* const PARSE_ERROR_UNCLOSED_TAG = "Unclosed tag";
const char* const PARSE_ERROR_TOO_LARGE = "Document too large";

void ReportParseError(int32_t code, const char* message) {
    LOG(main, 2, "Parser error '%d' reading '%s'", code, message != nullptr ? message : "");
}
