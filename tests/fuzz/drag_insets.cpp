// fuzz-libs: ui_elements
// The drag insets of a layer's DRAGABLE text ("10, 20, 30, 40"): up to
// four 16-bit numbers, or refused with the output untouched.
#include "ui/elements/layer/kvui_layer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    int32_t insets[4] = {111111, 111111, 111111, 111111};
    const bool parsed = ParseDragInsets(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), insets);
    for (int32_t value : insets) {
        if (!parsed && value != 111111) std::abort();
        if (parsed && (value < -0x7FFF || value > 0x7FFF)) std::abort();
    }
    return 0;
}
