/*
 * Implements a printf builtin over VARIANT arguments. The engine copies plain characters, parses
 * each conversion, rebuilds it as a simple pattern for one value and lets FormatToBuffer print
 * that to the end of a growing output. The conversion letter decides how an argument is read,
 * whatever its own type. One template serves narrow and wide text, with specialisations where the
 * two differ. Execute takes the format and its arguments from the evaluation stack and puts the
 * finished text in the format's slot.
 */
#include "ui/description/expressions/variant_printf.h"

#include "basic/format_engine.h"
#include "basic/kvstring.h"
#include "basic/value_object.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/formats/format_categories.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Characters with 1,024 of them inline; grows to 1.5 times its capacity,
// or to the size asked for when that is more.
template <typename CHAR>
class OUTPUT_RANGE {
public:
    static constexpr size_t INLINE_LENGTH = 1024;

    size_t GetLength() const { return length_; }
    const CHAR* GetText() const { return data_; }
    // Room for `more` characters and a terminator after the text.
    void Reserve(size_t more) {
        // The extra 1 keeps a slot for the terminator. From the inline buffer with 1000 characters
        // held, 100 more need 1101 and grow it to 1536; 2000 more need 3001 and get exactly that.
        const size_t needed = length_ + more + 1;
        if (needed <= capacity_) return;
        const size_t grown = std::max(needed, capacity_ + capacity_ / 2);
        std::unique_ptr<CHAR[]> bigger(new CHAR[grown]);
        std::copy(data_, data_ + length_, bigger.get());
        // This assignment frees the old heap block, which data_ may still point to, so the copy
        // has to come first.
        heap_ = std::move(bigger);
        data_ = heap_.get();
        capacity_ = grown;
    }
    void Put(CHAR ch) {
        Reserve(1);
        data_[length_++] = ch;
    }
    // The text must not lie in this range itself, because Reserve may free the buffer it points
    // into.
    void Append(const CHAR* text, size_t count) {
        Reserve(count);
        std::copy(text, text + count, data_ + length_);
        length_ += count;
    }
    // End, FreeRoom and Advance let a formatter write in place: Reserve first, write at End within
    // FreeRoom, which includes the terminator's slot, then Advance by what was written. Advance
    // itself checks nothing.
    CHAR* End() { return data_ + length_; }
    size_t FreeRoom() const { return capacity_ - length_; }
    void Advance(size_t count) { length_ += count; }
    // The text with its terminator.
    const CHAR* Terminated() {
        Reserve(0);
        data_[length_] = 0;
        return data_;
    }

private:
    CHAR inline_[INLINE_LENGTH];
    std::unique_ptr<CHAR[]> heap_;
    // Points into the object itself until the first growth, so a range has to stay where it was
    // constructed.
    CHAR* data_ = inline_;
    size_t capacity_ = INLINE_LENGTH;
    size_t length_ = 0;
};

int32_t ClampFigure(int64_t value) { return int32_t(std::min<int64_t>(value, MAX_CONVERSION_FIGURE)); }

template <typename CHAR>
bool IsDigit(CHAR ch) {
    return ch >= '0' && ch <= '9';
}

// Reads decimal digits, saturating far above any figure or argument count.
template <typename CHAR>
int64_t ReadNumber(const CHAR*& text) {
    int64_t value = 0;
    while (IsDigit(*text)) {
        // The largest result is 999,999,999,999, far inside 64 bits; further digits are consumed
        // without effect. No digits give 0, so "%.f" has a precision of 0.
        if (value < 100000000000LL) value = value * 10 + (*text - '0');
        ++text;
    }
    return value;
}

// Length modifiers are not in the table: in "%ld" the "l" is INVALID, so nothing is formatted and
// "ld" comes out as plain text.
FORMAT_CONVERSION::TYPE TypeOfLetter(char16_t letter) {
    switch (letter) {
    case 'A':
    case 'E':
    case 'G':
    case 'a':
    case 'e':
    case 'f':
    case 'g':
        return FORMAT_CONVERSION::FLOATING;
    case 'X':
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
        return FORMAT_CONVERSION::INTEGER;
    case 'c':
        return FORMAT_CONVERSION::CHARACTER;
    case 's':
        return FORMAT_CONVERSION::TEXT;
    case 'n':
        return FORMAT_CONVERSION::COUNT;
    case 'p':
        return FORMAT_CONVERSION::POINTER;
    default:
        return FORMAT_CONVERSION::INVALID;
    }
}

