// fuzz-libs: ui_elements
// The keyword texts of element properties: an alignment keyword with its
// offset (ALIGN, VALIGN), the disabled-effect words and a key name. Codes
// stay in their ranges whatever the text.
#include "basic/variant.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/disabled_effect.h"
#include "ui/elements/key_names.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    int16_t offset = 0;
    const int32_t code = ParseAlignText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &offset);
    if (code < 0 || code > 4) std::abort();
    const std::string text = fuzz_input::Text(data, size);
    VARIANT value;
    value.SetString(text.c_str());
    const uint8_t effect = ParseDisabledColorEffect(value);
    if ((effect & 0x7F) > 3) std::abort();
    if (ParseAlignKeyword(value, nullptr) != ParseAlignText(text.c_str(), static_cast<int32_t>(text.size()), nullptr)) {
        std::abort();
    }
    value.Clear();
    const int32_t key = KeyCodeFromName(text.c_str());
    if (key < 0 || key > 255) std::abort();
    return 0;
}
