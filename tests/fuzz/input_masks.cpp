// fuzz-libs: ui_elements
// The input masks of a UI file's VALIDATOR ("mask:first:second", the first
// line) fed the keys of the second line, each at a position taken from the
// byte after it. A mask never grows the text past its maximum length, and
// the fixed-form masks never past their full length.
#include "basic/text_types.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/elements/input_text/input_validators.h"
#include "ui/elements/input_text/validator_factory.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    static VALIDATOR_FACTORY factory;
    const std::string input = fuzz_input::Text(data, size);
    const size_t lineEnd = input.find('\n');
    const VALIDATOR_TEXT parts = SplitValidatorText(input.substr(0, lineEnd).c_str());
    std::unique_ptr<VALIDATOR> mask = factory.GetCopy(parts.name.c_str());
    if (!mask) return 0;
    if (!parts.first.IsEmpty()) mask->SetParameters(parts.first, parts.second);
    mask->SetMaxLength(20);
    // The longest text each mask may build.
    static const std::map<std::string, int32_t> fullLengths = {
        {"hex3x4", 14}, {"base32_4x4", 19}, {"base32_3_4", 8}, {"base32_4_4_4_3", 18}, {"zipcode_japan", 8},
        {"none", 20},   {"float", 21},      {"hex4x8", 22},    {"alnum5x4", 22},     {"date", 20}};
    const int32_t limit = fullLengths.at(parts.name);
    WSTRING text;
    const std::string keys = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    for (size_t i = 0; i + 1 < keys.size(); i += 2) {
        char16_t key = keys[i] == '\b' ? 0 : char16_t(uint8_t(keys[i]));
        if (key == 0 && !text.IsEmpty()) text = text.Left(text.GetLength() - 1);
        const int32_t position = int32_t(int8_t(keys[i + 1]));
        WSTRING working = text;
        if (mask->Apply(working, key, position) || key == 0) text = working;
        if (text.GetLength() > limit) std::abort();
    }
    return 0;
}
