// fuzz-libs: graphics_core
// The display's colour correction "gamma.dat": the tables filled from the
// input and applied to a small frame whose pixels are the input too.
#include <cstring>
#include <vector>

#include "graphics/core/frame_view.h"
#include "graphics/core/gamma_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GAMMA_TABLES gamma;
    if (!gamma.SetFromBytes(size > 0 ? data : nullptr, static_cast<uint32_t>(size))) return 0;
    constexpr int32_t WIDTH = 16;
    constexpr int32_t HEIGHT = 6;
    std::vector<uint16_t> pixels(WIDTH * HEIGHT, 0xFFFF);
    std::memcpy(pixels.data(), data, size < pixels.size() * 2 ? size : pixels.size() * 2);
    const FRAME_VIEW view{16, 2, WIDTH * 2, reinterpret_cast<uint8_t*>(pixels.data())};
    gamma.Apply(view, platform::RECT{0, 0, WIDTH, HEIGHT});
    for (uint32_t pixel = 0; pixel <= 0xFFFF; pixel += 0x0821) gamma.Correct(static_cast<uint16_t>(pixel), 1, 0);
    return 0;
}
