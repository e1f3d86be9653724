// fuzz-libs: basic
// The field text format: records of ";"-separated, escaped fields, read as
// 16-bit and as 32-bit characters, line by line and as tokens.
#include "basic/field_text.h"

#include <cstring>

namespace {

void ReadAll(const uint8_t* data, size_t size, uint32_t options, bool wide32) {
    TEXT_BUFFER buffer(static_cast<int32_t>(size) + 8, options);
    if (size > 0) std::memcpy(buffer.GetStorage(), data, size);
    buffer.Attach(static_cast<int32_t>(size), wide32);
    // Every field consumes at least one character or ends a line, so the
    // reads are bounded by the input.
    for (size_t i = 0; i <= size; ++i) {
        buffer.NextField();
        if (i % 3 == 0) {
            buffer.TakeWString();
        } else if (i % 3 == 1) {
            char narrow[16];
            buffer.ToNarrow(narrow, narrow + sizeof narrow);
            buffer.NextToken(U',');
        } else {
            buffer.TakeString();
        }
        if (buffer.IsLineEnded()) buffer.SkipRestOfLine();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t options[] = {0, TEXT_BUFFER::LINE_MODE, TEXT_BUFFER::LINE_MODE | TEXT_BUFFER::CRLF,
                                TEXT_BUFFER::LINE_MODE | TEXT_BUFFER::SKIP_FIRST_LINE};
    for (uint32_t option : options) {
        ReadAll(data, size, option, false);
        ReadAll(data, size, option, true);
    }
    INLINE_WCHAR_RANGE<8> written;
    written.AppendBytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    return 0;
}
