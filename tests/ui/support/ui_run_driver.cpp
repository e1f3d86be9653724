/*
 * Reads pixels and boxes out of the raw bytes of a screenshot, with Offset turning top-down
 * coordinates into places in the file.
 */
#include "tests/ui/support/ui_run_driver.h"

namespace ui_test {

RGB SCREENSHOT::Pixel(uint32_t x, uint32_t y) const {
    const size_t at = Offset(x, y);
    // Blue comes first in the file, so the three bytes are read backwards.
    return {uint8_t(bytes_[at + 2]), uint8_t(bytes_[at + 1]), uint8_t(bytes_[at])};
}

uint32_t SCREENSHOT::Rgb(uint32_t x, uint32_t y) const {
    const RGB p = Pixel(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}

std::string SCREENSHOT::Box(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
    std::string box;
    // Rows are copied one at a time because the next row down lies 2400 bytes earlier in the file.
    for (uint32_t row = y; row < y + h; ++row) box += bytes_.substr(Offset(x, row), size_t(w) * 3);
    return box;
}

int32_t SCREENSHOT::Inked(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const RGB& colour) const {
    int32_t inked = 0;
    for (uint32_t row = y; row < y + h; ++row) {
        for (uint32_t column = x; column < x + w; ++column) inked += Pixel(column, row) != colour ? 1 : 0;
    }
    return inked;
}

std::string KeysAtRunning(const std::string& keys) { return "MERGEBOX_TEST_KEYS_AT_RUNNING=" + keys; }

}  // namespace ui_test
