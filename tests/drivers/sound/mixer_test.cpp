/*
 * Tests the mixer with real queues on its inputs, and the volume curve it can build from settings.
 * The fixture connects one started queue to each input; a test feeds buffers into the queues,
 * pulls from the mixer and compares the samples. Gains are fractions of 65536 rounded down, so
 * even the full gain of 65535 takes one off a positive sample: 10 comes out as 9. The curve tests
 * cover parsing, interpolation and the mode that turns the curve on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/sound/mixer.h"
#include "drivers/sound/sound_queue.h"
#include "drivers/sound/volume_curve.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// A mixer fed by eight queues that deliver from their first entry.
class MixerTest : public ::testing::Test {
protected:
    MixerTest() {
        mixer = std::make_unique<SOUND_MIXER>(kit.S16(1));
        mixer->Setup();
        for (int32_t i = 0; i < SOUND_MIXER::INPUT_COUNT; ++i) {
            queues.push_back(std::make_unique<SOUND_QUEUE>(SOUND_QUEUE_THRESHOLDS{"fx", 1, 8}, nullptr, i));
            queues.back()->Setup();
            SOUND_NODE::Connect(*queues.back(), 0, *mixer, i);
            queues.back()->Start();
            // An audibleGain of 1 is enough for the input to be heard, while gain does the
            // scaling; the tests change the two separately.
            mixer->Input(i).audibleGain = 1;
            mixer->Input(i).gain = 65535;
        }
    }
    void Feed(int32_t input, const std::vector<int16_t>& samples) {
        queues[size_t(input)]->Push(kit.Make<int16_t>(kit.S16(1), samples));
    }
    std::vector<int16_t> MixOnce() {
        SOUND_BUFFER_OWNER out;
        EXPECT_EQ(mixer->Pull(&out, 0), PULL_DELIVERED);
        // An empty result stands for no buffer or a control message, so a comparison with expected
        // samples fails instead of reading a buffer without audio.
        if (!out || out->IsControl()) return {};
        return Values<int16_t>(*out);
    }

    // Declared first and therefore destroyed last, after the queues and the mixer that work with
    // its formats and buffers.
    SOUND_KIT kit;
    std::unique_ptr<SOUND_MIXER> mixer;
    std::vector<std::unique_ptr<SOUND_QUEUE>> queues;
};

TEST_F(MixerTest, ControlMessagesComeFirstOnePerPull) {
    RECORDING_REQUEST a, b;
    queues[0]->Push(kit.Control(CTRL_START, &a));
    Feed(0, {10});
    queues[2]->Push(kit.Control(CTRL_START, &b));
    queues[2]->Push(kit.Control(CTRL_CAPTURE_BEGIN, &b));
    Feed(2, {20});
    std::vector<int32_t> trace;
    SOUND_BUFFER_OWNER out;
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(mixer->Pull(&out, 0), PULL_DELIVERED);
        // Control kinds are stored negated to tell them from the mixed sample, which is positive.
        trace.push_back(out->IsControl() ? -out->controlKind : Values<int16_t>(*out)[0]);
    }
    // Input 0 has audio ready after the first pull, yet it waits until input 2 has handed over
    // both of its messages. Then both are mixed in one buffer: 10 and 20 scale to 9 and 19.
    EXPECT_EQ(trace, (std::vector<int32_t>{-CTRL_START, -CTRL_START, -CTRL_CAPTURE_BEGIN, 9 + 19}));
    EXPECT_EQ(mixer->Pull(&out, 0), PULL_NOTHING_YET);
    // A pull with nothing to deliver also clears the owner, which still held the mixed buffer from
    // the pull before.
    EXPECT_FALSE(out);
}

TEST_F(MixerTest, TwoInputsAreScaledAndAddedWithSaturation) {
    // Half gain. The first sample is 10000 + 29999, limited to 32767; the second is -50 + -30,
    // since -29.9995 rounds down to -30.
    mixer->Input(0).gain = 32768;
    Feed(0, {20000, -100, 0});
    Feed(3, {30000, -30, -32768});
    EXPECT_EQ(MixOnce(), (std::vector<int16_t>{32767, -80, -32768}));
}

// The scaled samples are 29999, 29999 and -30000, which add up to 29998; the negative side gives
// -30000 - 30000 + 29999 = -30001.
TEST_F(MixerTest, ThreeOrMoreAreSummedWideAndClampedOnce) {
    Feed(0, {30000, -30000});
    Feed(1, {30000, -30000});
    Feed(5, {-30000, 30000});
    // Pairwise saturation would give 2767 and -2768.
    EXPECT_EQ(MixOnce(), (std::vector<int16_t>{29998, -30001}));
}

TEST_F(MixerTest, MutedAndInaudibleInputsAreConsumedUnheard) {
    Feed(0, {100});
    Feed(1, {1000});
    Feed(2, {2000});
    Feed(3, {3000});
    mixer->Input(1).muted = true;
    // Its gain stays at 65535, so audibleGain alone decides that this input is not heard.
    mixer->Input(2).audibleGain = 0;
    EXPECT_EQ(MixOnce(), (std::vector<int16_t>{99 + 2999}));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(queues[size_t(i)]->GetCount(), 0) << i;
}

TEST_F(MixerTest, TheFirstInputIsTheOutputEvenAtGainZero) {
    mixer->Input(0).gain = 0;
    SOUND_BUFFER_OWNER first = kit.Make<int16_t>(kit.S16(1), {5000, -5000});
    const SOUND_BUFFER* sent = first.get();
    queues[0]->Push(std::move(first));
    Feed(4, {1000, 1000});
    SOUND_BUFFER_OWNER out;
    ASSERT_EQ(mixer->Pull(&out, 0), PULL_DELIVERED);
    // The mix is written into the first input's own buffer, so that buffer must come out even
    // though its samples count for nothing at gain 0.
    EXPECT_EQ(out.get(), sent);
    EXPECT_EQ(Values<int16_t>(*out), (std::vector<int16_t>{999, 999}));
}

TEST_F(MixerTest, MasterMuteSilencesAllAndStillConsumes) {
    Feed(1, {4000, -4000});
    Feed(2, {1000, 1000});
    Feed(6, {1000, 1000});
    mixer->SetAllMuted(true);
    // Muting still delivers a buffer of the usual length filled with zeros, so the output keeps
    // its timing.
    EXPECT_EQ(MixOnce(), (std::vector<int16_t>{0, 0}));
    for (const auto& queue : queues) EXPECT_EQ(queue->GetCount(), 0);
}

TEST(VolumeCurve, BuiltFromTheTwoLists) {
    struct CASE {
        const char16_t* original;
        const char16_t* effective;
        bool empty;
        bool identity;
    };
    // Commas, spaces and tabs all separate numbers. The refused pairs differ in length, start at
    // 10, end at 200, go beyond 255, repeat an original value, contain a word or have no entries.
    const CASE cases[] = {
        {u"0,128,255", u"0,64,255", false, false},
        {u"0 \t128, 255", u"0,\t64  255", false, false},
        {u"0,128,255", u"0,128,255", false, true},
        {u"0,128,255", u"0,64", true, true},
        {u"10,128,255", u"10,64,255", true, true},
        {u"0,128,200", u"0,64,200", true, true},
        {u"0,256,255", u"0,64,255", true, true},
        {u"0,128,128,255", u"0,64,70,255", true, true},
        {u"0,loud,255", u"0,64,255", true, true},
        {u"", u"", true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(WSTRING::ConstructCopy(c.original).ToNarrow().GetText());
        VOLUME_CURVE curve;
        curve.Build(WSTRING::ConstructCopy(c.original), WSTRING::ConstructCopy(c.effective));
        EXPECT_EQ(curve.IsEmpty(), c.empty);
        EXPECT_EQ(curve.IsIdentity(), c.identity);
        // A refused pair leaves nothing half built: 64 maps to itself, where the first pair would
        // give 32.
        if (c.empty) {
            EXPECT_EQ(curve.Map(64), 64);
        }
    }
}

TEST(VolumeCurve, MapsBetweenItsPoints) {
    VOLUME_CURVE curve;
    curve.Build(WSTRING::ConstructCopy(u"0,128,255"), WSTRING::ConstructCopy(u"0,64,255"));
    // Each value is interpolated between its neighbours and cut to a whole number: 64 gives 64 *
    // 64 / 128 = 32, and 192 gives 160.25, cut to 160.
    const int32_t cases[][2] = {{0, 0}, {64, 32}, {128, 64}, {192, 160}, {255, 255}};
    for (const auto& c : cases) EXPECT_EQ(curve.Map(c[0]), c[1]) << c[0];
}

TEST(VolumeCurve, TheMixerBuildsItInModeThree) {
    const struct {
        const char* mode;
        bool empty;
    } cases[] = {{"3", false}, {"0", true}};
    for (const auto& c : cases) {
        SOUND_SETTINGS settings;
        // The settings are filled in before the mixer exists, because the curve is checked right
        // after construction, without Setup. Both cases give the same valid lists, so only the
        // mode decides.
        settings.Set("logarithmic_volume", c.mode);
        settings.Set("original_volumes", "0,128,255");
        settings.Set("effective_volumes", "0,64,255");
        SOUND_KIT kit;
        SOUND_MIXER mixer(kit.S16(1));
        EXPECT_EQ(mixer.GetVolumeCurve().IsEmpty(), c.empty) << c.mode;
    }
}

}  // namespace
}  // namespace sound_test