// The value word "%p" prints: integers and atoms their value, every kind
// that holds an address 0.
uintptr_t PointerWord(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_INT:
        return uint32_t(value.GetInt());
    case VT_ATOM:
        return value.GetAtom();
    default:
        return 0;
    }
}

template <typename CHAR>
class ENGINE {
public:
    ENGINE(const PRINTF_BUILTIN& owner, FORMAT_ARGUMENTS& arguments) : owner_(owner), arguments_(arguments) {}

    // "%%" is settled here and takes no argument. For a lone "%" at the end, Conversion returns
    // the terminator's position, which ends the loop.
    void Run(const CHAR* text) {
        while (*text != 0) {
            if (*text != '%') {
                output_.Put(*text++);
            } else if (text[1] == '%') {
                output_.Put('%');
                text += 2;
            } else {
                text = Conversion(text + 1);
            }
        }
    }

    void Store(VARIANT& result);

private:
    // After the "%": reads and formats one conversion; the position after
    // what it used.
    const CHAR* Conversion(const CHAR* text) {
        FORMAT_CONVERSION conversion;
        text = ParseConversion(text, conversion);
        // Run goes on with the character that stopped the parse, so "%5y" prints "y".
        if (conversion.type == FORMAT_CONVERSION::INVALID) return text;
        const VARIANT* value =
            conversion.argument >= 0 ? arguments_.Numbered(conversion.argument) : arguments_.TakeNext();
        // This comes before the null test: the category table is asked even when no argument is
        // left, while other conversions then print nothing.
        if (conversion.type == FORMAT_CONVERSION::CATEGORY) return CategoryConversion(text, value);
        if (value != nullptr) FormatConversion(conversion, *value);
        return text;
    }

    // Flags, width, precision and "N$" are taken in whatever order they come; each continue
    // restarts the loop and a letter ends it. "%2$-5d" gives argument 2, LEFT, width 5 and
    // INTEGER.
    const CHAR* ParseConversion(const CHAR* text, FORMAT_CONVERSION& conversion) {
        for (;;) {
            const CHAR ch = *text;
            switch (ch) {
            case ' ':
                conversion.flags |= FORMAT_CONVERSION::BLANK;
                ++text;
                continue;
            case '#':
                conversion.flags |= FORMAT_CONVERSION::ALTERNATE;
                ++text;
                continue;
            case '-':
                conversion.flags |= FORMAT_CONVERSION::LEFT;
                ++text;
                continue;
            case '+':
                conversion.flags |= FORMAT_CONVERSION::PLUS;
                ++text;
                continue;
            // A flag only where no number is being read: "%05d" sets ZERO and then width 5, while
            // the 0 in "%10d" is taken by ReadNumber.
            case '0':
                conversion.flags |= FORMAT_CONVERSION::ZERO;
                ++text;
                continue;
            case '*': {
                ++text;
                int64_t width = ConversionArgument(text);
                // A negative width means left alignment, as in C: -8 becomes LEFT with width 8.
                // The 64-bit variable lets even the lowest int be negated. A missing argument
                // yields -1, hence LEFT with width 1.
                if (width < 0) {
                    conversion.flags |= FORMAT_CONVERSION::LEFT;
                    width = -width;
                }
                conversion.width = ClampFigure(width);
                continue;
            }
            case '.':
                ++text;
                if (*text == '*') {
                    ++text;
                    const int64_t precision = ConversionArgument(text);
                    conversion.precision = precision < 0 ? -1 : ClampFigure(precision);
                } else {
                    conversion.precision = ClampFigure(ReadNumber(text));
                }
                continue;
            default:
                break;
            }
            if (ch >= '1' && ch <= '9') {
                const int64_t number = ReadNumber(text);
                if (*text != '$') {
                    conversion.width = ClampFigure(number);
                    continue;
                }
                ++text;
                // A number beyond the arguments drops the conversion up to its "$": with two
                // arguments, "%9$d" prints "d".
                if (number > arguments_.GetCount()) {
                    conversion.type = FORMAT_CONVERSION::INVALID;
                    return text;
                }
                conversion.argument = number;
                continue;
            }
            // Categories exist only for the translating builtin and produce wide text; elsewhere
            // "{" counts as an INVALID letter and is printed.
            if (ch == '{' && owner_.GetCategories() != nullptr && sizeof(CHAR) == sizeof(char16_t)) {
                conversion.type = FORMAT_CONVERSION::CATEGORY;
                return text + 1;
            }
            // The range test keeps negative narrow characters away from the cast. INVALID returns
            // without stepping over ch, so the parse cannot run past the terminator.
            conversion.type = ch > 0 && ch < 0x80 ? TypeOfLetter(char16_t(ch)) : FORMAT_CONVERSION::INVALID;
            if (conversion.type == FORMAT_CONVERSION::INVALID) return text;
            conversion.letter = char16_t(ch);
            return text + 1;
        }
    }

