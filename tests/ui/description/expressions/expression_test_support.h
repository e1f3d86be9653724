// Helpers of the expression tests: a parser over a text, and cells written
// as short texts ("a" a name, "7" an int, "28^1(2)" operator 28 with
// modifier 1 and count 2, "'x'" a narrow text, "%p" a model path).
#pragma once

#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/description/ui_parser.h"

#include <string>
#include <vector>

namespace expression_test {

class TEXT_PARSER {
public:
    explicit TEXT_PARSER(std::string text) : text_(std::move(text)), parser_(nullptr) {
        parser_.UseText(text_.data(), int32_t(text_.size()));
    }
    UI_PARSER& operator*() { return parser_; }
    UI_PARSER* operator->() { return &parser_; }
    std::string Rest() const { return std::string(parser_.GetCurrent()); }

private:
    std::string text_;
    UI_PARSER parser_;
};

std::string Describe(const VARIANT& cell);
std::vector<std::string> Describe(const VARIANT_LIST* list);
// Compiles the whole text in compiler mode and describes the cells.
std::vector<std::string> Compile(const std::string& text);
// The tokens of the text in compiler mode up to the end token (included).
std::vector<std::string> Tokens(const std::string& text);
// A value with its type: "int 2", "double 2.5", "int64 15", "text a",
// "wide n5" (16-bit units as hex above 0x7F), "nil", "list [int 1, nil]",
// "object".
std::string Typed(const VARIANT& value);

}  // namespace expression_test
