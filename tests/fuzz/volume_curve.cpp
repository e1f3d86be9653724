// fuzz-libs: drivers_sound
// The volume curve lists of the "sound" settings: the input up to its
// first line break is "original_volumes", the rest "effective_volumes".
#include <cstddef>
#include <cstdint>
#include <string>

#include "basic/text_types.h"
#include "drivers/sound/volume_curve.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_input::Text(data, size);
    const size_t split = text.find('\n');
    const std::string original = text.substr(0, split);
    const std::string effective = split == std::string::npos ? std::string() : text.substr(split + 1);
    VOLUME_CURVE curve;
    curve.Build(WidenLatin1(original.c_str()), WidenLatin1(effective.c_str()));
    for (int32_t volume = 0; volume < 256; volume += 15) (void)curve.Map(volume);
    return 0;
}
