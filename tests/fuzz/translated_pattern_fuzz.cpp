#include "basic/checked_format.h"
#include "basic/indexed_format.h"
#include "databind/localization/positional_format.h"
#include "tests/fuzz/fuzz_targets.h"

#include <string>

namespace fuzz {

void FuzzTranslatedPattern(const uint8_t* data, size_t size) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        wide.push_back(unit == 0 ? u' ' : unit);
    }
    std::string narrow;
    for (size_t i = 0; i < size; ++i) narrow.push_back(data[i] == 0 ? ' ' : static_cast<char>(data[i]));

    const FORMAT_ARG args[] = {FORMAT_ARG::Int(59), FORMAT_ARG::Text(u"pm"), FORMAT_ARG::Int64(-1),
                               FORMAT_ARG::Double(2.5), FORMAT_ARG::Text("km")};
    FormatChecked(wide.c_str(), args, 5);
    FormatChecked(narrow.c_str(), args, 5);
    BuildIndexedFormat(wide.c_str(), ParseIndexedFormat(wide.c_str()), args, 5);
    BuildIndexedFormat(narrow.c_str(), ParseIndexedFormatNarrow(narrow.c_str()), args, 5);
    PositionalFormat(wide, {FORMAT_ARG::Int(1), FORMAT_ARG::Int(5)});
    SequentialFormat(wide, {});
}

}  // namespace fuzz
