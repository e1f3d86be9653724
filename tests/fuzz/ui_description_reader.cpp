// fuzz-libs: ui_description_expressions
// The description reader's lexical primitives over the input as it is (not
// 0-terminated): white space and comments, words, quoted texts, raw script
// blocks, numbers, 64-bit literals and value lists, chosen by the character
// at the position, as the grammar would.
#include "ui/description/ui_parser.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One item at the position.
void ReadItem(UI_PARSER& parser, QUOTED_TEXT_SCRATCH& scratch) {
    const char c = parser.Peek();
    VARIANT cell;
    if (c == '"' || c == '\'' || c == '[') {
        parser.Advance();
        parser.ReadQuotedText(c == '[' ? ']' : c, scratch);
    } else if (IsDigit(c) || c == '-' || c == '_') {
        parser.ReadNumber(cell, false);
        parser.SkipSpace();
        if (parser.Peek() == ',') parser.AppendValueList(cell);
    } else if (c == '<') {
        parser.Advance();
        const CSTRING_REF tag = parser.ReadIdentifier();
        const std::string name(tag.text, size_t(tag.length));
        parser.SkipToChar('>');
        if (!name.empty()) parser.ReadRawUntilClosingTag(name.c_str());
    } else {
        const CSTRING_REF word = parser.ReadWord();
        if (word.length == 5 && std::memcmp(word.text, "qword", 5) == 0 && parser.Peek() == '(') {
            parser.ReadQwordLiteral(cell, 1);
        }
    }
    cell.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    UI_PARSER parser(nullptr);
    // The first byte chooses whether ';' starts a comment.
    if ((data[0] & 1) != 0) parser.SetFlags(parser.GetFlags() & ~UI_PARSER::LINE_COMMENTS);
    parser.UseText(reinterpret_cast<const char*>(data) + 1, int32_t(size - 1));
    QUOTED_TEXT_SCRATCH scratch;
    while (!parser.AtEnd()) {
        const char* before = parser.GetCurrent();
        parser.SkipSpace();
        ReadItem(parser, scratch);
        if (parser.GetCurrent() == before) parser.Advance();
    }
    return 0;
}
