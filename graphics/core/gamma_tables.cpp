/*
 * Loads two sets of colour tables and replaces 16-bit pixels through them in place, alternating
 * the sets like a checkerboard. Load passes the file's bytes to SetFromBytes, which alone turns
 * the correction on, and Apply does nothing until then.
 */
#include "graphics/core/gamma_tables.h"

#include <cstring>
#include <memory>

#include "basic/debug_logger.h"
#include "basic/memory_buffer.h"
#include "graphics/core/file_buffer.h"
#include "graphics/core/frame_view.h"

void GAMMA_TABLES::Load() {
    loaded = false;
    std::unique_ptr<MEMORY_BUFFER> buffer;
    uint32_t size = 0;
    if (LoadFileBuffer("gamma.dat", &buffer, &size, false) != 0) return;
    if (!SetFromBytes(buffer->GetData(), size)) {
        LOG(gui, 1, "gamma.dat holds %u bytes, not %u: no gamma correction", size, FILE_BYTES);
    }
}

bool GAMMA_TABLES::SetFromBytes(const uint8_t* bytes, uint32_t size) {
    loaded = false;
    if (bytes == nullptr || size < FILE_BYTES) return false;
    for (int i = 0; i < 32; ++i) {
        // The masks keep each entry inside its channel, so the shifts in Correct cannot spill into
        // a neighbouring one.
        rbA[i] = bytes[i] & 0x1F;
        rbB[i] = bytes[96 + i] & 0x1F;
    }
    for (int i = 0; i < 64; ++i) {
        gA[i] = bytes[32 + i] & 0x3F;
        gB[i] = bytes[128 + i] & 0x3F;
    }
    loaded = true;
    return true;
}

uint16_t GAMMA_TABLES::Correct(uint16_t pixel, int32_t x, int32_t y) const {
    const bool setA = ((x + y) & 1) != 0;
    const uint8_t* rb = setA ? rbA : rbB;
    const uint8_t* g = setA ? gA : gB;
    return static_cast<uint16_t>((rb[pixel >> 11] << 11) | (g[(pixel >> 5) & 0x3F] << 5) | rb[pixel & 0x1F]);
}

void GAMMA_TABLES::Apply(const FRAME_VIEW& view, const platform::RECT& rect) const {
    // The tables start as zeros, which would turn pixels black. The result overwrites the source,
    // so a second pass over the same pixels corrects them twice.
    if (!loaded || view.pixels == nullptr) return;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = view.pixels + static_cast<intptr_t>(y) * view.yPitch;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint16_t* p = reinterpret_cast<uint16_t*>(row + static_cast<intptr_t>(x) * view.xPitch);
            *p = Correct(*p, x, y);
        }
    }
}
