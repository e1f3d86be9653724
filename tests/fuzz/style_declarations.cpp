// fuzz-libs: services
// Style declarations of the XHTML style manager ("name:value;"), read as
// UTF-8 text and as raw 16-bit units, added for a new tag and merged into
// the default style of "a".
#include "basic/text_convert.h"
#include "services/xhtml/style_manager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WSTRING utf8 = Utf8ToWString(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const WSTRING raw = WSTRING::ConstructFromChars(units.data(), static_cast<int32_t>(units.size()));
    for (const WSTRING* text : {&utf8, &raw}) {
        TAG_STYLE style;
        STYLE_MANAGER::ParseDeclarations(*text, style);
        if (style.names.size() != style.values.size()) __builtin_trap();
        STYLE_MANAGER manager;
        manager.AddStyle(WSTRING::ConstructLiteral(u"a"), *text, 3);
        manager.AddStyle(*text, *text, 4);
        manager.AddStyle(*text, WSTRING::ConstructLiteral(u"x:1;"), 4);
    }
    return 0;
}
