/*
 * Runs recorded Speex prompts through a complete playback chain and checks the audio that arrives
 * at its far end. Play builds the chain over a byte stream, wakes the source until it finishes and
 * copies the results out, so most tests only alter some bytes of the intact prompt and compare
 * outcomes. One test feeds a decoder by hand instead, to see what it holds back between two
 * blocks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sound/file_sound_source.h"
#include "drivers/sound/speex_decoder.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// prompt_v1.spx: 6-byte header, narrow-band 8000 Hz frames of 38 bytes;
// prompt_v0.spx: the same frames behind a 5-byte header.
std::string Fixture(const char* name) { return ReadFileBytes(std::string(MERGEBOX_SOUND_FIXTURES) + "/" + name); }

class SpeexTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit.pool.SetDeviceFormat(2, 2, 22050, 400);
        v1 = Fixture("prompt_v1.spx");
        // 6 + 75 * 38 = 2856 bytes, and 75 frames of 160 samples are 12000 samples, 1.5 s at 8000
        // Hz. The tests patch bytes at fixed offsets, so a fixture of another shape has to stop
        // them here.
        ASSERT_EQ(v1.size(), 6u + 75u * 38u) << "1.5 s of 160-sample frames";
        ASSERT_EQ(v1[1], 38) << "the generator's frames";
    }

    struct PLAYED {
        std::vector<int16_t> samples;
        std::vector<int32_t> frames;  // of each data buffer
        const SOUND_FORMAT* format = nullptr;
        bool readToTheEnd = false;
        size_t completions = 0;
    };
    PLAYED Play(const std::string& file) {
        BYTES_STREAM stream(file);
        SOUND_NODE_CHAIN chain;
        BuildSpeexChain(kit.Parts(), &stream, chain);
        CAPTURE_NODE out;
        out.Setup();
        SOUND_NODE::Connect(*chain.GetTail(), 0, out, 0);
        RECORDING_REQUEST request;
        auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
        source->SetRequest(&request);
        source->Start();
        // The source moves on only when woken, and the count of 10000 turns a source that never
        // finishes into a failed check instead of a hang.
        for (int i = 0; i < 10000 && !source->IsFinished(); ++i) source->Wake();
        PLAYED played;
        played.samples = out.AllSamples<int16_t>();
        for (const auto& buffer : out.received) {
            if (buffer->IsControl()) continue;
            played.frames.push_back(buffer->frames);
            // Only the pointer is kept and the tests read it after the chain is gone, so the
            // format must outlive the buffers that carried it.
            played.format = buffer->format;
        }
        played.readToTheEnd = stream.GetPosition() == int64_t(file.size());
        out.received.clear();
        played.completions = request.tags.size();
        return played;
    }

    SOUND_KIT kit;
    std::string v1;
};

TEST_F(SpeexTest, NarrowBandPromptGivesOneBufferPerFrame) {
    const PLAYED played = Play(v1);
    const size_t frames = (v1.size() - 6) / 38;
    ASSERT_EQ(played.frames.size(), frames);
    for (int32_t n : played.frames) EXPECT_EQ(n, 160);
    ASSERT_NE(played.format, nullptr);
    EXPECT_EQ(played.format->SampleType(), SAMPLE_S16);
    EXPECT_EQ(played.format->Rate(), 8000);
    EXPECT_EQ(played.format->Channels(), 1);
    EXPECT_EQ(played.completions, 1u);
    int32_t loud = 0;
    for (int16_t s : played.samples) loud += (s > 3000 || s < -3000) ? 1 : 0;
    EXPECT_GT(loud, int32_t(played.samples.size() / 4)) << "the sine came through";
}

TEST_F(SpeexTest, VersionZeroHasItsFirstFrameAtByteFive) {
    const std::string v0 = Fixture("prompt_v0.spx");
    ASSERT_EQ(v0.size() + 1, v1.size());
    EXPECT_EQ(Play(v0).samples, Play(v1).samples);
}

TEST_F(SpeexTest, AFrameSplitBetweenBlocksWaitsForTheNextBlock) {
    SPEEX_STREAM_DECODER decoder(kit.Parts());
    const auto* bytes = reinterpret_cast<const uint8_t*>(v1.data());
    // The block includes the header: 640 - 6 = 634 bytes, which is 16 frames of 38 (608) and 26
    // bytes left over.
    decoder.Feed(bytes, 640);
    int32_t decoded = 0;
    while (decoder.NextDecoded()) ++decoded;
    EXPECT_EQ(decoded, 16);
    EXPECT_EQ(decoder.GetHeldBytes(), 26);
    decoder.Feed(bytes + 640, 12);
    EXPECT_TRUE(decoder.NextDecoded() != nullptr) << "26 + 12 bytes make the 17th frame";
    EXPECT_EQ(decoder.GetHeldBytes(), 0);
    EXPECT_FALSE(decoder.Failed());
}

TEST_F(SpeexTest, BadHeadersGiveNoAudioWhileTheFileIsReadToItsEnd) {
    std::string mode3 = v1;
    mode3[4] = 3;
    std::string noFrameSize = v1;
    noFrameSize[1] = 0;
    std::string noRate = v1;
    noRate[2] = noRate[3] = 0;
    std::string rate999 = v1;  // below what a sound file may declare
    // The rate is stored high byte first: 999 is 0x03E7, so the bytes become 0x03 and 0xE7.
    rate999[2] = char(999 >> 8);
    rate999[3] = char(999 & 0xFF);
    // The last two cases are a file one byte short of its header and an empty one.
    const std::string cases[] = {mode3, noFrameSize, noRate, rate999, v1.substr(0, 5), ""};
    for (const std::string& file : cases) {
        SCOPED_TRACE(file.size());
        const PLAYED played = Play(file);
        EXPECT_TRUE(played.frames.empty());
        EXPECT_TRUE(played.readToTheEnd);
        EXPECT_EQ(played.completions, 1u);
    }
}

TEST_F(SpeexTest, AFrameThatDoesNotDecodeEndsDecodingForTheRestOfTheFile) {
    // Frame 40 lies in the third block of 640 bytes.
    std::string damaged = v1;
    const size_t at = 6 + 40 * 38;
    for (size_t i = 0; i < 38; ++i) damaged[at + i] = char(0xFF);
    const PLAYED played = Play(damaged);
    // Two blocks are 1280 bytes; less the header, 1274 = 33 * 38 + 20. Frames 33 to 39 are intact
    // but share the third block with the damaged frame, and they are not delivered either.
    EXPECT_EQ(played.frames.size(), 33u) << "the two blocks before the damaged one";
    EXPECT_TRUE(played.readToTheEnd);
    EXPECT_EQ(played.completions, 1u);
}

}  // namespace
}  // namespace sound_test
