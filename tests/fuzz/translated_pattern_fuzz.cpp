// Fuzz target of translated patterns: the input, as UTF-16LE and as 8-bit
// text, is filled by the checked and the positional formatters with a fixed
// set of arguments of every kind; nothing may be read or written beyond the
// arguments or the result.
#include "basic/checked_format.h"
#include "basic/indexed_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        wide.push_back(unit == 0 ? u' ' : unit);
    }
    std::string narrow;
    for (size_t i = 0; i < size; ++i) narrow.push_back(data[i] == 0 ? ' ' : static_cast<char>(data[i]));

    const FORMAT_ARG args[] = {FORMAT_ARG::Int(59), FORMAT_ARG::Text(u"pm"), FORMAT_ARG::Int64(-1),
                               FORMAT_ARG::Double(2.5), FORMAT_ARG::Text("km")};
    for (int32_t count = 0; count <= 5; count += 5) {
        FormatChecked(wide.c_str(), args, count);
        FormatChecked(narrow.c_str(), args, count);
        BuildIndexedFormat(wide.c_str(), ParseIndexedFormat(wide.c_str()), args, count);
        BuildIndexedFormat(narrow.c_str(), ParseIndexedFormatNarrow(narrow.c_str()), args, count);
    }
    return 0;
}
