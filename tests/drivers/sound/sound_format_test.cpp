/*
 * Checks the sample arithmetic of sound formats with buffers small enough to work out by hand:
 * mixing, gain, single channels and the accumulator, and then how the registry shares formats.
 * Each test takes formats and buffers from a kit, which is declared first so that it outlives
 * them. Gains are fixed point with 65536 as unity. Samples of a stereo buffer alternate left and
 * right, and a channel of -1 addresses the buffer as a whole.
 */
#include "drivers/sound/sound_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/drivers/sound/sound_test_support.h"

namespace sound_format_test {

using sound_test::SOUND_KIT;
using sound_test::Values;
using S16 = std::vector<int16_t>;

TEST(SoundFormatTest, SixteenBitMixingSaturates) {
    struct CASE {
        int16_t target, source, expected;
    };
    // 30000 + 10000 is 40000, which would wrap around to -25536 in 16 bits and has to stop at
    // 32767. The last row adds the two extremes, which need no clamping.
    const CASE cases[] = {{30000, 10000, 32767}, {-30000, -10000, -32768}, {100, -50, 50}, {-32768, 32767, -1}};
    SOUND_KIT kit;
    const SOUND_FORMAT* mono = kit.S16(1);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.target);
        // The braces make a vector of one sample; parentheses would make one of that many zeros.
        SOUND_BUFFER_OWNER target = kit.Make(mono, S16{c.target});
        SOUND_BUFFER_OWNER source = kit.Make(mono, S16{c.source});
        mono->MixInto(*target, *source, -1, -1);
        EXPECT_EQ(Values<int16_t>(*target), S16{c.expected});
        EXPECT_EQ(Values<int16_t>(*source), S16{c.source});
    }
}

TEST(SoundFormatTest, ScaleRoundsTowardMinusInfinityAndClamps) {
    struct CASE {
        int32_t gain;
        S16 before, after;
    };
    // The result is sample * gain / 65536, rounded down. At half gain -3 gives -1.5 and so -2, and
    // -1 gives -0.5 and so -1, where a division that truncates would give -1 and 0. At double gain
    // 30000 becomes 60000 and is clamped to 32767.
    const CASE cases[] = {
        {32768, {-3, 3, -1, 1, 32767, -32768}, {-2, 1, -1, 0, 16383, -16384}},
        {65536, {-3, 3, 12345}, {-3, 3, 12345}},
        {0, {-3, 3}, {0, 0}},
        // More than unity: clamped instead of wrapping around.
        {131072, {30000, -30000, 100}, {32767, -32768, 200}},
    };
    SOUND_KIT kit;
    const SOUND_FORMAT* mono = kit.S16(1);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.gain);
        SOUND_BUFFER_OWNER buffer = kit.Make(mono, c.before);
        mono->Scale(*buffer, c.gain, -1);
        EXPECT_EQ(Values<int16_t>(*buffer), c.after);
    }
}

