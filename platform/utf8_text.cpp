/*
 * Converts text between UTF-16 and UTF-8, replacing malformed input with U+FFFD instead of
 * failing. Towards UTF-8, surrogate pairs are joined into code points, which are then written as
 * one to four bytes. Towards UTF-16, code points are decoded one at a time and split into pairs
 * where they need it.
 */
#include "platform/utf8_text.h"

namespace platform {

namespace {

void Append(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC takes this branch and becomes E2 82 AC.
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string Convert(const char16_t* text, size_t length) {
    std::string out;
    // A lower bound: each unit yields at least one byte, and text beyond ASCII makes the string
    // grow.
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        // The bound on `i + 1` keeps a high surrogate at the very end from reading past the text.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            Append(&out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            Append(&out, 0xFFFD);
        } else {
            Append(&out, c);
        }
    }
    return out;
}

// One code point from `bytes`, which it advances past what it used:
// U+FFFD for a malformed sequence.
char32_t DecodeOne(const unsigned char*& bytes) {
    const unsigned char lead = *bytes++;
    if (lead < 0x80) return lead;
    int more;
    char32_t code;
    // The smallest code that needs this many bytes; a smaller result is an overlong form.
    char32_t lowest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0xFFFD;  // a continuation byte, an overlong lead or a lead beyond U+10FFFF
    }
    for (; more > 0; --more) {
        // The terminating zero fails this test too, so a sequence cut short never reads beyond the
        // string's end.
        if ((*bytes & 0xC0) != 0x80) return 0xFFFD;  // not consumed: it may start the next character
        code = (code << 6) | (*bytes++ & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and ED A0 80 to the surrogate 0xD800; both are refused
    // after all three bytes are consumed.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0xFFFD;
    return code;
}

}  // namespace

std::u16string Utf8ToUtf16(const char* text) {
    std::u16string out;
    if (!text) return out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes != 0) {
        char32_t code = DecodeOne(bytes);
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper bits give D83D, the low ten bits DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            code = 0xDC00 + (code & 0x3FF);
        }
        out.push_back(static_cast<char16_t>(code));
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
    if (!text) return std::string();
    size_t length = 0;
    while (text[length]) ++length;
    return Convert(text, length);
}

std::string Utf16ToUtf8(const std::u16string& text) {
    // The length comes from the string, so zero units inside it are converted, where the pointer
    // overload stops at the first.
    return Convert(text.data(), text.size());
}

}  // namespace platform
