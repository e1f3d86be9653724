// UTF-16 and UTF-8 conversions for the platform layer's own use, where wide
// text meets the operating system (stderr, thread names, device names).
#pragma once

#include <string>

namespace platform {

// Unpaired surrogates become U+FFFD. A null text is empty.
std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const std::u16string& text);

// Each malformed sequence (a stray or missing continuation byte, an
// overlong form, a surrogate, a code above U+10FFFF) becomes one U+FFFD;
// decoding goes on at the first byte that does not belong to it. A null
// text is empty.
std::u16string Utf8ToUtf16(const char* text);

}  // namespace platform
