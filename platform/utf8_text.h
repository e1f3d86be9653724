// UTF-16 to UTF-8 conversion for the platform layer's own use, where wide
// text meets the operating system (stderr, thread names).
#pragma once

#include <string>

namespace platform {

// Unpaired surrogates become U+FFFD. A null text is empty.
std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace platform
