// fuzz-libs: ui_description_expressions
// Format texts of "sprintf" and "format" (they come from translations):
// the text, read as narrow text and as wide text (UTF-8), is formatted with
// a fixed set of values of every kind, and its category conversions are
// read on their own.
#include "basic/text_types.h"
#include "basic/variant.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/description/expressions/variant_printf.h"
#include "ui/description/formats/format_categories.h"

#include <cstdint>
#include <string>

namespace {

void FillValues(VARIANT (&values)[6]) {
    values[0].SetInt(-7);
    values[1].SetString("text");
    values[2].SetWString(u"wide");
    values[3].SetInt64(5000000000LL);
    values[4].SetDouble(2.5);
    values[5].SetInt(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_input::Text(data, size);
    static PRINTF_BUILTIN sprintf(false);
    static PRINTF_BUILTIN format(true);
    VARIANT values[6];
    FillValues(values);
    VARIANT result;
    {
        FORMAT_ARGUMENTS arguments(values, 6);
        sprintf.FormatWithVariants(text.c_str(), arguments, result);
    }
    const WSTRING wide = Utf8ToWString(text.c_str(), int32_t(text.size()));
    {
        FORMAT_ARGUMENTS arguments(values, 6);
        format.FormatWithVariants(wide.GetText(), arguments, result);
    }
    {
        FORMAT_ARGUMENTS arguments(values, 6);
        CATEGORY_CONVERSION conversion;
        bool complete = false;
        ParseCategoryConversion(wide.GetText(), conversion, complete);
        size_t cursor = 0;
        ReadCategoryNumber(conversion.options, cursor, arguments);
        ReadCategoryNumber(conversion.options, cursor, arguments);
        std::u16string out;
        ExpandCategoryTemplate(conversion.pattern, u"1", u"m", &conversion.name, out);
    }
    result.Clear();
    for (VARIANT& value : values) value.Clear();
    return 0;
}
