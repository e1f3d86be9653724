#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sound/ogg_decoder.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// sine_mono.ogg: 8 s of 440 Hz at 22050 Hz mono; sine_stereo.ogg: the same
// at 44100 Hz stereo; sine_short.ogg: 0.2 s mono; encoded with oggenc.
std::string Fixture(const char* name) { return ReadFileBytes(std::string(MERGEBOX_SOUND_FIXTURES) + "/" + name); }

// Sign changes of one channel.
int32_t ZeroCrossings(const std::vector<int16_t>& samples, size_t channels) {
    int32_t crossings = 0;
    for (size_t i = channels; i < samples.size(); i += channels) {
        if ((samples[i - channels] < 0) != (samples[i] < 0)) ++crossings;
    }
    return crossings;
}

class OggTest : public ::testing::Test {
protected:
    void SetUp() override { kit.pool.SetDeviceFormat(2, 2, 44100, 4096); }

    struct PLAYED {
        std::vector<int16_t> samples;
        const SOUND_FORMAT* format = nullptr;
        int32_t duration = -1;
        int64_t positionAfterOpen = 0;
        size_t completions = 0;
    };
    PLAYED Play(const std::string& file, int32_t blockSize) {
        BYTES_STREAM stream(file);
        SOUND_NODE_CHAIN chain;
        BuildOggChain(kit.Parts(), &stream, blockSize, chain);
        CAPTURE_NODE out;
        out.Setup();
        SOUND_NODE::Connect(*chain.GetTail(), 0, out, 0);
        RECORDING_REQUEST request;
        SOUND_POSITION position;
        auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
        source->SetPositionRecord(&position);
        source->SetRequest(&request);
        source->Start();
        PLAYED played;
        played.positionAfterOpen = stream.GetPosition();
        for (int i = 0; i < 100000 && !source->IsFinished(); ++i) source->Wake();
        played.samples = out.AllSamples<int16_t>();
        for (const auto& buffer : out.received) {
            if (!buffer->IsControl()) played.format = buffer->format;
        }
        played.duration = position.duration;
        out.received.clear();
        played.completions = request.tags.size();
        return played;
    }

    SOUND_KIT kit;
};

TEST_F(OggTest, SinesDecodeAtTheirRateAndChannelsWithTheirLength) {
    struct CASE {
        const char* file;
        int32_t rate;
        uint16_t channels;
        int32_t seconds;
    };
    const CASE cases[] = {{"sine_mono.ogg", 22050, 1, 8}, {"sine_stereo.ogg", 44100, 2, 4}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = Fixture(c.file);
        ASSERT_GT(file.size(), 4096u);
        const PLAYED played = Play(file, 1024);
        ASSERT_NE(played.format, nullptr);
        EXPECT_EQ(played.format->SampleType(), SAMPLE_S16);
        EXPECT_EQ(played.format->Rate(), c.rate);
        EXPECT_EQ(played.format->Channels(), c.channels);
        EXPECT_LT(played.positionAfterOpen, int64_t(file.size())) << "the audio comes in blocks";
        EXPECT_EQ(played.samples.size(), size_t(c.seconds) * size_t(c.rate) * c.channels) << "the encoded length";
        EXPECT_NEAR(ZeroCrossings(played.samples, c.channels), c.seconds * 880, 2 * c.seconds);
        if (c.channels == 2) {
            const std::vector<int16_t> right(played.samples.begin() + 1, played.samples.end());
            EXPECT_NEAR(ZeroCrossings(right, 2), c.seconds * 880, 2 * c.seconds);
        }
        EXPECT_EQ(played.duration, c.seconds * 1000);
        EXPECT_EQ(played.completions, 1u);
    }
}

TEST_F(OggTest, HeadersLongerThanOneBlockAreReadWhenTheSourceOpens) {
    const std::string file = Fixture("sine_mono.ogg");
    const PLAYED played = Play(file, 256);
    EXPECT_GT(played.positionAfterOpen, 256) << "the headers came straight from the stream";
    EXPECT_EQ(played.samples.size(), 8u * 22050u);
}

TEST_F(OggTest, AFileTremorTakesWholeWhileOpeningStillPlays) {
    const std::string file = Fixture("sine_short.ogg");
    const PLAYED played = Play(file, 1024);
    EXPECT_EQ(played.positionAfterOpen, int64_t(file.size()));
    EXPECT_EQ(played.samples.size(), 4410u);
    EXPECT_EQ(played.duration, 200);
    EXPECT_EQ(played.completions, 1u);
}

TEST_F(OggTest, ADamagedPageIsSkippedAndDecodingGoesOn) {
    std::string file = Fixture("sine_stereo.ogg");
    const size_t middle = file.size() / 2;
    for (size_t i = middle; i < middle + 64; ++i) file[i] = char(file[i] ^ 0x5A);
    const PLAYED played = Play(file, 1024);
    const size_t full = 4u * 2u * 44100u;
    EXPECT_LT(played.samples.size(), full) << "the damaged page is lost";
    EXPECT_GT(played.samples.size(), full / 2) << "audio on both sides of the damage";
    ASSERT_GT(played.samples.size(), 8820u);
    const std::vector<int16_t> tail(played.samples.end() - 8820, played.samples.end());
    EXPECT_NEAR(ZeroCrossings(tail, 2), 88, 4) << "the sine goes on to the end";
    EXPECT_EQ(played.completions, 1u);
}

TEST_F(OggTest, ANonOggFileGivesNoAudioAndEnds) {
    const PLAYED played = Play(std::string(5000, 'x'), 1024);
    EXPECT_TRUE(played.samples.empty());
    EXPECT_EQ(played.completions, 1u);
}

}  // namespace
}  // namespace sound_test