    // The value of a "*": argument N for "*N" or "*N$" (-1 beyond the
    // arguments), else the next argument (-1 when none is left).
    int64_t ConversionArgument(const CHAR*& text) {
        const VARIANT* value = nullptr;
        if (IsDigit(*text)) {
            const int64_t number = ReadNumber(text);
            if (*text == '$') ++text;
            value = arguments_.Numbered(number);
        } else {
            value = arguments_.TakeNext();
        }
        return value != nullptr ? value->AsInt() : -1;
    }

    const CHAR* CategoryConversion(const CHAR* text, const VARIANT* value);

    // "%", the flags, the width, the precision when asked, `length` and the
    // letter, in the engine's characters.
    void BuildPattern(const FORMAT_CONVERSION& conversion, int32_t precision, const char* length, CHAR (&pattern)[48]) {
        // The pattern is rebuilt rather than copied, so that "*" and "N$" are already resolved and
        // exactly one value is passed. At most it takes 5 characters for "%" and flags, 10 for the
        // width, 11 for the precision, 3 for the length, the letter and the terminator: 31 of 48.
        char narrow[48];
        size_t n = 0;
        narrow[n++] = '%';
        if (conversion.flags & FORMAT_CONVERSION::LEFT) narrow[n++] = '-';
        if (conversion.flags & FORMAT_CONVERSION::PLUS) {
            narrow[n++] = '+';
        } else if (conversion.flags & FORMAT_CONVERSION::BLANK) {
            narrow[n++] = ' ';
        }
        if (conversion.flags & FORMAT_CONVERSION::ALTERNATE) narrow[n++] = '#';
        if (conversion.flags & FORMAT_CONVERSION::ZERO) narrow[n++] = '0';
        char figures[24];
        if (conversion.width > 0) {
            FormatToBuffer(figures, sizeof(figures), "%d", conversion.width);
            for (const char* f = figures; *f != 0; ++f) narrow[n++] = *f;
        }
        if (precision >= 0) {
            FormatToBuffer(figures, sizeof(figures), ".%d", precision);
            for (const char* f = figures; *f != 0; ++f) narrow[n++] = *f;
        }
        for (const char* l = length; *l != 0; ++l) narrow[n++] = *l;
        narrow[n++] = char(conversion.letter);
        narrow[n] = 0;
        for (size_t i = 0; i <= n; ++i) pattern[i] = CHAR(narrow[i]);
    }

    // Prints with the engine, growing the output when the text did not fit
    // into `room`; a text longer than `limit` is not written.
    template <typename... VALUES>
    void Print(const CHAR* pattern, size_t room, size_t limit, VALUES... values) {
        output_.Reserve(room);
        int written = FormatToBuffer(output_.End(), output_.FreeRoom(), pattern, values...);
        if (written < 0) return;
        // The needed length excludes the terminator, so a value equal to the free room did not fit
        // either. The output then grows to the exact length and the same values are formatted
        // again. A failed or over-limit attempt does not advance, so it adds nothing to the text.
        if (size_t(written) >= output_.FreeRoom()) {
            if (size_t(written) + 1 > limit) return;
            output_.Reserve(size_t(written));
            written = FormatToBuffer(output_.End(), output_.FreeRoom(), pattern, values...);
            if (written < 0 || size_t(written) >= output_.FreeRoom()) return;
        }
        output_.Advance(size_t(written));
    }

