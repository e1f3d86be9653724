// "sprintf" and "format": printf-style formatting of expression values of
// any type.
//
// Conversions: "%" [flags " #-+0"] [width | "*" | "*N$"] ["." precision |
// ".*"] letter, and "N$" for an argument by number. Letters: "c"
// character, "s" text, "d i o u x X" integer, "a A e E f g G" floating,
// "n" count (sets a UI variable to the characters written so far), "p"
// the value word (integers and atoms; every other kind prints 0, which
// keeps addresses out of the text). An unknown letter, a length modifier
// ("h", "l") or an argument number beyond the arguments makes the
// conversion invalid: its "%" and what was read are dropped and reading
// goes on as plain text. A conversion without an argument left writes
// nothing. Widths and precisions above MAX_CONVERSION_FIGURE count as that
// much, since formats come from translations. Every printf step goes
// through the system's own engine with a pattern made here, never with the
// caller's text.
//
// "format" translates a narrow format text first (dictionary 0) and knows
// category conversions "%{name-sub[template]:options}" (see
// format_categories.h); "sprintf" reads "%{" as an invalid conversion.
#pragma once

#include "basic/variant.h"
#include "ui/description/expressions/builtin_functions.h"
#include "ui/description/formats/format_values.h"

#include <cstdint>
#include <memory>
#include <string>

class FORMAT_CATEGORY_TABLE;

constexpr int32_t MAX_CONVERSION_FIGURE = 4096;

// One "%" conversion as read from the format.
struct FORMAT_CONVERSION {
    enum FLAG : uint32_t { LEFT = 1, PLUS = 2, BLANK = 4, ALTERNATE = 8, ZERO = 16 };
    enum TYPE : int32_t { INVALID = 0, CHARACTER, TEXT, INTEGER, FLOATING, COUNT, POINTER, CATEGORY };

    uint32_t flags = 0;
    int32_t width = -1;      // -1: none
    int32_t precision = -1;  // -1: none
    int64_t argument = -1;   // -1: the next argument
    TYPE type = INVALID;
    char16_t letter = 0;
};

// The object of "sprintf" (translate off) and "format" (translate on,
// with its category table).
class PRINTF_BUILTIN : public BOUNDED_BUILTIN {
public:
    explicit PRINTF_BUILTIN(bool translate);
    ~PRINTF_BUILTIN() override;

    // The result replaces the format argument and the others go. A format
    // that is no text stays as it is.
    void Execute(EVALUATION_STACK& stack, int32_t count) override;

    // Formats into `result` as wide text.
    void FormatWithVariants(const char16_t* format, FORMAT_ARGUMENTS& arguments, VARIANT& result) const;
    // Formats into `result` as narrow text; no category conversions.
    void FormatWithVariants(const char* format, FORMAT_ARGUMENTS& arguments, VARIANT& result) const;

    bool Translates() const { return translate_; }
    FORMAT_CATEGORY_TABLE* GetCategories() const { return categories_.get(); }

private:
    bool translate_;
    std::unique_ptr<FORMAT_CATEGORY_TABLE> categories_;
};

std::unique_ptr<BUILTIN_FUNCTION> NewPrintfBuiltin(bool translate);
