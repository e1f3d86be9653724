// The line grammar and item lists shared by the two ini stores, over 8-bit
// (char) or 16-bit (char16_t) text. Only the stores' own sources include
// this header.
//
// The handler supplies:
//   void OnSection(const CH* name, size_t length);
//   void OnKey(const CH* name, size_t length);      // before the key's items
//   void OnItem(INI_VALUE&& item);
//   int32_t Constant(uint32_t hash);                 // 0 when none matches
// Lines, names, texts and text blocks of any length are read whole.
#pragma once

#include "config/ini_types.h"

#include <string>

namespace ini_parser {

template <typename CH>
class LINE_CURSOR {
public:
    LINE_CURSOR(const CH* text, const CH* end) : next_(text), end_(end) {}

    // The next line without its CR and LF; empty lines are skipped. False
    // at the end of the text.
    bool Next(const CH*& begin, const CH*& end) {
        while (next_ < end_ && (*next_ == '\r' || *next_ == '\n')) ++next_;
        if (next_ >= end_) return false;
        begin = next_;
        while (next_ < end_ && *next_ != '\r' && *next_ != '\n') ++next_;
        end = next_;
        return true;
    }

private:
    const CH* next_;
    const CH* end_;
};

template <typename CH>
bool IsBlank(CH c) {
    return c == ' ' || c == '\t';
}
template <typename CH>
bool IsDigit(CH c) {
    return c >= '0' && c <= '9';
}
template <typename CH>
bool IsLetter(CH c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <typename CH>
int HexDigit(CH c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

inline void StoreText(INI_VALUE& item, std::string&& text) { item.text = std::move(text); }
inline void StoreText(INI_VALUE& item, std::u16string&& text) { item.wideText = std::move(text); }

// Parses one item list and hands its items to the handler. p is right
// after the '='; lines may be taken from the cursor by a text block.
// False when a text block ran into the end of the text.
template <typename CH, typename HANDLER>
bool ParseItems(LINE_CURSOR<CH>& cursor, const CH* p, const CH* lineEnd, bool wide, HANDLER& handler) {
    for (int32_t index = 0;; ++index) {
        while (p < lineEnd && IsBlank(*p)) ++p;
        INI_VALUE item;
        item.index = index;
        item.type = INI_ITEM_INT;
        const CH c = p < lineEnd ? *p : CH(0);
        if (c == '0' && p + 1 < lineEnd && p[1] == 'x') {
            uint32_t value = 0;
            for (p += 2; p < lineEnd && HexDigit(*p) >= 0; ++p) value = value * 16u + uint32_t(HexDigit(*p));
            item.integer = int32_t(value);
        } else if (c == '#') {
            uint32_t value = 0;
            for (++p; p < lineEnd && HexDigit(*p) >= 0; ++p) value = value * 16u + uint32_t(HexDigit(*p));
            item.integer = int32_t(value);
        } else if (c == '-' || IsDigit(c)) {
            const bool negative = c == '-';
            if (negative) ++p;
            uint32_t value = 0;
            for (; p < lineEnd && IsDigit(*p); ++p) value = value * 10u + uint32_t(*p - '0');
            item.integer = int32_t(negative ? 0u - value : value);
        } else if (c == '\'') {
            uint32_t code = 0;
            if (p + 1 < lineEnd) code = sizeof(CH) == 1 ? uint32_t(static_cast<unsigned char>(p[1])) : uint32_t(p[1]);
            item.integer = int32_t(code);
            p += (lineEnd - p) < 3 ? (lineEnd - p) : 3;
        } else if (c == '"') {
            std::basic_string<CH> text;
            for (++p; p < lineEnd && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 < lineEnd) {
                    const CH escaped = p[1];
                    if (escaped == 'n') {
                        text.push_back(CH('\n'));
                        ++p;
                        continue;
                    }
                    if (escaped == '\\') {
                        text.push_back(CH('\\'));
                        ++p;
                        continue;
                    }
                    if (wide && escaped == '"') {
                        bool quoteLater = false;
                        for (const CH* q = p + 2; q < lineEnd && !quoteLater; ++q) quoteLater = *q == '"';
                        if (quoteLater) {
                            text.push_back(CH('"'));
                            ++p;
                            continue;
                        }
                    }
                }
                text.push_back(*p);
            }
            if (p < lineEnd) ++p;  // the closing quote
            item.type = INI_ITEM_TEXT;
            StoreText(item, std::move(text));
        } else if (c == '_') {
            std::basic_string<CH> run;
            for (++p; p < lineEnd && (IsDigit(*p) || *p == '.' || *p == '-'); ++p) run.push_back(*p);
            item.type = INI_ITEM_DOUBLE;
            item.number = double(ParseFixed16(run.c_str())) / 65536.0;
        } else if (c == '{') {
            std::basic_string<CH> text;
            const CH* begin = nullptr;
            const CH* end = nullptr;
            for (;;) {
                if (!cursor.Next(begin, end)) return false;
                if (*begin == '}') break;
                if (*begin == '"') {
                    const CH* q = begin + 1;
                    while (q < end && *q != '"') text.push_back(*q++);
                }
            }
            p = begin + 1;
            lineEnd = end;
            item.type = INI_ITEM_TEXT;
            StoreText(item, std::move(text));
        } else if (c == ';') {
            return true;
        } else if (IsLetter(c)) {
            uint32_t flags = 0;
            while (p < lineEnd) {
                if (IsBlank(*p) || *p == '|') {
                    ++p;
                } else if (IsLetter(*p) || IsDigit(*p) || *p == '_') {
                    const CH* start = p;
                    while (p < lineEnd && (IsLetter(*p) || IsDigit(*p) || *p == '_')) ++p;
                    flags |= uint32_t(handler.Constant(IniConstantHash(start, size_t(p - start))));
                } else {
                    break;
                }
            }
            item.integer = int32_t(flags);
        }
        handler.OnItem(std::move(item));
        while (p < lineEnd && *p != ',') ++p;
        if (p >= lineEnd) return true;
        ++p;
    }
}

// Parses the text [text, end) line by line.
template <typename CH, typename HANDLER>
void ParseText(const CH* text, const CH* end, bool wide, HANDLER& handler) {
    LINE_CURSOR<CH> cursor(text, end);
    const CH* begin = nullptr;
    const CH* lineEnd = nullptr;
    while (cursor.Next(begin, lineEnd)) {
        if (*begin == ';') continue;
        if (*begin == '[') {
            const CH* name = begin + 1;
            const CH* close = name;
            while (close < lineEnd && *close != ']') ++close;
            handler.OnSection(name, size_t(close - name));
            continue;
        }
        const CH* equals = begin;
        while (equals < lineEnd && *equals != '=') ++equals;
        if (equals >= lineEnd) continue;
        const CH* keyEnd = equals;
        while (keyEnd > begin && IsBlank(keyEnd[-1])) --keyEnd;
        const CH* keyBegin = begin;
        if (wide && keyEnd - keyBegin >= 2 && *keyBegin == '"' && keyEnd[-1] == '"') {
            ++keyBegin;
            --keyEnd;
        }
        handler.OnKey(keyBegin, size_t(keyEnd - keyBegin));
        if (!ParseItems(cursor, equals + 1, lineEnd, wide, handler)) return;
    }
}

}  // namespace ini_parser