    void FormatConversion(const FORMAT_CONVERSION& conversion, const VARIANT& value) {
        const size_t width = size_t(std::max(conversion.width, 0));
        const size_t precision = size_t(std::max(conversion.precision, 0));
        const size_t unlimited = size_t(-1);
        CHAR pattern[48];
        switch (conversion.type) {
        case FORMAT_CONVERSION::CHARACTER:
            BuildPattern(conversion, conversion.precision, "", pattern);
            Print(pattern, std::max<size_t>(width + 1, 2), unlimited, value.AsInt());
            break;
        case FORMAT_CONVERSION::TEXT:
            // A precision of 0 is left out of the pattern, so "%.0s" prints the text uncut.
            BuildPattern(conversion, conversion.precision > 0 ? conversion.precision : -1, "", pattern);
            FormatText(pattern, width, value);
            break;
        case FORMAT_CONVERSION::INTEGER:
            if (value.GetType() == VT_INT64) {
                // The value is passed as a long long, so the pattern must carry "I64"; the other
                // branch passes an int and must not. A mismatch would make the formatter read an
                // argument of the wrong size.
                BuildPattern(conversion, std::max(conversion.precision, 1), "I64", pattern);
                Print(pattern, std::max<size_t>(width, std::max<size_t>(precision, 22)) + 1, unlimited,
                      static_cast<long long>(value.AsInt64()));
            } else {
                BuildPattern(conversion, conversion.precision, "", pattern);
                Print(pattern, std::max<size_t>(width, precision > 10 ? precision + 2 : 13) + 1, unlimited,
                      value.AsInt());
            }
            break;
        case FORMAT_CONVERSION::FLOATING:
            BuildPattern(conversion, conversion.precision, "", pattern);
            // "%.2f" asks for a room of 23 and has a limit of 1082, both counting the terminator.
            // The limit matters once the text has overflowed the free room; a longer text is then
            // dropped whole.
            Print(pattern, std::max<size_t>(width, precision + 20) + 1, std::max<size_t>(width, precision + 1079) + 1,
                  value.AsDouble());
            break;
        case FORMAT_CONVERSION::COUNT:
            // "abc%n" puts 3 into the variable's value and prints nothing. An argument that is not
            // a variable is used up without effect.
            if (value.GetType() == VT_OBJECT && value.GetObject() != nullptr && value.GetObject()->GetKind() == 3) {
                if (auto* variable = dynamic_cast<VALUE_OBJECT*>(value.GetObject())) {
                    variable->GetValue().SetInt(int32_t(std::min<size_t>(output_.GetLength(), 2147483647)));
                }
            }
            break;
        case FORMAT_CONVERSION::POINTER:
            BuildPattern(conversion, conversion.precision, "", pattern);
            Print(pattern, std::max<size_t>(width, precision >= 8 ? precision + 10 : 18) + 1, unlimited,
                  reinterpret_cast<void*>(PointerWord(value)));
            break;
        default:
            break;
        }
    }

    void FormatText(const CHAR* pattern, size_t width, const VARIANT& value);

    const PRINTF_BUILTIN& owner_;
    FORMAT_ARGUMENTS& arguments_;
    OUTPUT_RANGE<CHAR> output_;
};

// Wide text is printed as it is, narrow text is first looked up as a translation key if the owner
// translates, and the rest is converted. A value that converts to an empty text prints nothing,
// not even its padding. The room covers the wider of field and text: width 8 with 3 characters
// asks for 9.
template <>
void ENGINE<char16_t>::FormatText(const char16_t* pattern, size_t width, const VARIANT& value) {
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) {
        const char16_t* text = value.GetWText();
        Print(pattern, std::max(width, std::char_traits<char16_t>::length(text)) + 1, size_t(-1), text);
        return;
    }
    if (value.GetType() == VT_TEXT && owner_.Translates() && value.GetText() != nullptr) {
        const std::u16string text = TranslateFormatKey(value.GetText());
        Print(pattern, std::max(width, text.size()) + 1, size_t(-1), text.c_str());
        return;
    }
    WSTRING text;
    if (value.ToWString(text) && text.GetLength() > 0) {
        Print(pattern, std::max(width, size_t(text.GetLength())) + 1, size_t(-1), text.GetText());
    }
}