TEST(SoundFormatTest, ChannelOperationsFollowEachBuffersStride) {
    SOUND_KIT kit;
    const SOUND_FORMAT* mono = kit.S16(1);
    const SOUND_FORMAT* stereo = kit.S16(2);
    {
        SCOPED_TRACE("scale the right channel");
        SOUND_BUFFER_OWNER buffer = kit.Make(stereo, S16{100, 100, 200, 200});
        // Channel 1 is every second sample, so the halves land at the odd positions and the left
        // samples stay.
        stereo->Scale(*buffer, 32768, 1);
        EXPECT_EQ(Values<int16_t>(*buffer), (S16{100, 50, 200, 100}));
    }
    {
        SCOPED_TRACE("mono into the right channel of stereo");
        SOUND_BUFFER_OWNER target = kit.Make(stereo, S16{1, 2, 3, 4});
        SOUND_BUFFER_OWNER source = kit.Make(mono, S16{10, 20});
        // The target's channel comes before the source's. Each buffer advances by its own frame: 2
        // + 10 and 4 + 20, with the left samples untouched.
        stereo->MixInto(*target, *source, 1, 0);
        EXPECT_EQ(Values<int16_t>(*target), (S16{1, 12, 3, 24}));
    }
    {
        SCOPED_TRACE("the right channel of stereo into mono");
        SOUND_BUFFER_OWNER target = kit.Make(mono, S16{1, 2});
        SOUND_BUFFER_OWNER source = kit.Make(stereo, S16{10, 20, 30, 40});
        // The source steps two samples for each one of the target: 1 + 20 and 2 + 40.
        mono->MixInto(*target, *source, 0, 1);
        EXPECT_EQ(Values<int16_t>(*target), (S16{21, 42}));
    }
    {
        SCOPED_TRACE("a shorter source: only its frames are mixed");
        SOUND_BUFFER_OWNER target = kit.Make(stereo, S16{1, 2, 3, 4, 5, 6});
        SOUND_BUFFER_OWNER source = kit.Make(mono, S16{10});
        stereo->MixInto(*target, *source, 0, 0);
        EXPECT_EQ(Values<int16_t>(*target), (S16{11, 2, 3, 4, 5, 6}));
        // With -1 on both sides the samples are added one by one from the start. The single mono
        // sample therefore reaches only the first left one, 11 + 10, and is not spread over both
        // channels.
        stereo->MixInto(*target, *source, -1, -1);
        EXPECT_EQ(Values<int16_t>(*target), (S16{21, 2, 3, 4, 5, 6}));
    }
    {
        SCOPED_TRACE("a channel the buffer does not have changes nothing");
        SOUND_BUFFER_OWNER target = kit.Make(mono, S16{1, 2});
        SOUND_BUFFER_OWNER source = kit.Make(mono, S16{10, 20});
        mono->MixInto(*target, *source, 1, 0);
        // A gain of 0 would silence the buffer, so the unchanged samples show that the call did
        // nothing.
        mono->Scale(*target, 0, 1);
        EXPECT_EQ(Values<int16_t>(*target), (S16{1, 2}));
    }
}

TEST(SoundFormatTest, EightBitMixingSaturates) {
    struct CASE {
        int32_t type;
        uint8_t target, source, expected;
    };
    // Signed samples add around zero: -100 and -50 make -150, clamped to -128. Unsigned samples
    // are added as plain numbers without regard to a midpoint of 128, so 10 and 20 make 30, and
    // 200 and 100 stop at 255.
    const CASE cases[] = {
        {SAMPLE_S8, 100, 50, 127},
        {SAMPLE_S8, uint8_t(-100), uint8_t(-50), uint8_t(-128)},
        {SAMPLE_S8, uint8_t(-100), 50, uint8_t(-50)},
        {SAMPLE_U8, 200, 100, 255},
        {SAMPLE_U8, 10, 20, 30},
        {7, 250, 10, 255},  // an unknown type works as unsigned bytes
    };
    SOUND_KIT kit;
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << int(c.target) << " + " << int(c.source));
        const SOUND_FORMAT* format = kit.Format(8000, 1, c.type);
        SOUND_BUFFER_OWNER target = kit.Make(format, std::vector<uint8_t>{c.target});
        SOUND_BUFFER_OWNER source = kit.Make(format, std::vector<uint8_t>{c.source});
        format->MixInto(*target, *source, -1, -1);
        EXPECT_EQ(Values<uint8_t>(*target), std::vector<uint8_t>{c.expected});
    }
}

TEST(SoundFormatTest, MixScaled) {
    SOUND_KIT kit;
    {
        SCOPED_TRACE("16 bits: the source stays as it was");
        const SOUND_FORMAT* mono = kit.S16(1);
        SOUND_BUFFER_OWNER target = kit.Make(mono, S16{1000, 32000, -3});
        SOUND_BUFFER_OWNER source = kit.Make(mono, S16{2000, 2000, -3});
        // Half of the source is added: 1000 + 1000, then 32000 + 1000 clamped to 32767, then -3
        // plus -1.5 rounded down to -2, which gives -5.
        mono->MixScaled(*target, *source, 32768);
        EXPECT_EQ(Values<int16_t>(*target), (S16{2000, 32767, -5}));
        EXPECT_EQ(Values<int16_t>(*source), (S16{2000, 2000, -3}));
    }
    {
        SCOPED_TRACE("8 bits: the source is scaled in place first");
        const SOUND_FORMAT* s8 = kit.Format(8000, 1, SAMPLE_S8);
        SOUND_BUFFER_OWNER target = kit.Make(s8, std::vector<int8_t>{10, 120});
        SOUND_BUFFER_OWNER source = kit.Make(s8, std::vector<int8_t>{100, 100});
        // The source drops to 50 and is then added: 10 + 50 is 60, and 120 + 50 is clamped to 127.
        // A caller that still needs the source has to copy it before an 8-bit mix.
        s8->MixScaled(*target, *source, 32768);
        EXPECT_EQ(Values<int8_t>(*source), (std::vector<int8_t>{50, 50}));
        EXPECT_EQ(Values<int8_t>(*target), (std::vector<int8_t>{60, 127}));
    }
}

