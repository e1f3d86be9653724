// fuzz-libs: ui_screen
// The parameter text of a UI effect ("a=5;;b=7|2:c=1"): pairs read one by
// one, never past the text's end, each name and value inside the text; and
// the same text read as one token with its time ("50:a=5|70:b=2").
#include "ui/screen/layers/effect_parameters.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // A copy of its own size, so that a read past the end is seen.
    std::vector<char> text(data, data + size);
    const char* begin = text.data();
    const char* end = begin + text.size();
    EFFECT_PARAMETER_CURSOR cursor(begin, end, 1);
    // Each pair read moves on, so the reading ends within the text's size.
    for (size_t pairs = 0; ReadEffectParameterPair(cursor); ++pairs) {
        if (pairs > size) std::abort();
        if (cursor.name < begin || cursor.name + cursor.nameLength > end || cursor.nameLength <= 0) std::abort();
        if (cursor.value < begin || cursor.value + cursor.valueLength > end) std::abort();
        if (cursor.position < begin || cursor.position > end) std::abort();
    }
    size_t tokenPairs = 0;
    ReadEffectParameterToken(begin, end, [&](int32_t, const char* name, int32_t nameLength, int32_t) {
        if (++tokenPairs > size) std::abort();
        if (name < begin || name + nameLength > end || nameLength <= 0) std::abort();
    });
    return 0;
}
