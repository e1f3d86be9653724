/*
 * Plays Ogg files through the whole decoding chain and checks the sound that comes out. Play
 * builds the chain over a stream in memory, wakes the source until it finishes and returns
 * samples, format, duration and number of completions. Decoded sines are recognised by counting
 * sign changes, as a 440 Hz tone has 880 a second. Other tests alter the file's bytes first, to
 * see that damage, odd rates and foreign data still end in exactly one completion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sound/ogg_decoder.h"
#include "tests/support/log_capture.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// sine_mono.ogg: 8 s of 440 Hz at 22050 Hz mono; sine_stereo.ogg: the same
// at 44100 Hz stereo; sine_short.ogg: 0.2 s mono; encoded with oggenc.
std::string Fixture(const char* name) { return ReadFileBytes(std::string(MERGEBOX_SOUND_FIXTURES) + "/" + name); }

// Sign changes of one channel.
int32_t ZeroCrossings(const std::vector<int16_t>& samples, size_t channels) {
    int32_t crossings = 0;
    // Starts at the second frame and compares each sample with the one a frame earlier, so
    // interleaved channels do not mix. Zero counts as positive.
    for (size_t i = channels; i < samples.size(); i += channels) {
        if ((samples[i - channels] < 0) != (samples[i] < 0)) ++crossings;
    }
    return crossings;
}

// The checksum of an Ogg page: CRC-32 with the polynomial 0x04C11DB7,
// most significant bit first, starting from 0.
uint32_t OggPageChecksum(const std::string& page) {
    uint32_t crc = 0;
    for (const char byte : page) {
        // The cast to uint8_t keeps a negative char from spreading its sign over the upper bits.
        crc ^= uint32_t(uint8_t(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The file with another rate in its identification header (the first
// page's packet: type, "vorbis", version, channels, rate) and that page's
// checksum made again.
std::string WithRate(std::string file, uint32_t rate) {
    // An Ogg page header has 27 fixed bytes, the last of them the number of segments; one length
    // byte per segment follows, and their sum is the size of the body. With one segment of 30
    // bytes the packet starts at 28 and the page ends at 58.
    const size_t segments = uint8_t(file[26]);
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += uint8_t(file[27 + i]);
    const size_t packet = 27 + segments;
    // The rate follows 1 + 6 + 4 + 1 = 12 bytes of packet, lowest byte first: 44100 is stored as
    // 44 AC 00 00 in hexadecimal.
    for (size_t i = 0; i < 4; ++i) file[packet + 12 + i] = char(rate >> (8 * i));
    // The checksum is defined over the page with its own field set to zero, so the old value must
    // be cleared before the sum is made.
    for (size_t i = 22; i < 26; ++i) file[i] = 0;
    const uint32_t checksum = OggPageChecksum(file.substr(0, packet + body));
    for (size_t i = 0; i < 4; ++i) file[22 + i] = char(checksum >> (8 * i));
    return file;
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
        // The position record and the request are attached before Start, since opening can already
        // read the headers and, for a short file, everything.
        source->SetPositionRecord(&position);
        source->SetRequest(&request);
        source->Start();
        PLAYED played;
        // Taken between Start and the first Wake, so it shows how much of the stream opening alone
        // has used.
        played.positionAfterOpen = stream.GetPosition();
        // The limit turns a source that never finishes into a failed check instead of a hanging
        // test.
        for (int i = 0; i < 100000 && !source->IsFinished(); ++i) source->Wake();
        played.samples = out.AllSamples<int16_t>();
        // Control buffers are skipped. Samples and format must be read before received is cleared
        // below, and callers use the format pointer after Play returns, so it must not belong to a
        // buffer or the chain.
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
        // For the mono file this is 8 * 22050 = 176400 samples, for the stereo file 4 * 44100 * 2
        // = 352800.
        EXPECT_EQ(played.samples.size(), size_t(c.seconds) * size_t(c.rate) * c.channels) << "the encoded length";
        // 8 seconds give 7040 sign changes, give or take 16.
        EXPECT_NEAR(ZeroCrossings(played.samples, c.channels), c.seconds * 880, 2 * c.seconds);
        if (c.channels == 2) {
            // Dropping the first sample puts the right channel at index 0, where ZeroCrossings
            // looks.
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
    // One block of 256 bytes cannot hold the headers, so opening has to read past it; the sample
    // count then shows that no audio was lost by that.
    EXPECT_GT(played.positionAfterOpen, 256) << "the headers came straight from the stream";
    EXPECT_EQ(played.samples.size(), 8u * 22050u);
}

TEST_F(OggTest, AFileTremorTakesWholeWhileOpeningStillPlays) {
    const std::string file = Fixture("sine_short.ogg");
    const PLAYED played = Play(file, 1024);
    EXPECT_EQ(played.positionAfterOpen, int64_t(file.size()));
    // 0.2 s at 22050 Hz is 4410 samples. The stream is at its end before the first Wake, yet the
    // audio, the duration and the completion must still arrive.
    EXPECT_EQ(played.samples.size(), 4410u);
    EXPECT_EQ(played.duration, 200);
    EXPECT_EQ(played.completions, 1u);
}

TEST_F(OggTest, ADamagedPageIsSkippedAndDecodingGoesOn) {
    std::string file = Fixture("sine_stereo.ogg");
    const size_t middle = file.size() / 2;
    // Exclusive-or with a value other than zero changes each of the 64 bytes, so the checksum of
    // the page no longer fits its content.
    for (size_t i = middle; i < middle + 64; ++i) file[i] = char(file[i] ^ 0x5A);
    const PLAYED played = Play(file, 1024);
    const size_t full = 4u * 2u * 44100u;
    EXPECT_LT(played.samples.size(), full) << "the damaged page is lost";
    EXPECT_GT(played.samples.size(), full / 2) << "audio on both sides of the damage";
    // Guards the iterator arithmetic below. 8820 samples are 4410 stereo frames, or 0.1 s, in
    // which 440 Hz changes sign 88 times.
    ASSERT_GT(played.samples.size(), 8820u);
    const std::vector<int16_t> tail(played.samples.end() - 8820, played.samples.end());
    EXPECT_NEAR(ZeroCrossings(tail, 2), 88, 4) << "the sine goes on to the end";
    EXPECT_EQ(played.completions, 1u);
}

// The stream's rate sizes every buffer: one that no sound file declares
// is refused with a log line before a buffer is made for it.
TEST_F(OggTest, ARateOutsideWhatSoundFilesDeclareIsRefused) {
    struct CASE {
        uint32_t rate;
        bool plays;
    };
    const CASE cases[] = {{44100, true}, {0x3B0000, false}, {999, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.rate);
        // Made before Play to catch the line logged while opening, and anew for each case so that
        // counts do not add up.
        test_support::LOG_CAPTURE log("sound");
        const PLAYED played = Play(WithRate(Fixture("sine_short.ogg"), c.rate), 1024);
        EXPECT_EQ(played.completions, 1u);
        EXPECT_EQ(log.Count("sound", 1, "Ogg header refused: 1 channels at " + std::to_string(c.rate) + " Hz"),
                  c.plays ? 0 : 1)
            << log.Dump();
        if (!c.plays) {
            EXPECT_TRUE(played.samples.empty());
            continue;
        }
        ASSERT_NE(played.format, nullptr) << "the header stays readable";
        EXPECT_EQ(played.format->Rate(), int32_t(c.rate));
        // Only the declared rate was changed, so the number of decoded samples stays that of the
        // untouched file.
        EXPECT_EQ(played.samples.size(), 4410u);
    }
}

TEST_F(OggTest, ANonOggFileGivesNoAudioAndEnds) {
    // No Ogg page begins anywhere in these bytes; the source must run out of data and still
    // complete once.
    const PLAYED played = Play(std::string(5000, 'x'), 1024);
    EXPECT_TRUE(played.samples.empty());
    EXPECT_EQ(played.completions, 1u);
}

}  // namespace
}  // namespace sound_test
