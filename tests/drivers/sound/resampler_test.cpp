/*
 * Tests the sample rate conversion and the filter that goes before it when the rate drops. The
 * table tests pin the step, which is the input rate over the output rate in units of 1/65536, and
 * the choice of filter. The node tests push buffers through a resampler into a capturing node,
 * while others call the engine directly. Output begins at the last sample of the previous buffer,
 * so results depend on what was pushed before. The filter is compared with a separate model in
 * wide integers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/sound/biquad_filter.h"
#include "drivers/sound/resampler.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

std::vector<int16_t> Ramp(int32_t count, int32_t start, int32_t step) {
    std::vector<int16_t> values;
    for (int32_t i = 0; i < count; ++i) values.push_back(static_cast<int16_t>(start + i * step));
    return values;
}

class ResamplerTest : public ::testing::Test {
protected:
    SOUND_KIT kit;
    CAPTURE_NODE out;
};

TEST(ResamplerTables, StepsAndFilterSetsOfTableRates) {
    struct CASE {
        int32_t in, out;
        uint64_t step;
        int32_t set;  // -1: no filter
    };
    // Steps are rounded to the nearest unit: 48000 to 44100 is 71331.70 and gives 71332, 8000 to
    // 11025 is 47554.47 and gives 47554. Only a falling rate with both ends in the table has a
    // filter, so 22050 to 12000 has none.
    const CASE cases[] = {
        {8000, 11025, 47554, -1}, {44100, 22050, 131072, 5}, {11025, 22050, 32768, -1},
        {96000, 8000, 786432, 15}, {48000, 44100, 71332, 1}, {22050, 22050, 65536, -1},
        {12000, 22050, 35666, -1}, {22050, 12000, 120422, -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        EXPECT_EQ(resampler_tables::Step(c.in, c.out), c.step);
        const BIQUAD_COEFFICIENTS* set = resampler_tables::AntiAliasSet(c.in, c.out);
        if (c.set < 0) {
            EXPECT_EQ(set, nullptr);
        } else {
            // Compares addresses, not contents: the lookup must return the shared table entry
            // itself.
            EXPECT_EQ(set, &resampler_tables::AntiAliasSetAt(c.set));
        }
    }
    // An input rate of 0 gives step 0, which would never move through the input.
    EXPECT_EQ(resampler_tables::Step(0, 22050), 0u);
}

TEST_F(ResamplerTest, EqualRatePassesThroughWithoutSetUp) {
    FAST_RESAMPLER node(kit.Parts(), 22050);
    Capture(node, out);
    SOUND_BUFFER_OWNER buffer = kit.Make<int16_t>(kit.S16(1), Ramp(100, 0, 7));
    const SOUND_BUFFER* sent = buffer.get();
    node.Push(std::move(buffer));
    ASSERT_EQ(out.received.size(), 1u);
    // The very same buffer arrives, so nothing was copied, and the engine was never set up.
    EXPECT_EQ(out.received[0].get(), sent);
    EXPECT_EQ(node.Engine().GetSetUpCount(), 0);
}

TEST_F(ResamplerTest, DoublingInterpolatesFromThePreviousBuffersLastSample) {
    FAST_RESAMPLER node(kit.Parts(), 22050);
    Capture(node, out);
    const SOUND_FORMAT* format = kit.Format(11025, 1, SAMPLE_S16);
    // Odd and negative to pin the rounding: (-1001 - 20000) >> 1 is -10501, while division by 2
    // would give -10500.
    const int16_t p = -1001;
    node.Push(kit.Make<int16_t>(format, {5, 9, p}));
    const std::vector<int16_t> x = Ramp(100, -20000, 401);
    node.Push(kit.Make<int16_t>(format, x));
    EXPECT_EQ(node.Engine().GetStep(), 32768u);
    ASSERT_EQ(out.received.size(), 2u);
    const SOUND_BUFFER& second = *out.received[1];
    EXPECT_EQ(second.format, kit.S16(1));
    ASSERT_EQ(second.frames, 200);
    // A step of 32768 is half a sample. The output starts on the previous buffer's last sample,
    // and the last sample of x is held back for the next buffer, which makes 2 + 99 * 2 = 200
    // frames.
    std::vector<int16_t> expected{p, static_cast<int16_t>((p + x[0]) >> 1)};
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        expected.push_back(x[i]);
        expected.push_back(static_cast<int16_t>((x[i] + x[i + 1]) >> 1));
    }
    EXPECT_EQ(Values<int16_t>(second), expected);
}

TEST_F(ResamplerTest, HalvingFiltersThenTakesEverySecondSample) {
    FAST_RESAMPLER node(kit.Parts(), 22050);
    Capture(node, out);
    const SOUND_FORMAT* format = kit.Format(44100, 1, SAMPLE_S16);
    node.Push(kit.Make<int16_t>(format, {0, 0, 0, 0}));  // sets up; its filtered last sample is 0
    std::vector<int16_t> x;
    // Scatters the values between -10000 and 9999, so a wrong index or a skipped filter shows up
    // in the result.
    for (int32_t i = 0; i < 100; ++i) x.push_back(static_cast<int16_t>((i * 7919) % 20000 - 10000));
    node.Push(kit.Make<int16_t>(format, x));
    EXPECT_EQ(node.Engine().GetStep(), 131072u);
    EXPECT_TRUE(node.Engine().IsFilterOn());

    BIQUAD_FILTER model(resampler_tables::AntiAliasSetAt(5));
    // The model must see the same four zeros first, because the filter carries its state from one
    // buffer to the next.
    std::vector<int16_t> filtered{0, 0, 0, 0};
    model.Process(filtered.data(), 1, 4);
    filtered = x;
    model.Process(filtered.data(), 1, static_cast<int32_t>(filtered.size()));
    std::vector<int16_t> expected{0};
    // Position 0 is the previous buffer's last sample and position k is filtered[k - 1]. Steps of
    // two from 0 to 98 therefore take the odd indices up to 97, giving 50 frames with the leading
    // 0.
    for (size_t i = 1; i <= 97; i += 2) expected.push_back(filtered[i]);

    ASSERT_EQ(out.received.size(), 2u);
    EXPECT_EQ(out.received[1]->frames, 50);
    EXPECT_EQ(Values<int16_t>(*out.received[1]), expected);
}

TEST_F(ResamplerTest, StereoChannelsAreInterpolatedApart) {
    SOUND_RESAMPLER engine(kit.Parts(), 22050);
    SOUND_BUFFER_OWNER in = kit.Make<int16_t>(kit.Format(11025, 2, SAMPLE_S16), {100, -100, 300, -300});
    SOUND_BUFFER_OWNER resampled = engine.Resample(*in);
    ASSERT_TRUE(resampled);
    EXPECT_EQ(resampled->format, kit.S16(2));
    // A new engine starts from silence: the left channel runs 0, (0 + 100) / 2 = 50, 100, (100 +
    // 300) / 2 = 200, and the right one mirrors it. The frame 300, -300 is held for the next
    // buffer.
    EXPECT_EQ(Values<int16_t>(*resampled), (std::vector<int16_t>{0, 0, 50, -50, 100, -100, 200, -200}));
    EXPECT_EQ(Values<int16_t>(*in), (std::vector<int16_t>{100, -100, 300, -300}));  // not filtered going up
}

TEST_F(ResamplerTest, ARateOutsideTheTableIsResampledByTheFormula) {
    FAST_RESAMPLER node(kit.Parts(), 22050);
    Capture(node, out);
    node.Push(kit.Make<int16_t>(kit.Format(12000, 1, SAMPLE_S16), Ramp(1200, 0, 10)));
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0]->format, kit.S16(1));
    // This is 2205 frames; the tolerance of 2 allows for the rounded step and the sample held
    // back.
    const int32_t expected = 1200 * 22050 / 12000;
    EXPECT_NEAR(out.received[0]->frames, expected, 2);

    // Going down from a rate without table entry runs unfiltered.
    SOUND_RESAMPLER down(kit.Parts(), 11025);
    SOUND_BUFFER_OWNER in = kit.Make<int16_t>(kit.Format(12000, 1, SAMPLE_S16), Ramp(120, 0, 10));
    ASSERT_TRUE(down.Resample(*in));
    EXPECT_FALSE(down.IsFilterOn());
    // The input still holds its ramp, so no filter has run over it in place.
    EXPECT_EQ(Values<int16_t>(*in), Ramp(120, 0, 10));
}

TEST_F(ResamplerTest, InputThatCannotBeResampledPassesUnchanged) {
    FAST_RESAMPLER node(kit.Parts(), 22050);
    Capture(node, out);
    // One format has 8-bit samples, the other a rate of 0; both must come through as the same
    // buffer.
    const SOUND_FORMAT* formats[] = {kit.Format(11025, 1, SAMPLE_U8), kit.Format(0, 1, SAMPLE_S16)};
    for (const SOUND_FORMAT* format : formats) {
        SOUND_BUFFER_OWNER buffer = kit.Make<uint8_t>(format, {1, 2, 3, 4});
        const SOUND_BUFFER* sent = buffer.get();
        node.Push(std::move(buffer));
        ASSERT_FALSE(out.received.empty());
        EXPECT_EQ(out.received.back().get(), sent);
    }
}

TEST_F(ResamplerTest, AnEmptyBufferGivesAnEmptyOne) {
    SOUND_RESAMPLER engine(kit.Parts(), 22050);
    SOUND_BUFFER_OWNER in = kit.Make<int16_t>(kit.Format(44100, 1, SAMPLE_S16), {});
    SOUND_BUFFER_OWNER resampled = engine.Resample(*in);
    // Even with no frames the result is a real buffer, so callers can tell it from a failure.
    ASSERT_TRUE(resampled);
    EXPECT_EQ(resampled->frames, 0);
}

// A model of the filter's integer arithmetic written apart from it: exact
// sum, reduced modulo 2^32, floor-divided by 2^14, reduced modulo 2^16.
int16_t WrapModel(int64_t b0x, int64_t rest) {
    // The remainder keeps the sign of its dividend in C++, so negative sums are lifted into range
    // before being folded back to signed 32 bits.
    int64_t sum = (b0x + rest) % 4294967296LL;
    if (sum < 0) sum += 4294967296LL;
    if (sum >= 2147483648LL) sum -= 4294967296LL;
    // Rounds towards minus infinity as an arithmetic shift does: -1 gives -(16384 / 16384) = -1,
    // where plain division would give 0.
    int64_t shifted = sum >= 0 ? sum / 16384 : -((-sum + 16383) / 16384);
    shifted %= 65536;
    if (shifted < 0) shifted += 65536;
    // Wraps instead of saturating: 32768 becomes -32768.
    return static_cast<int16_t>(shifted >= 32768 ? shifted - 65536 : shifted);
}

TEST(BiquadFilter, MatchesAThirtyTwoBitWrapAroundModel) {
    const BIQUAD_COEFFICIENTS highPass50{16158, -32316, 16158, -32313, 15935};
    std::vector<int16_t> samples;
    // A full-scale square wave that flips every 220 samples. Each flip moves the high pass output
    // by about 65535 * 16158 / 16384, or 64600, which is nearly the whole 16-bit range.
    for (int32_t i = 0; i < 4000; ++i) samples.push_back((i / 220) % 2 == 0 ? 32767 : -32768);
    std::vector<int16_t> expected;
    int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool wrapped = false;
    for (int16_t x : samples) {
        const int64_t rest = highPass50.b1 * x1 + highPass50.b2 * x2 - highPass50.a1 * y1 - highPass50.a2 * y2;
        const int64_t exact = int64_t(highPass50.b0) * x + rest;
        // Notes whether a sum left 32 bits or a result left 16. Without such a step the test would
        // not touch the wrap-around at all.
        if (exact > INT32_MAX || exact < INT32_MIN || exact / 16384 > 32767 || exact / 16384 < -32768) wrapped = true;
        const int16_t y = WrapModel(int64_t(highPass50.b0) * x, rest);
        expected.push_back(y);
        // The older value is saved before the newer one replaces it, and y1 takes the wrapped
        // output, because that is what the filter feeds back.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    EXPECT_TRUE(wrapped);  // the input drives the filter past its 16-bit range
    BIQUAD_FILTER filter(highPass50);
    filter.Process(samples.data(), 1, static_cast<int32_t>(samples.size()));
    EXPECT_EQ(samples, expected);
}

TEST(BiquadFilter, StrideTakesOneChannelAndLowPassSettles) {
    std::vector<int16_t> frames;
    for (int32_t i = 0; i < 400; ++i) {
        frames.push_back(1000);
        frames.push_back(-5);
    }
    BIQUAD_FILTER filter(resampler_tables::AntiAliasSetAt(5));
    filter.Process(frames.data(), 2, 400);
    // Index 798 is the left sample of the last of 400 frames, by then within 6 of the constant
    // 1000.
    EXPECT_EQ(frames[798], 994);
    // With a stride of 2 the right channel must be neither filtered nor mixed into the left.
    for (size_t i = 1; i < frames.size(); i += 2) EXPECT_EQ(frames[i], -5);
}

}  // namespace
}  // namespace sound_test
