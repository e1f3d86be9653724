/*
 * Turns UTF-16 text into UTF-8 bytes: EncodeWideContent joins the units into code points, and
 * AppendCodePoint writes each as one to four bytes.
 */
#include "app/engine/wide_content.h"

#include <cstdint>
#include <string>

namespace {

// Surrogate values are not checked here; the caller replaces them beforehand.
void AppendCodePoint(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

CSTRING EncodeWideContent(const WSTRING& content) {
    const char16_t* text = content.GetText();
    const int32_t length = content.GetLength();
    std::string out;
    // One byte per unit is only the least needed; other than ASCII text makes the string grow.
    out.reserve(size_t(length));
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendCodePoint(out, 0xFFFD);
        } else {
            AppendCodePoint(out, unit);
        }
    }
    return CSTRING::ConstructFromChars(out.data(), int32_t(out.size()));
}
