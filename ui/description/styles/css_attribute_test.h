// Attribute tests of CSS selectors: "[name]", "[name=value]",
// "[name~=value]" and "[name|=value]", plain or inside "not(".
#pragma once

#include "ui/description/styles/css_selector.h"

#include <memory>

// Reads one attribute test at the "[" of the parser's position. The first
// cell of the attribute decides: a negated test passes where the plain one
// fails, and a node without the attribute fails both. "[name|=value]" is
// read but makes no test (null).
std::unique_ptr<CSS_SELECTOR_TEST> ReadCssAttributeTest(UI_PARSER& parser, bool negated);

// The text read by C rules ("0x" hexadecimal, a leading 0 octal, an
// optional sign, an empty text 0), whatever the locale. False when the
// text is not wholly one number of 32 bits.
bool CssReadAttributeNumber(const char* text, int32_t length, int32_t& out);

// Whether an attribute value equals the text of an equality test: nil
// an empty text, an int the text's number, an atom or object its name, a
// text itself, a model path the text after "%" (letter case ignored).
bool CssAttributeEquals(const VARIANT& value, const char* text, int32_t length);
