/*
 * Turns a loader error code into text from a table and raises the UI error report with it. The
 * report takes the failed object's name before it lets the object go, and a process-wide flag,
 * held until the report returns, stops reports from nesting.
 */
#include "ui/description/loader_error.h"

#include "basic/debug_logger.h"
#include "basic/format_engine.h"
#include "kvcore/implementation/ui_error_log.h"

namespace {

constexpr int32_t REPORT_CAPACITY = 1024;

struct CODE_TEXT {
    const char16_t* text;
    int32_t length;
};

template <size_t N>
constexpr CODE_TEXT Text(const char16_t (&text)[N]) {
    // N counts the closing zero: u"OK" has N 3 and length 2.
    return CODE_TEXT{text, int32_t(N - 1)};
}

// Texts by code; null entries are undefined.
const CODE_TEXT CODE_TEXTS[] = {
    Text(u"OK"),
    Text(u"Unknown attribute"),
    Text(u"Unknown command"),
    Text(u"Unknown object"),
    Text(u"Unknown Layer"),
    Text(u"Unknown Layer type"),
    Text(u"Unknown object type"),
    Text(u"Attribute value type error"),
    Text(u"Parse error"),
    Text(u"Duplicate object id"),
    CODE_TEXT{nullptr, 0},
    CODE_TEXT{nullptr, 0},
    Text(u"Unknown script local variable referenced"),
    CODE_TEXT{nullptr, 0},
    CODE_TEXT{nullptr, 0},
    Text(u"Parameter list references an unknown object"),
};
const CODE_TEXT UNDEFINED_TEXT = Text(u"UNDEFINED_ERROR");

bool g_reportInProgress = false;

}  // namespace

WSTRING_REF LoaderErrorText(int32_t code) {
    const int32_t known = int32_t(sizeof(CODE_TEXTS) / sizeof(CODE_TEXTS[0]));
    // Two cases fall back: code 16 or -1 lies outside the table, code 10 has an empty entry.
    CODE_TEXT entry = code >= 0 && code < known ? CODE_TEXTS[code] : UNDEFINED_TEXT;
    if (entry.text == nullptr) entry = UNDEFINED_TEXT;
    return WSTRING_REF(entry.text, entry.length);
}

void ReportLoaderError(LOAD_ERROR& error) {
    // A dropped report leaves the record as it was, its object included.
    if (g_reportInProgress) {
        LOG(main, 1, "ReportLoaderError: a report is in progress; code %d dropped", error.code);
        return;
    }
    g_reportInProgress = true;
    char16_t message[REPORT_CAPACITY];
    const WSTRING_REF text = LoaderErrorText(error.code);
    // At most 1023 characters are copied, so the closing zero fits; the object line then starts on
    // that zero.
    int32_t length = text.length < REPORT_CAPACITY ? text.length : REPORT_CAPACITY - 1;
    for (int32_t i = 0; i < length; ++i) message[i] = text.text[i];
    message[length] = 0;
    if (DYNAMIC_OBJECT* object = error.object.Get()) {
        FormatToBuffer(message + length, size_t(REPORT_CAPACITY - length), u"\nObject \"%S\"", object->GetName());
    }
    error.object.Assign(nullptr);
    UIAssertionFailed("", -1, message, error.detail.IsEmpty() ? nullptr : error.detail.GetText(), nullptr);
    g_reportInProgress = false;
}