TEST(SoundFormatTest, TheAccumulatorKeepsItsFirstLength) {
    SOUND_KIT kit;
    const SOUND_FORMAT* mono = kit.S16(1);
    // The 8-bit formats offer no accumulator, so a caller has to be ready for null.
    EXPECT_EQ(kit.Format(8000, 1, SAMPLE_S8)->NewAccumulator(), nullptr);
    EXPECT_EQ(kit.Format(8000, 1, SAMPLE_U8)->NewAccumulator(), nullptr);
    std::unique_ptr<MIX_ACCUMULATOR> accumulator = mono->NewAccumulator();
    ASSERT_NE(accumulator, nullptr);
    EXPECT_EQ(accumulator->Format(), mono);

    accumulator->Reset(4);
    SOUND_BUFFER_OWNER input = kit.Make(mono, S16{1000, 2000, 3000, 30000, 5000, 6000});
    accumulator->AddScaled(*input, 65536);
    accumulator->AddScaled(*input, 32768);
    SOUND_BUFFER_OWNER output = kit.Make(mono, S16{7, 7, 7, 7, 7, 7});
    // Full plus half gain makes 1.5 times the input: 1000 gives 1500, and 30000 gives 45000,
    // clamped to 32767. Store writes the four accumulated samples and leaves the rest of the
    // output at 7.
    accumulator->Store(*output);
    EXPECT_EQ(Values<int16_t>(*output), (S16{1500, 3000, 4500, 32767, 7, 7}));

    // A larger count later still clears and mixes only the first length.
    accumulator->Reset(6);
    EXPECT_EQ(accumulator->Length(), 4);
    SOUND_BUFFER_OWNER negative = kit.Make(mono, S16{-1, -2, -30000, -30000, -5, -6});
    accumulator->AddScaled(*negative, 65536);
    accumulator->AddScaled(*negative, 65536);
    accumulator->Store(*output);
    // Without the clearing in Reset the first sample would still contain the 1500 from before. The
    // third is -60000, clamped to -32768.
    EXPECT_EQ(Values<int16_t>(*output), (S16{-2, -4, -32768, -32768, 7, 7}));
}

TEST(SoundFormatTest, TheRegistryInternsFormats) {
    SOUND_KIT kit;
    // Equal parameters give the same pointer, so formats can be compared by address. The buffer
    // length is part of the key, as the 512 below shows.
    const SOUND_FORMAT* first = kit.Format(22050, 2, SAMPLE_S16, 0);
    EXPECT_EQ(kit.Format(22050, 2, SAMPLE_S16, 0), first);
    EXPECT_NE(kit.Format(22050, 2, SAMPLE_S16, 512), first);
    EXPECT_NE(kit.Format(44100, 2, SAMPLE_S16, 0), first);
    EXPECT_EQ(kit.registry.GetCount(), 3);

    struct CASE {
        int32_t rate;
        uint16_t channels;
        int32_t type;
        bool valid;
        uint16_t bits;
        int32_t frameSize;
    };
    // The frame size is channels times whole bytes per sample, 2 * 16 / 8 = 4 in the first row,
    // and it stays at 1 where channels or bits are 0. The rows without rate and channels are not
    // valid, while an unknown type alone does not make a format invalid.
    const CASE cases[] = {
        {22050, 2, SAMPLE_S16, true, 16, 4},
        {22050, 1, SAMPLE_S16, true, 16, 2},
        {8000, 2, SAMPLE_U8, true, 8, 2},
        {8000, 1, SAMPLE_S8, true, 8, 1},
        {0, 0, 0, false, 0, 1},           // raw file bytes
        {0, 0, SAMPLE_U8, false, 8, 1},   // the block format
        {8000, 2, 9, true, 0, 1},         // an unknown type has no bits, but whole bytes per frame
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.type);
        const SOUND_FORMAT* format = kit.Format(c.rate, c.channels, c.type, 4096);
        EXPECT_EQ(format->IsValid(), c.valid);
        EXPECT_EQ(format->BitsPerSample(), c.bits);
        EXPECT_EQ(format->FrameSize(), c.frameSize);
        EXPECT_EQ(format->FramesPerBuffer(), 4096);
    }
}

}  // namespace sound_format_test
