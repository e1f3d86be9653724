/*
 * Reads attribute tests of CSS selectors into test objects and decides them against a node's
 * cells. ReadCssAttributeTest drives the parser over the brackets and hands atom, operator and
 * text to an ATTRIBUTE_TEST, whose Test later finds the cell and lets Passes choose the
 * comparison. Equality goes through CssAttributeEquals, which gives a KEY_MATCHER the text and,
 * where it reads as one, its number. The word test splits the value at blanks itself.
 */
#include "ui/description/styles/css_attribute_test.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/text_convert.h"
#include "basic/variant.h"
#include "ui/description/styles/key_matcher.h"
#include "ui/description/ui_parser.h"

#include <cstring>
#include <string>

namespace {

enum class OPERATOR { PRESENT, EQUAL, WORD, DASH };

bool SameNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    // Lengths are compared first, so the text compare stays inside both texts; two empty texts are
    // equal without a call.
    return aLength == bLength && (aLength == 0 || StrNICompareAscii(a, b, aLength) == 0);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value as a name or text, for the word test.
bool ValueText(const VARIANT& value, std::string& out) {
    switch (value.GetType()) {
    case VT_TEXT:
        out = value.GetText() != nullptr ? value.GetText() : "";
        return true;
    case VT_ATOM:
        out = GetGlobalAtomTable()->GetName(value.GetAtom());
        return true;
    case VT_OBJECT:
        if (value.GetObject() == nullptr) return false;
        out = GetGlobalAtomTable()->GetName(value.GetObject()->GetNameAtom());
        return true;
    default:
        return false;
    }
}

bool HoldsWord(const VARIANT& value, const std::string& word) {
    // An empty word matches nothing, not even an empty value.
    if (word.empty()) return false;
    if (value.GetType() == VT_INT_ARRAY) {   // a class name list
        // The block starts with its count: for {2, a, b} the loop reads the atoms at indexes 1 and
        // 2. A null block holds no words.
        const int32_t* block = reinterpret_cast<const int32_t*>(value.GetPayload());
        for (int32_t i = 1; block != nullptr && i <= block[0]; ++i) {
            const char* name = GetGlobalAtomTable()->GetName(uint32_t(block[i]));
            if (SameNoCase(name, std::strlen(name), word.data(), word.size())) return true;
        }
        return false;
    }
    std::string text;
    if (!ValueText(value, text)) return false;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        size_t end = at;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        // "big red " is tried as "big" and then "red"; the check end > at drops the empty word
        // left by the trailing blank.
        if (end > at && SameNoCase(text.data() + at, end - at, word.data(), word.size())) return true;
        at = end;
    }
    return false;
}

class ATTRIBUTE_TEST final : public CSS_SELECTOR_TEST {
public:
    ATTRIBUTE_TEST(uint32_t atom, OPERATOR op, std::string text, bool negated)
        : atom_(atom), op_(op), text_(std::move(text)), negated_(negated) {}

    // The first cell of the attribute decides; a node without it fails
    // the plain and the negated test alike.
    bool Test(PARSE_NODE& node) const override {
        for (uint32_t i = 0; i < node.cellCount; ++i) {
            if (node.cells[i].atom == atom_) return Passes(node.cells[i].value) != negated_;
        }
        return false;
    }

private:
    bool Passes(const VARIANT& value) const {
        switch (op_) {
        case OPERATOR::EQUAL:
            return CssAttributeEquals(value, text_.data(), int32_t(text_.size()));
        case OPERATOR::WORD:
            return HoldsWord(value, text_);
        default:
            // Presence needs no look at the value, because Test calls this only after it has found
            // the cell.
            return true;
        }
    }

    uint32_t atom_;
    OPERATOR op_;
    std::string text_;
    bool negated_;
};

}  // namespace

bool CssReadAttributeNumber(const char* text, int32_t length, int32_t& out) {
    int32_t at = 0;
    while (at < length && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int base = 10;
    // A leading 0 stays in place and counts as a digit, so "0" alone reads as zero. "0x" is
    // skipped, so "0x" with nothing after it fails below for want of a digit.
    if (at < length && text[at] == '0') {
        base = 8;
        if (at + 1 < length && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
            base = 16;
            at += 2;
        }
    }
    // Only a text of length 0 reads as 0; one made of blanks alone ends without a digit and fails.
    if (length == 0) {
        out = 0;
        return true;
    }
    const int32_t first = at;
    int64_t value = 0;
    for (; at < length; ++at) {
        const char c = text[at];
        // 99 is above each base, so any other character, a trailing blank included, makes the text
        // no number. "09" fails too, as 9 is no octal digit.
        int digit = 99;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit >= base) return false;
        value = value * base + digit;
        // The magnitude may reach 0x80000000 so that "-2147483648" can be read; without the minus
        // the range check after the loop refuses it. Stopping here also keeps the 64-bit value
        // from overflowing on long texts.
        if (value > 0x80000000LL) return false;
    }
    if (at == first) return false;   // no digit at all
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL || value < -0x80000000LL) return false;
    out = int32_t(value);
    return true;
}

bool CssAttributeEquals(const VARIANT& value, const char* text, int32_t length) {
    KEY_MATCHER key;
    key.text.assign(text, size_t(length));
    // A failed read leaves key.number as it was, so hasNumber has to be tested before the number
    // is used.
    key.hasNumber = CssReadAttributeNumber(text, length, key.number);
    return MatchValueToKey(key, value);
}

std::unique_ptr<CSS_SELECTOR_TEST> ReadCssAttributeTest(UI_PARSER& parser, bool negated) {
    parser.Advance();   // "["
    parser.SkipSpace();
    const CSTRING_REF name = parser.ReadIdentifier();
    const uint32_t atom = name.length > 0 ? GetGlobalAtomTable()->GetId(name.text, name.length, true, true) : 0;
    parser.SkipSpace();
    OPERATOR op = OPERATOR::PRESENT;
    const char c = parser.Peek();
    if (c == ']') {
        parser.Advance();
    } else if (c == '=') {
        op = OPERATOR::EQUAL;
        parser.Advance();
    } else if (c == '~' || c == '|') {
        op = c == '~' ? OPERATOR::WORD : OPERATOR::DASH;
        parser.Advance();
        parser.Advance();   // the "=" after it
    }
    std::string text;
    if (op != OPERATOR::PRESENT) {
        parser.SkipSpace();
        QUOTED_TEXT_SCRATCH scratch;
        const CSTRING_REF value = parser.ReadQuotedText(']', scratch);
        text.assign(value.text, size_t(value.length));
    }
    // "|=" is read and counted but tests nothing.
    if (op == OPERATOR::DASH) return nullptr;
    return std::make_unique<ATTRIBUTE_TEST>(atom, op, std::move(text), negated);
}
