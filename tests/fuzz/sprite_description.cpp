// fuzz-libs: graphics_core
// Sprite descriptions: the input parsed as the text of a ".spr" file, as a
// plain and as a doubled request.
#include <string>

#include "graphics/core/sprite_description.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_input::Text(data, size);
    const WSTRING name = WSTRING::ConstructLiteral(u"fuzz@v.spr");
    for (uint32_t flags : {0u, 0x2000000u | 0x4000000u | 0x7Fu}) {
        SPRITE_DESCRIPTION description = ParseSpriteDescription(text.c_str(), name, flags);
        (void)description;
    }
    return 0;
}
