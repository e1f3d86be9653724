/*
 * Turns a colour around the hue circle while keeping its highest and lowest channel values. The
 * circle is measured in units of their difference d, so six sectors make 6d and the arithmetic
 * stays in integers.
 */
#include "graphics/core/hue_shift.h"

#include <algorithm>

#include "graphics/core/rgb565.h"

uint16_t ShiftHue565(uint16_t colour, int32_t amount) {
    const int32_t r = rgb565::Red8(colour);
    const int32_t g = rgb565::Green8(colour);
    const int32_t b = rgb565::Blue8(colour);
    const int32_t hi = std::max({r, g, b});
    const int32_t lo = std::min({r, g, b});
    const int32_t d = hi - lo;
    if (d <= 0) return colour;

    // Position on the hue circle, one sector = d; the blue-to-red half may
    // be negative (-2d <= h < 4d).
    int32_t h;
    if (r >= g) {
        if (b <= g) h = g - b;
        else if (b >= r) h = r - 2 * d - g;
        else h = g - b;
    } else {
        h = b >= g ? 4 * d - g + r : 2 * d - r + b;
    }

    if (amount < 0) amount += 200;
    // 200 units add 6d, and the 50 rounds to nearest: d = 100 and amount 20 add 60. Amounts from
    // -200 to 200 need at most the one wrap below.
    h += static_cast<int32_t>((static_cast<int64_t>(d) * amount * 3 + 50) / 100);
    if (h >= 4 * d) h -= 6 * d;

    int32_t red, green, blue;
    if (h <= 0 && h >= -d) {
        red = hi, green = lo, blue = hi - (h + d);
    } else if (h < -d) {
        red = hi + h + d, green = lo, blue = hi;
    } else if (h < d) {
        red = hi, green = lo + h, blue = lo;
    } else if (h <= 2 * d) {
        red = hi - (h - d), green = hi, blue = lo;
    } else if (h < 3 * d) {
        red = lo, green = hi, blue = hi + h - 3 * d;
    } else {
        red = lo, green = hi - (h - 3 * d), blue = hi;
    }
    auto clamp = [](int32_t v) { return static_cast<uint32_t>(std::min(255, std::max(0, v))); };
    return rgb565::Pack(clamp(red), clamp(green), clamp(blue));
}

// 150 becomes -50 and -150 becomes 50. 100 becomes -100, the same half turn.
int32_t NormalizeHue(int32_t amount) {
    if (amount < -100) return 100 - (-100 - amount) % 200;
    if (amount >= 100) return (amount - 100) % 200 - 100;
    return amount;
}
