// fuzz-libs: platform
// UTF-8 device and system names decoded to UTF-16: whatever the bytes, the
// result is well-formed UTF-16 and survives a round trip through UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const std::u16string wide = platform::Utf8ToUtf16(text.c_str());
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] >= 0xE000) std::abort();
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            std::abort();
        }
    }
    if (platform::Utf8ToUtf16(platform::Utf16ToUtf8(wide).c_str()) != wide) std::abort();
    return 0;
}
