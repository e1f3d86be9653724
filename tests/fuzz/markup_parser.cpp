// fuzz-libs: basic
// The markup parser on wide text (the input read as UTF-16LE), looked up
// with and without an expected root.
#include "basic/markup_parser.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(&text[0], data, text.size() * 2);
    text = text.substr(0, text.find(u'\0'));
    MARKUP_ERROR error;
    // Each result carries one reference for the caller.
    ParseMarkup(text.c_str(), nullptr, &error).Release();
    ParseMarkup(text.c_str(), u"root", &error).Release();
    return 0;
}
