/*
 * Checks the compressor's arithmetic on known samples, the input it leaves alone, and how its
 * settings are read from configuration sections. The fixture keeps one compressor per test: Set
 * gives it settings and enables it, then Run pushes one buffer and returns what comes out. Its
 * sample window survives between runs, so the result of a run can depend on earlier ones. The
 * section tests need no compressor; they write keys and compare the values derived from them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/sound/dynamic_compressor.h"
#include "drivers/sound/dynamic_compressor_section.h"
#include "drivers/sound/sound_configuration.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

const DYNAMIC_COMPRESSOR_SETTINGS HIGH{0, 20644, 8, 135, 512};

class CompressorTest : public ::testing::Test {
protected:
    // The samples after the compressor, pushed as one buffer.
    std::vector<int16_t> Run(const std::vector<int16_t>& samples, const SOUND_FORMAT* format = nullptr) {
        // The capture node is new for each run, so earlier output never mixes with the result,
        // even when a test calls Run repeatedly.
        CAPTURE_NODE out;
        Capture(compressor, out);
        compressor.Push(kit.Make<int16_t>(format != nullptr ? format : kit.S16(1), samples));
        return out.AllSamples<int16_t>();
    }
    // Settings alone do not start the compressor; a disabled one passes samples unchanged, so both
    // calls are needed.
    void Set(const DYNAMIC_COMPRESSOR_SETTINGS& settings) {
        compressor.ApplySettings(settings);
        compressor.SetEnabled(true);
    }

    SOUND_KIT kit;
    DYNAMIC_COMPRESSOR compressor;
};

TEST(CompressorTables, LevelAndGainEntries) {
    EXPECT_EQ(compressor_tables::Level(0), 0);
    EXPECT_EQ(compressor_tables::Level(1), 12330);
    EXPECT_EQ(compressor_tables::Level(1023), 36987);
    // Gain entries count in 128ths, so entry 0 leaves the level as it is and larger entries
    // attenuate more. Entry 893 is the one the full-scale test below arrives at.
    EXPECT_EQ(compressor_tables::Gain(0), 128);
    EXPECT_EQ(compressor_tables::Gain(512), 13);
    EXPECT_EQ(compressor_tables::Gain(893), 2);
    EXPECT_EQ(compressor_tables::HighPass(120), nullptr);
    ASSERT_NE(compressor_tables::HighPass(500), nullptr);
    EXPECT_EQ(compressor_tables::HighPass(500)->a2, 12412);
}

TEST_F(CompressorTest, AFullScaleLevelIsPulledTowardsTheThreshold) {
    // Level 36987, target 22686, r 893, g 2: 2 × x × 135 ÷ 2048.
    const struct {
        int16_t x;
        int16_t y;
    } cases[] = {{32767, 4319}, {-32768, -4320}};
    // The target is the threshold plus the excess divided by the ratio: 20644 + (36987 - 20644) ÷
    // 8 = 22686. For 32767 the output is 2 × 32767 × 135 ÷ 2048 = 4319.8, and the fraction is
    // dropped.
    for (const auto& c : cases) {
        Set(HIGH);
        const std::vector<int16_t> out = Run(std::vector<int16_t>(600, c.x));
        // Index 511 is the first output for which all 512 window places hold this case's level;
        // index 599 shows that the result then stays put.
        EXPECT_EQ(out[511], c.y) << c.x;
        EXPECT_EQ(out[599], c.y) << c.x;
    }
}

TEST_F(CompressorTest, ASilentWindowOnlyAppliesTheMakeupGain) {
    Set(HIGH);
    const std::vector<int16_t> out = Run({0, 0, 100, 0, -100, 0, 31});
    // Makeup gain counts in sixteenths: 100 × 135 ÷ 16 = 843.75 becomes 843, and -100 becomes -843
    // because the fraction is cut towards zero. Likewise 31 gives 261.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 843, 0, -843, 0, 261}));
}

TEST_F(CompressorTest, ALargeMakeupGainIsClampedNotWrapped) {
    // A gain of 1600 is a factor of 100. 32767 × 100 = 3276700 would wrap to -100 in 16 bits, so
    // the sign check over the whole output catches wrapping that the first two samples might miss.
    Set({0, 30000, 8, 1600, 512});
    std::vector<int16_t> in;
    for (int32_t i = 0; i < 2000; ++i) in.push_back(i % 2 == 0 ? 32767 : -32768);
    const std::vector<int16_t> out = Run(in);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i] > 0, in[i] > 0) << i;
}

TEST_F(CompressorTest, WhatItDoesNotTakePassesUnchanged) {
    const std::vector<int16_t> in{1000, -1000, 2000, 30000};
    struct CASE {
        const char* name;
        DYNAMIC_COMPRESSOR_SETTINGS settings;
        bool enabled;
        const SOUND_FORMAT* format;
    };
    // Each row breaks one condition and keeps the others: one channel, 16-bit samples, enabled,
    // and a window length above 0.
    const CASE cases[] = {
        {"stereo", HIGH, true, kit.S16(2)},
        {"8-bit", HIGH, true, kit.Format(22050, 1, SAMPLE_U8)},
        {"disabled", HIGH, false, kit.S16(1)},
        {"no window", {0, 20644, 8, 135, 0}, true, kit.S16(1)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        compressor.ApplySettings(c.settings);
        compressor.SetEnabled(c.enabled);
        EXPECT_EQ(Run(in, c.format), in);
    }
}

TEST_F(CompressorTest, HighPassStageOnlyForTableFrequencies) {
    const struct {
        int32_t frequency;
        bool filtered;
    } cases[] = {{50, true}, {500, true}, {120, false}, {0, false}};
    for (const auto& c : cases) {
        // Gain 16 is a factor of one and the constant 50 lies below the threshold, so any change
        // to it comes from the filter. The long run gives the filter time to settle before the
        // last sample is read.
        Set({c.frequency, 20644, 8, 16, 512});
        EXPECT_EQ(compressor.HasHighPass(), c.filtered) << c.frequency;
        // A constant is removed by the high-pass, kept (gain ×1, below the threshold) without.
        const std::vector<int16_t> out = Run(std::vector<int16_t>(3000, 50));
        EXPECT_EQ(out.back() == 50, !c.filtered) << c.frequency;
    }
}

TEST_F(CompressorTest, ClearStateEmptiesTheWindow) {
    Set(HIGH);
    Run(std::vector<int16_t>(600, 32767));
    // With the loud passage still in the window, 100 would come out below 843. Settings and the
    // enabled state survive the call, as the makeup gain still applies.
    compressor.ClearState();
    EXPECT_EQ(Run({100}), (std::vector<int16_t>{843}));
}

using SETTINGS = std::vector<std::pair<std::string, std::string>>;

TEST(CompressorSection, PresetsAndThresholds) {
    struct CASE {
        SETTINGS keys;
        int32_t threshold, ratio, gain;
    };
    // Preset names match in any letter case. The Mid row expects a ratio of 4 although its keys
    // ask for 3. A gain key is in whole factors and is stored in sixteenths, so 3 becomes 48.
    const CASE cases[] = {
        {{{"config", "high"}}, 20644, 8, 135},
        {{{"config", "LOW"}}, 24740, 2, 38},
        {{{"config", "Mid"}, {"ratio", "3"}}, 24740, 4, 58},
        {{{"thrs", "-20dB"}}, 20643, 8, 119},
        {{{"thrs", "-20dB"}, {"gain", "3"}}, 20643, 8, 48},
        {{{"thrs", "30000"}}, 30000, 8, 144},
        {{{"thrs", "30000"}, {"ratio", "4"}, {"gain", "2"}}, 30000, 4, 32},
        {{}, 24703, 8, 144},
        // A ratio of 0 would divide by zero: it counts as 1.
        {{{"thrs", "-20dB"}, {"ratio", "0"}}, 20643, 1, 16},
        // A threshold beyond 32 bits is held at the largest value.
        {{{"thrs", "999999999dB"}}, 2147483647, 8, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.keys.empty() ? std::string("no keys") : c.keys[0].second);
        SOUND_SETTINGS settings;
        for (const auto& entry : c.keys) settings.SetIn("guidancecompressor", entry.first, entry.second);
        // The reader is given just the section name, so the keys have to be written before this
        // call.
        const DYNAMIC_COMPRESSOR_SECTION section = ReadDynamicCompressorSection("guidancecompressor");
        EXPECT_EQ(section.settings.threshold, c.threshold);
        EXPECT_EQ(section.settings.ratio, c.ratio);
        EXPECT_EQ(section.settings.gain, c.gain);
        EXPECT_EQ(section.settings.windowLength, 512);
        EXPECT_FALSE(section.forcedOn);
    }
}

TEST(CompressorSection, TheSoundConfigurationReadsBothSections) {
    SOUND_SETTINGS settings;
    settings.Set("compressor_switches_on_ui", "1");
    settings.SetIn("dynamiccompressor", "compressor", "1");
    settings.SetIn("dynamiccompressor", "config", "high");
    settings.SetIn("dynamiccompressor", "highpass_freq", "150");
    settings.SetIn("dynamiccompressor", "length", "256");
    settings.SetIn("guidancecompressor", "config", "low");
    SOUND_CONFIGURATION configuration;
    configuration.Read();
    EXPECT_TRUE(configuration.compressorSwitchesOnUi);
    EXPECT_TRUE(configuration.compressorForcedOn[0]);
    EXPECT_FALSE(configuration.compressorForcedOn[1]);
    // Index 0 takes its values from the dynamiccompressor section and index 1 from
    // guidancecompressor. The explicit length of 256 replaces the usual 512 even though a preset
    // is chosen.
    EXPECT_EQ(configuration.compressors[0].threshold, 20644);
    EXPECT_EQ(configuration.compressors[0].highPassFrequency, 150);
    EXPECT_EQ(configuration.compressors[0].windowLength, 256);
    EXPECT_EQ(configuration.compressors[1].ratio, 2);
    EXPECT_EQ(configuration.compressors[1].highPassFrequency, 0);
}

}  // namespace
}  // namespace sound_test
