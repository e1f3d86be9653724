/*
 * Checks how four flags switch a compressor node on or off, and when changed settings reach it.
 * Settings are stored first and take effect on the node registered with SetNode when Apply runs,
 * so the tests fill in the switch, apply it, then read the node or run samples through it. Output
 * is compared with that of separately driven compressors, not with fixed numbers, so both sides
 * need the same input history for the comparison to mean anything.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/sound/compressor_switch.h"
#include "drivers/sound/dynamic_compressor.h"
#include "drivers/sound/sound_system.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace compressor_switch_test {

// The two differ in gain alone, 135 against 270, so the output shows which of them a node is
// using.
const DYNAMIC_COMPRESSOR_SETTINGS HIGH{0, 20644, 8, 135, 512};
const DYNAMIC_COMPRESSOR_SETTINGS LOUDER{0, 20644, 8, 270, 512};

// A new capture node is linked before the push, so the result holds this call's output alone,
// while the compressor keeps its window from one call to the next.
std::vector<int16_t> Through(SOUND_KIT& kit, DYNAMIC_COMPRESSOR& compressor, const std::vector<int16_t>& samples) {
    CAPTURE_NODE out;
    Capture(compressor, out);
    compressor.Push(kit.Make<int16_t>(kit.S16(1), samples));
    return out.AllSamples<int16_t>();
}

TEST(CompressorSwitch, TheFourBitIndexDecides) {
    // forced on, voice enable, switches on UI, UI switch -> on
    const struct {
        // A row's position is its index: forced on counts 8, voice enable 4, switches on UI 2 and
        // UI switch 1, so rows must not be reordered. Forced on wins; otherwise the UI switch
        // decides if switches on UI is set, and voice enable if it is not. Row 6 (0110) is
        // therefore off although voice is enabled.
        bool forced, voice, onUi, ui, on;
    } cases[] = {
        {false, false, false, false, false}, {false, false, false, true, false}, {false, false, true, false, false},
        {false, false, true, true, true},    {false, true, false, false, true},  {false, true, false, true, true},
        {false, true, true, false, false},   {false, true, true, true, true},    {true, false, false, false, true},
        {true, false, false, true, true},    {true, false, true, false, true},   {true, false, true, true, true},
        {true, true, false, false, true},    {true, true, false, true, true},    {true, true, true, false, true},
        {true, true, true, true, true},
    };
    for (int32_t index = 0; index < 16; ++index) {
        const auto& c = cases[index];
        for (int32_t which = 0; which < COMPRESSOR_SWITCH::COUNT; ++which) {
            DYNAMIC_COMPRESSOR node;
            // The node starts in the opposite state, so the last check fails if nothing switches
            // it.
            node.SetEnabled(!c.on);
            COMPRESSOR_SWITCH compressors;
            compressors.SetNode(which, &node);
            compressors.SetForcedOn(which, c.forced);
            compressors.SetVoiceEnabled(which, c.voice);
            compressors.SetSwitchesOnUi(c.onUi);
            compressors.SetUiSwitch(which, c.ui);
            EXPECT_EQ(compressors.IndexOf(which), index);
            EXPECT_EQ(COMPRESSOR_SWITCH::IsOnFor(index), c.on) << index;
            compressors.Apply();
            EXPECT_EQ(node.IsEnabled(), c.on) << "index " << index << " compressor " << which;
        }
    }
}

TEST(CompressorSwitch, SettingsWaitForTheNextApplicationAndSwitchingOnStartsOver) {
    SOUND_KIT kit;
    const std::vector<int16_t> loud(600, 32767);
    const std::vector<int16_t> quiet(600, 1000);
    std::vector<int16_t> fresh;
    {
        DYNAMIC_COMPRESSOR reference;
        reference.ApplySettings(LOUDER);
        reference.SetEnabled(true);
        fresh = Through(kit, reference, quiet);
    }

    DYNAMIC_COMPRESSOR node;
    // The control gets the same passages as node in the same order, so equal output means equal
    // settings and equal window contents.
    DYNAMIC_COMPRESSOR stillHigh;
    stillHigh.ApplySettings(HIGH);
    stillHigh.SetEnabled(true);
    COMPRESSOR_SWITCH compressors;
    compressors.SetNode(0, &node);
    compressors.SetForcedOn(0, true);
    compressors.SetSettings(0, HIGH);
    compressors.Apply();
    ASSERT_TRUE(node.IsEnabled());
    EXPECT_EQ(Through(kit, node, loud), Through(kit, stillHigh, loud));

    // Stored, not yet applied: the node still works as HIGH (and its
    // window remembers the loud passage).
    compressors.SetSettings(0, LOUDER);
    EXPECT_EQ(compressors.GetSettings(0).gain, 270);
    const std::vector<int16_t> unapplied = Through(kit, node, quiet);
    EXPECT_EQ(unapplied, Through(kit, stillHigh, quiet));
    EXPECT_NE(unapplied, fresh);

    // Applied: the new gain and an empty window, as a fresh compressor.
    Through(kit, node, loud);
    // The loud run just before refills the window. Without emptying it, the first quiet samples
    // would still be held down and differ from fresh.
    compressors.Apply();
    EXPECT_EQ(Through(kit, node, quiet), fresh);
}

TEST(CompressorSwitch, TheVoiceEnableSwitchesTheSoundSystemsRecord) {
    SOUND_SYSTEM::OVU_SOUND_GRAPH system;
    system.SetCompressorSettings(1, LOUDER);
    system.SetCompressorEnabled(1, true);
    system.SetCompressorSettings(7, HIGH);  // no such compressor: ignored
    EXPECT_EQ(system.Compressors().GetSettings(1).gain, 270);
    EXPECT_EQ(system.Compressors().GetSettings(0).gain, DYNAMIC_COMPRESSOR_SETTINGS().gain);
    EXPECT_TRUE(system.Compressors().IsVoiceEnabled(1));
    EXPECT_FALSE(system.Compressors().IsVoiceEnabled(0));
    // Voice enable alone is 0100, that is 4, a row that is on in the table above.
    EXPECT_EQ(system.Compressors().IndexOf(1), 4);
}

}  // namespace compressor_switch_test
}  // namespace sound_test