// There is no translation step here: Execute picks the narrow engine only when the builtin does
// not translate.
template <>
void ENGINE<char>::FormatText(const char* pattern, size_t width, const VARIANT& value) {
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        const char* text = value.GetText();
        Print(pattern, std::max(width, std::strlen(text)) + 1, size_t(-1), text);
        return;
    }
    CSTRING text;
    if (value.ToString(text) && text.GetLength() > 0) {
        Print(pattern, std::max(width, size_t(text.GetLength())) + 1, size_t(-1), text.GetText());
    }
}

// The text starts after the "{", and the table returns where parsing goes on. It also gets
// arguments_, so it can take further values itself. GetCategories cannot be null here, because
// ParseConversion tests it before choosing CATEGORY.
template <>
const char16_t* ENGINE<char16_t>::CategoryConversion(const char16_t* text, const VARIANT* value) {
    std::u16string written;
    text = owner_.GetCategories()->FormatConversion(text, value, arguments_, written);
    output_.Append(written.data(), written.size());
    return text;
}

// Not reached, since ParseConversion chooses CATEGORY for two-byte characters only; the shared
// Conversion code still needs it to exist.
template <>
const char* ENGINE<char>::CategoryConversion(const char* text, const VARIANT* /*value*/) {
    return text;
}

// The setter gets a bare pointer without a length, so the terminator has to be in place first.
template <>
void ENGINE<char16_t>::Store(VARIANT& result) {
    result.SetWString(output_.Terminated());
}

template <>
void ENGINE<char>::Store(VARIANT& result) {
    result.SetString(output_.Terminated(), VT_TEXT);
}

}  // namespace

// The format itself is the one required argument. The category table is created only when
// translating, and its presence is what enables "%{".
PRINTF_BUILTIN::PRINTF_BUILTIN(bool translate)
    : BOUNDED_BUILTIN(1, NO_MAXIMUM), translate_(translate),
      categories_(translate ? std::make_unique<FORMAT_CATEGORY_TABLE>() : nullptr) {}

PRINTF_BUILTIN::~PRINTF_BUILTIN() = default;

void PRINTF_BUILTIN::Execute(EVALUATION_STACK& stack, int32_t count) {
    const int32_t first = FirstArgumentIndex(stack, count);
    if (first < 0) return;
    // The view starts after the format: with 5 items and first at 2 it covers items 3 and 4. It
    // points into the stack, which must keep its size until the formatting is over.
    FORMAT_ARGUMENTS arguments(stack.GetItems() + first + 1, stack.GetCount() - first - 1);
    VARIANT& format = stack[first];
    VARIANT result;
    bool formatted = true;
    if (format.GetType() == VT_TEXT && format.GetText() != nullptr) {
        if (translate_) {
            // On this path a narrow format yields a wide result.
            const std::u16string translation = TranslateFormatKey(format.GetText());
            FormatWithVariants(translation.c_str(), arguments, result);
        } else {
            FormatWithVariants(format.GetText(), arguments, result);
        }
    } else if (format.GetType() == VT_WTEXT && format.GetWText() != nullptr) {
        FormatWithVariants(format.GetWText(), arguments, result);
    } else {
        formatted = false;
    }
    // Assigned only now, because the engine may read the format's text from this very slot until
    // it is done. A format that is not text stays in place as the result.
    if (formatted) format.MoveAssign(result);
    result.Clear();
    KeepFirstArgument(stack, first);
}

// The overload sets the character type of the whole run, and with it whether the result is wide or
// narrow text.
void PRINTF_BUILTIN::FormatWithVariants(const char16_t* format, FORMAT_ARGUMENTS& arguments, VARIANT& result) const {
    ENGINE<char16_t> engine(*this, arguments);
    engine.Run(format != nullptr ? format : u"");
    engine.Store(result);
}

void PRINTF_BUILTIN::FormatWithVariants(const char* format, FORMAT_ARGUMENTS& arguments, VARIANT& result) const {
    ENGINE<char> engine(*this, arguments);
    engine.Run(format != nullptr ? format : "");
    engine.Store(result);
}

std::unique_ptr<BUILTIN_FUNCTION> NewPrintfBuiltin(bool translate) { return std::make_unique<PRINTF_BUILTIN>(translate); }
