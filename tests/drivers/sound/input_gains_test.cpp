/*
 * Checks how a mixer input's volume and offset become its two gains on each volume curve. One
 * table of cases drives ComputeInputGains for curves 0 to 3, the next test pins the level helpers
 * behind curves 1 and 2, and the last one passes a curve number outside that range. Every expected
 * gain lies on a scale from 0 to 65535.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "drivers/sound/input_gains.h"
#include "drivers/sound/mixer.h"
#include "drivers/sound/volume_curve.h"

namespace input_gains_test {

VOLUME_CURVE Table(const char16_t* original, const char16_t* effective) {
    VOLUME_CURVE table;
    table.Build(WSTRING::ConstructLiteral(original), WSTRING::ConstructLiteral(effective));
    return table;
}

TEST(InputGains, ByCurveVolumeAndOffset) {
    const VOLUME_CURVE empty;
    // Between 128 and 255 this table climbs by 191 over 127 steps, so 192 gives 64 + 64 * 191 /
    // 127 = 160 in whole numbers.
    const VOLUME_CURVE knee = Table(u"0 128 255", u"0 64 255");
    const struct {
        int32_t curve;
        const VOLUME_CURVE* table;
        int32_t volume;  // 8 bits, stored × 257
        uint16_t offset;
        int32_t audible;
        int32_t gain;
    } cases[] = {
        // linear: the volume itself, the offset added to the gain only
        {0, &empty, 128, 0, 128 * 257, 128 * 257},
        {0, &empty, 255, 1000, 65535, 65535},
        {0, &empty, 0, 5000, 0, 5000},
        // full volume is full gain on both logarithmic curves
        {1, &empty, 255, 0, 65535, 65535},
        {2, &empty, 255, 0, 65535, 65535},
        // volume 0 is silent whatever the offset
        {1, &empty, 0, 30000, 0, 7313},  // the offset alone is level 116: L = -8884
        {2, &empty, 0, 30000, 0, 56012},  // L = -1453
        // the table: 192 lies between 128 -> 64 and 255 -> 255: T = 160
        {3, &knee, 192, 0, 160 * 65535 / 255, 160 * 65535 / 255},
        {3, &knee, 0, 0, 0, 0},
        {3, &empty, 100, 0, 100 * 65535 / 255, 100 * 65535 / 255},
    };
    for (const auto& c : cases) {
        MIXER_INPUT input;
        // Multiplying by 257 spreads 8 bits over the full 16: 255 becomes 65535 and 128 becomes
        // 32896.
        input.volume = static_cast<uint16_t>(c.volume * 257);
        input.offset = c.offset;
        ComputeInputGains(input, c.curve, *c.table);
        EXPECT_EQ(input.audibleGain, c.audible) << "curve " << c.curve << " volume " << c.volume;
        EXPECT_EQ(input.gain, c.gain) << "curve " << c.curve << " volume " << c.volume;
    }
}

TEST(InputGains, LogarithmicLevels) {
    EXPECT_EQ(input_gains::Level(1, 1), -9963);
    EXPECT_EQ(input_gains::Level(1, 0), -10000);
    EXPECT_EQ(input_gains::Level(2, 0), -10000);
    EXPECT_EQ(input_gains::Level(1, 255), 0);
    EXPECT_EQ(input_gains::Level(2, 255), 0);
    // Curve 2 is still at the floor for volume 1, where curve 1 has already risen to -9963.
    EXPECT_EQ(input_gains::Level(2, 1), -10000);
    // This matches a linear scale from -10000 to 0: 37 * 65535 / 10000 = 242.48, cut to 242.
    EXPECT_EQ(input_gains::GainOfLevel(-9963), 242);
}

TEST(InputGains, AnUnknownCurveLeavesTheGains) {
    MIXER_INPUT input;
    input.volume = 65535;
    // Two different marks, neither of them 0 or full gain, show that both fields keep their old
    // values.
    input.audibleGain = 7;
    input.gain = 9;
    ComputeInputGains(input, 4, VOLUME_CURVE());
    EXPECT_EQ(input.audibleGain, 7);
    EXPECT_EQ(input.gain, 9);
}

}  // namespace input_gains_test
