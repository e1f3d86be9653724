// fuzz-libs: ui_lists
// A content's header text as the content list takes it apart for its rows:
// the input as UTF-16 code units, low byte first (an odd last byte is
// dropped).
#include "ui/lists/content/content_header_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string header;
    header.reserve(size / 2);
    for (size_t at = 0; at + 1 < size; at += 2) header.push_back(char16_t(data[at] | data[at + 1] << 8));
    (void)CONTENT_HEADER_TEXT::Parse(header);
    return 0;
}
