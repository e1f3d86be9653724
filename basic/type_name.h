// TYPE_NAME: the run-time name of a viewer or model class, independent of
// the compiler's type information. Each class keeps one static record,
// built on first use and never changed afterwards. Template names are
// composed from the names of their arguments without blanks, for example
// "VIEWER_FOR<SOME_MODEL<bool,2>,VIEWER>".
#pragma once

#include <cstdint>

struct TYPE_NAME {
    static constexpr int32_t MAX_LENGTH = 1024;

    int32_t length = 0;
    char text[MAX_LENGTH + 1] = {};

    // The same record, or the same length and the same bytes.
    bool Equals(const TYPE_NAME& other) const;
    // Replaces the text; what exceeds MAX_LENGTH is dropped.
    void Assign(const char* value);
    // Appends n characters (n < 0: up to the terminating zero), keeping at
    // most MAX_LENGTH characters.
    void Append(const char* value, int32_t n = -1);
    void Append(const TYPE_NAME& value) { Append(value.text, value.length); }

    // A plain name.
    static TYPE_NAME Make(const char* value);
    // name "<" first "," second ">", each step cut at MAX_LENGTH.
    static TYPE_NAME ComposeTemplate(const char* name, const TYPE_NAME& first, const TYPE_NAME& second);
};

// An integer template argument written with "%d"; empty when the
// formatter fails, cut at TYPE_NAME::MAX_LENGTH.
TYPE_NAME FormatTypeNameInt(int32_t value);
