// One typed value for the checked formatters, and the formatting of one
// conversion with it.
//
// Patterns that come from outside (translated texts of language packages)
// are never handed to the printf engine with a bare argument list: each
// conversion is formatted on its own, with an argument whose kind was
// checked against the conversion character. A conversion that does not
// suit its argument writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct FORMAT_ARG {
    enum KIND : uint8_t { INT, INT64, DOUBLE, NARROW_TEXT, WIDE_TEXT };

    KIND kind;
    union {
        int32_t intValue;
        int64_t int64Value;
        double doubleValue;
        const char* narrowText;
        const char16_t* wideText;
    };

    static FORMAT_ARG Int(int32_t value) {
        FORMAT_ARG arg(INT);
        arg.intValue = value;
        return arg;
    }
    static FORMAT_ARG Int64(int64_t value) {
        FORMAT_ARG arg(INT64);
        arg.int64Value = value;
        return arg;
    }
    static FORMAT_ARG Double(double value) {
        FORMAT_ARG arg(DOUBLE);
        arg.doubleValue = value;
        return arg;
    }
    // The text must outlive the formatting; null writes nothing.
    static FORMAT_ARG Text(const char* text) {
        FORMAT_ARG arg(NARROW_TEXT);
        arg.narrowText = text;
        return arg;
    }
    static FORMAT_ARG Text(const char16_t* text) {
        FORMAT_ARG arg(WIDE_TEXT);
        arg.wideText = text;
        return arg;
    }

private:
    explicit FORMAT_ARG(KIND k) : kind(k), int64Value(0) {}
};

// Formats one conversion ("%02d", "%-8s", "%I64d", "%.2f": a percent sign,
// flags, width, precision, length and the conversion character, nothing
// after it) with the argument into out, at most room - 1 characters and a
// terminator (nothing at all when room is 0). The conversion is honoured
// only when the argument suits it:
//   d i o u x X c   an INT, or for "I64" an INT or INT64
//   e E f g G       a DOUBLE
//   s S             a text of the width the engine reads for it (in a
//                   wide pattern "%s"/"%ls" wide, "%S"/"%hs" narrow; in a
//                   narrow pattern the other way round), not null
// Any other conversion, a '*' width or precision, or an unknown length
// writes nothing. Answers the number of characters written (0 for
// nothing).
int FormatArgument(char* out, size_t room, const char* conversion, const FORMAT_ARG& arg);
int FormatArgument(char16_t* out, size_t room, const char16_t* conversion, const FORMAT_ARG& arg);
