// Number literals of the description language.
#include "ui/description/ui_parser.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void UI_PARSER::ReadNumber(VARIANT& cell, bool force64) {
    // The accumulator and the divisor wrap on overflow (unsigned), so a
    // literal of any length has a defined value.
    uint64_t number = 0;
    uint64_t divisor = 0;   // 0: none
    bool isDouble = false;
    bool negative = false;
    if (Peek() == '_') {
        isDouble = true;
        Advance();
    }
    if (Peek() == '-') {
        negative = true;
        Advance();
    }
    for (;;) {
        const char c = Peek();
        if (IsDigit(c)) {
            number = number * 10 + uint64_t(c - '0');
            if (divisor != 0) divisor *= 10;
        } else if (c == '.' && divisor == 0) {
            divisor = 1;
            isDouble = true;
        } else if (c != '_') {
            break;
        }
        Advance();
    }
    if (Peek() == '%') {
        Advance();
        isDouble = true;
        if (divisor != 0) {
            divisor *= 100;
        } else {
            divisor = 100;
            // Thirds: 33% is one third, 66% two thirds, 99% exactly one.
            if (number <= 999) {
                const uint64_t thirds = 6 * number + ((number / 10) * 2) / 3;
                if (thirds % 100 == 0) {
                    number = thirds;
                    divisor = 600;
                }
            }
        }
    }
    if (negative) number = 0 - number;
    const int64_t value = int64_t(number);
    if (isDouble) {
        cell.SetDouble(divisor != 0 ? double(value) / double(divisor) : double(value));
        return;
    }
    if (Peek() == 'L' || Peek() == 'l') {
        Advance();
        force64 = true;
    }
    if (force64) {
        cell.SetInt64(value);
    } else {
        cell.SetInt(int32_t(uint32_t(number)));
    }
}

void UI_PARSER::ReadQwordLiteral(VARIANT& cell, uint32_t name) {
    const char* open = GetCurrent();
    // The literal's characters: blanks, digits and '_', with one '-' before
    // the first digit.
    const char* p = open + 1;
    bool digitSeen = false;
    bool minusAllowed = true;
    while (p < GetEnd() && *p != 0) {
        const char c = *p;
        if (c == '-' && minusAllowed && !digitSeen) {
            minusAllowed = false;
        } else if (IsDigit(c) || c == '_') {
            digitSeen = true;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            break;
        }
        ++p;
    }
    if (p < GetEnd() && *p == ')') {
        SetCurrent(open + 1);
        VARIANT number;
        ReadNumber(number, true);
        SkipSpace();
        // A blank between digits ends the number: then no ')' follows here.
        if (Peek() == ')') {
            Advance();
            cell.MoveAssign(number);
            return;
        }
        number.Clear();
    }
    SetCurrent(open);
    cell.SetAtom(name);
}
