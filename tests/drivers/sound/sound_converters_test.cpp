/*
 * Pushes small buffers through the channel converter, the sample converter and the reslicer, and
 * checks what reaches a capturing node behind them. Each node is joined to its sink with Capture
 * before the first Push, and the sink keeps the buffers it receives for later inspection. The
 * converters answer one buffer with one buffer, while the reslicer holds frames back between
 * pushes until a slice is full or an end message arrives.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drivers/sound/reslicer.h"
#include "drivers/sound/sound_converters.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

class ConverterTest : public ::testing::Test {
protected:
    SOUND_KIT kit;
    CAPTURE_NODE out;
};

TEST_F(ConverterTest, StereoMixesDownToHalfOfEachChannel) {
    CHANNEL_CONVERTER converter(kit.Parts(), CHANNEL_CONVERTER::TO_MONO);
    Capture(converter, out);
    // Each pair is one frame. 30000 and 30000 give 30000, though their plain sum would not fit in
    // 16 bits; 32767 and -32768 give -1. The pair -3 and 0 gives -2, not -1, so halving rounds
    // down rather than toward zero.
    converter.Push(kit.Make<int16_t>(kit.S16(2), {30000, 30000, 32767, -32768, 100, -100, -3, 0}));
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0]->format, kit.S16(1));
    EXPECT_EQ(Values<int16_t>(*out.received[0]), (std::vector<int16_t>{30000, -1, 0, -2}));
}

TEST_F(ConverterTest, MonoSpreadsToEqualChannels) {
    CHANNEL_CONVERTER converter(kit.Parts(), CHANNEL_CONVERTER::TO_STEREO);
    Capture(converter, out);
    std::vector<int16_t> mono;
    // A ramp from -15000 to 14700 with no value twice, so a sample written to the wrong frame
    // shows up.
    for (int i = 0; i < 100; ++i) mono.push_back(static_cast<int16_t>(i * 300 - 15000));
    converter.Push(kit.Make<int16_t>(kit.S16(1), mono));
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(out.received[0]->frames, 100);
    EXPECT_EQ(out.received[0]->format, kit.S16(2));
    const std::vector<int16_t> stereo = Values<int16_t>(*out.received[0]);
    for (size_t i = 0; i < mono.size(); ++i) {
        EXPECT_EQ(stereo[2 * i], mono[i]);
        EXPECT_EQ(stereo[2 * i + 1], mono[i]);
    }
}

TEST_F(ConverterTest, UnsignedBytesWidenToSixteenBits) {
    SAMPLE_CONVERTER converter(kit.Parts(), SAMPLE_CONVERTER::TO_S16);
    Capture(converter, out);
    // 128 is the middle of the unsigned range and becomes 0. The others follow (value - 128) *
    // 256: 0 gives -32768, 255 gives 32512 and 129 gives 256.
    std::vector<uint8_t> bytes(100, 128);
    bytes[0] = 0;
    bytes[1] = 255;
    bytes[99] = 129;
    converter.Push(kit.Make<uint8_t>(kit.Format(22050, 2, SAMPLE_U8), bytes));
    ASSERT_EQ(out.received.size(), 1u);
    const SOUND_BUFFER& wide = *out.received[0];
    EXPECT_EQ(wide.format, kit.S16(2));
    // 100 bytes in two channels are 50 frames. Widening keeps the frame count and doubles the
    // bytes to 200.
    EXPECT_EQ(wide.frames, 50);
    EXPECT_EQ(wide.size, 200);
    const std::vector<int16_t> samples = Values<int16_t>(wide);
    EXPECT_EQ(samples[0], -32768);
    EXPECT_EQ(samples[1], 32512);
    EXPECT_EQ(samples[2], 0);
    EXPECT_EQ(samples[99], 256);
}

TEST_F(ConverterTest, ABufferInTheOutputLayoutPassesAsTheSameObject) {
    CHANNEL_CONVERTER toMono(kit.Parts(), CHANNEL_CONVERTER::TO_MONO);
    CHANNEL_CONVERTER toStereo(kit.Parts(), CHANNEL_CONVERTER::TO_STEREO);
    SAMPLE_CONVERTER toS16(kit.Parts(), SAMPLE_CONVERTER::TO_S16);
    struct CASE {
        SOUND_NODE* node;
        const SOUND_FORMAT* format;
    };
    const CASE cases[] = {{&toMono, kit.S16(1)}, {&toStereo, kit.S16(2)}, {&toS16, kit.S16(2)}};
    for (const CASE& c : cases) {
        CAPTURE_NODE sink;
        Capture(*c.node, sink);
        SOUND_BUFFER_OWNER buffer = kit.Make<int16_t>(c.format, {1, 2, 3, 4});
        // Taken before the move, which leaves the owner empty; the address is compared with what
        // arrives.
        const SOUND_BUFFER* sent = buffer.get();
        c.node->Push(std::move(buffer));
        ASSERT_EQ(sink.received.size(), 1u);
        EXPECT_EQ(sink.received[0].get(), sent);
    }
}

class ReslicerTest : public ::testing::Test {
protected:
    // Counted in frames, not bytes: a mono 16-bit slice takes 4096 bytes and a stereo one 8192.
    static constexpr int32_t SLICE = 2048;

    void SetUp() override { Capture(reslicer, out); }
    // The values climb from first and start over after 1000 frames, so a sample tells its position
    // in the buffer it came from.
    SOUND_BUFFER_OWNER Frames(int32_t count, int16_t first) {
        std::vector<int16_t> samples;
        for (int32_t i = 0; i < count; ++i) samples.push_back(static_cast<int16_t>(first + i % 1000));
        return kit.Make<int16_t>(kit.S16(1), samples);
    }
    // 3000 frames make one slice of 2048 and leave 952 held. The slice takes 48 frames of the
    // third buffer, so the held part begins at that buffer's index 48.
    void PushThreeThousand() {
        reslicer.Push(Frames(1000, 1));
        reslicer.Push(Frames(1000, 1));
        reslicer.Push(Frames(1000, 1));
    }

    SOUND_KIT kit;
    RECORDING_REQUEST request;  // outlives the end messages the sink keeps
    RESLICER reslicer{kit.Parts(), SLICE};
    CAPTURE_NODE out;
};

TEST_F(ReslicerTest, EndPadsTheLastSliceWithSilence) {
    // Both kinds run through the same reslicer, so the second round also relies on the first
    // having left nothing held.
    for (int32_t kind : {CTRL_END, CTRL_STOPPED}) {
        SCOPED_TRACE(kind);
        out.received.clear();
        PushThreeThousand();
        // Trace lists an audio buffer as its frame count and a control message as its negated
        // kind, so both fit in one ordered list.
        EXPECT_EQ(out.Trace(), (std::vector<int32_t>{SLICE}));
        EXPECT_EQ(reslicer.GetHeldBytes(), 952 * 2);
        reslicer.Push(kit.Control(kind, &request));
        // The padded slice has to come before the end message, or the sound's last frames would
        // arrive after its end.
        ASSERT_EQ(out.Trace(), (std::vector<int32_t>{SLICE, SLICE, -kind}));
        const std::vector<int16_t> second = Values<int16_t>(*out.received[1]);
        EXPECT_EQ(second[0], 1 + 48) << "the held frames come first";
        EXPECT_EQ(second[951], 1 + 999);
        // 2048 - 952 = 1096 frames of zeros fill the slice.
        EXPECT_EQ(std::vector<int16_t>(second.begin() + 952, second.end()), std::vector<int16_t>(1096, 0));
        EXPECT_EQ(reslicer.GetHeldBytes(), 0);
    }
}

TEST_F(ReslicerTest, JoinedEndKeepsTheSliceForTheNextSound) {
    PushThreeThousand();
    reslicer.Push(kit.Control(CTRL_END_JOINED, &request));
    reslicer.Push(kit.Control(CTRL_START, &request));
    EXPECT_EQ(out.Trace(), (std::vector<int32_t>{SLICE, -CTRL_END_JOINED, -CTRL_START}))
        << "control messages pass ahead of the held audio";
    // 952 held frames and 1096 new ones make exactly 2048, so the slice leaves at once and nothing
    // stays behind.
    reslicer.Push(Frames(1096, 5000));
    ASSERT_EQ(out.Trace(), (std::vector<int32_t>{SLICE, -CTRL_END_JOINED, -CTRL_START, SLICE}));
    const std::vector<int16_t> joined = Values<int16_t>(*out.received[3]);
    EXPECT_EQ(joined[951], 1 + 999);
    EXPECT_EQ(joined[952], 5000) << "the next sound's first frame";
    EXPECT_EQ(joined[2047], 5000 + 1095 % 1000);
    EXPECT_EQ(reslicer.GetHeldBytes(), 0);
}

TEST_F(ReslicerTest, ANewFormatDropsThePartialSlice) {
    reslicer.Push(Frames(1000, 1));
    reslicer.Push(kit.Make<int16_t>(kit.S16(2), std::vector<int16_t>(2 * 1000, 9)));
    EXPECT_TRUE(out.received.empty());
    // 1000 + 1048 stereo frames fill one slice exactly. Had the 1000 mono frames been kept, the
    // slice would have come too early or carried values other than 9.
    reslicer.Push(kit.Make<int16_t>(kit.S16(2), std::vector<int16_t>(2 * 1048, 9)));
    ASSERT_EQ(out.Trace(), (std::vector<int32_t>{SLICE}));
    EXPECT_EQ(out.received[0]->format->Channels(), 2);
    EXPECT_EQ(Values<int16_t>(*out.received[0]), std::vector<int16_t>(2 * SLICE, 9));
}

TEST_F(ReslicerTest, AWholeSliceWithNothingHeldPassesAsTheSameObject) {
    const SOUND_FORMAT* sliceFormat = kit.Format(22050, 1, SAMPLE_S16, SLICE);
    reslicer.Push(kit.Make<int16_t>(kit.S16(1), std::vector<int16_t>(SLICE, 3)));  // learns the format
    SOUND_BUFFER_OWNER whole = kit.Make<int16_t>(sliceFormat, std::vector<int16_t>(SLICE, 4));
    const SOUND_BUFFER* sent = whole.get();
    reslicer.Push(std::move(whole));
    // The first push was a whole slice too and came out as received[0], which left nothing held
    // for the second.
    ASSERT_EQ(out.received.size(), 2u);
    EXPECT_EQ(out.received[1].get(), sent);
    EXPECT_EQ(reslicer.GetHeldBytes(), 0);
}

}  // namespace
}  // namespace sound_test
