/*
 * Assembles WAV files in memory and checks how the reader parses, plays, skips and seeks in them.
 * Riff wraps the chunks that Fmt and Chunk build, so sizes follow from the bodies. For playback,
 * BuildWavChain makes a node chain whose tail is connected to a CAPTURE_NODE; the source at its
 * head is started and then woken until it is finished, and the captured bytes are compared with
 * the data chunk. Other tests call ReadWavHeader and SkipBytes directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/sound/wav_reader.h"
#include "tests/support/log_capture.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// Emits the low byte first and drops whatever does not fit: Le(16, 4) gives 10 00 00 00 in hex.
// More than 4 bytes would shift a 32-bit value too far.
std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// The size counts the body without the 8 bytes of id and size. No pad byte follows an odd body;
// the one odd body used here, 19 bytes, is the last chunk of its file.
std::string Chunk(const std::string& id, const std::string& body) { return id + Le(uint32_t(body.size()), 4) + body; }

// Derives the frame size and byte rate from the other fields: 2 channels of 16 bits give 4 bytes,
// and at 44100 Hz 176400 bytes per second. Nothing is range-checked, so 60929 channels give
// 121858, which is cut to 56322 in its 16-bit field. The extra bytes lengthen the chunk beyond its
// usual 16.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& extra = "") {
    const uint32_t align = channels * bits / 8;
    return Chunk("fmt ", Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) +
                             Le(bits, 2) + extra);
}

// The size includes the 4 bytes of "WAVE" but not the 8 before them.
std::string Riff(const std::string& chunks) { return "RIFF" + Le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks; }

std::string Pattern(size_t length) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
    return bytes;
}

class WavTest : public ::testing::Test {
protected:
    void SetUp() override { kit.pool.SetDeviceFormat(2, 2, 22050, 400); }

    // Plays the file through its chain to the end.
    struct PLAYED {
        std::string bytes;
        const SOUND_FORMAT* format = nullptr;
        size_t completions = 0;
        bool anyData = false;
    };
    PLAYED Play(const std::string& file, int32_t blockSize = 16) {
        BYTES_STREAM stream(file);
        SOUND_NODE_CHAIN chain;
        BuildWavChain(kit.Parts(), &stream, blockSize, chain);
        CAPTURE_NODE out;
        out.Setup();
        SOUND_NODE::Connect(*chain.GetTail(), 0, out, 0);
        RECORDING_REQUEST request;
        auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
        source->SetRequest(&request);
        source->Start();
        // The limit turns a source that never finishes into a failed check instead of a hanging
        // test.
        for (int i = 0; i < 10000 && !source->IsFinished(); ++i) source->Wake();
        PLAYED played;
        for (const auto& buffer : out.received) {
            // Control buffers travel the same path as audio; counting them would make a refused
            // file look as if it had played.
            if (buffer->IsControl()) continue;
            played.anyData = true;
            played.format = buffer->format;
            // The bytes are copied because the buffers are dropped below, before the result is
            // returned.
            played.bytes.append(reinterpret_cast<const char*>(buffer->data), size_t(buffer->size));
        }
        out.received.clear();
        played.completions = request.tags.size();
        return played;
    }

    SOUND_KIT kit;
};

TEST_F(WavTest, PlaysTheDataChunkOfEveryPlayableLayout) {
    const std::string data = Pattern(100);
    struct CASE {
        const char* name;
        std::string file;
        int32_t type;  // 0: no format, nothing plays
        uint16_t channels;
        std::string expected;
    };
    // The expected bytes are those of the data chunk alone, so LIST and junk must leave no trace
    // in the audio. The truncated file ends after 30 bytes, 10 bytes into the fmt body.
    const CASE cases[] = {
        {"LIST between fmt and data",
         Riff(Fmt(1, 2, 44100, 16) + Chunk("LIST", Pattern(10)) + Chunk("data", data)), SAMPLE_S16, 2, data},
        {"18-byte fmt", Riff(Fmt(1, 1, 22050, 16, "xx") + Chunk("data", data)), SAMPLE_S16, 1, data},
        {"data then another chunk", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", data) + Chunk("junk", Pattern(20))),
         SAMPLE_S16, 1, data},
        {"8 bits", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", data)), SAMPLE_U8, 1, data},
        {"data before fmt", Riff(Chunk("data", data) + Fmt(1, 1, 22050, 16)), 0, 0, ""},
        {"format tag 3", Riff(Fmt(3, 1, 22050, 16) + Chunk("data", data)), 0, 0, ""},
        {"24 bits", Riff(Fmt(1, 1, 22050, 24) + Chunk("data", data)), 0, 0, ""},
        {"no channels", Riff(Fmt(1, 0, 22050, 16) + Chunk("data", data)), 0, 0, ""},
        {"rate 0", Riff(Fmt(1, 1, 0, 16) + Chunk("data", data)), 0, 0, ""},
        {"fmt shorter than its fields", Riff(Chunk("fmt ", Pattern(8)) + Chunk("data", data)), 0, 0, ""},
        {"not RIFF", "RIFX" + Riff(Fmt(1, 1, 22050, 16) + Chunk("data", data)).substr(4), 0, 0, ""},
        {"truncated header", Riff(Fmt(1, 1, 22050, 16)).substr(0, 30), 0, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const PLAYED played = Play(c.file);
        // A file that cannot be played still completes its request, exactly once, so whoever waits
        // for it is not left hanging.
        EXPECT_EQ(played.completions, 1u);
        if (c.type == 0) {
            EXPECT_FALSE(played.anyData);
            continue;
        }
        ASSERT_NE(played.format, nullptr);
        EXPECT_EQ(played.format->SampleType(), c.type);
        EXPECT_EQ(played.format->Channels(), c.channels);
        EXPECT_EQ(played.bytes, c.expected);
    }
}

TEST_F(WavTest, HeaderReaderAnswersAsTheFileDeserves) {
    const std::string data = Pattern(40);
    struct CASE {
        const char* name;
        std::string file;
        int32_t result;
        bool format;
        int64_t offset;
    };
    // The data offset is 12 + 24 + 8 = 44, and a LIST chunk with a 10-byte body moves it by 18 to
    // 62. A result of -1 comes with no format and offset 0. The 24-bit file is a case between: its
    // header is read with result 0 and a valid offset, but there is no format for it, so callers
    // have to check both. The accepted limits are 8 channels and 1000 to 192000 Hz; the neighbours
    // 9, 999 and 192001 are refused.
    const CASE cases[] = {
        {"plain", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", data)), 0, true, 44},
        {"LIST between", Riff(Fmt(1, 2, 44100, 16) + Chunk("LIST", Pattern(10)) + Chunk("data", data)), 0, true, 62},
        {"data before fmt", Riff(Chunk("data", data) + Fmt(1, 1, 22050, 16)), -1, false, 0},
        {"24 bits", Riff(Fmt(1, 1, 22050, 24) + Chunk("data", data)), 0, false, 44},
        {"format tag 3", Riff(Fmt(3, 1, 22050, 16) + Chunk("data", data)), -1, false, 0},
        {"fmt shorter than 16 bytes", Riff(Chunk("fmt ", Pattern(14)) + Chunk("data", data)), -1, false, 0},
        {"8 channels at 192 kHz", Riff(Fmt(1, 8, 192000, 16) + Chunk("data", data)), 0, true, 44},
        {"mono at 1 kHz", Riff(Fmt(1, 1, 1000, 8) + Chunk("data", data)), 0, true, 44},
        {"9 channels", Riff(Fmt(1, 9, 22050, 16) + Chunk("data", data)), -1, false, 0},
        {"60929 channels at 0x3B0000 Hz", Riff(Fmt(1, 60929, 0x3B0000, 16) + Chunk("data", data)), -1, false, 0},
        {"999 Hz", Riff(Fmt(1, 1, 999, 16) + Chunk("data", data)), -1, false, 0},
        {"192001 Hz", Riff(Fmt(1, 2, 192001, 16) + Chunk("data", data)), -1, false, 0},
        {"no channels", Riff(Fmt(1, 0, 22050, 16) + Chunk("data", data)), -1, false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BYTES_STREAM stream(c.file);
        WAV_INFO info;
        EXPECT_EQ(ReadWavHeader(info, stream, kit.registry), c.result);
        EXPECT_EQ(info.format != nullptr, c.format);
        EXPECT_EQ(info.dataOffset, c.offset);
    }
}

// Channels and a rate that no sound file declares would size every
// buffer of the file: the header is refused with a log line, the request
// ends without audio.
TEST_F(WavTest, ARefusedHeaderIsLoggedAndPlaysNothing) {
    test_support::LOG_CAPTURE log("sound");
    const PLAYED played = Play(Riff(Fmt(1, 60929, 0x3B0000, 16) + Chunk("data", Pattern(19))));
    EXPECT_FALSE(played.anyData);
    EXPECT_EQ(played.completions, 1u);
    EXPECT_EQ(log.Count("sound", 1, "WAV header refused: 60929 channels at 3866624 Hz"), 1) << log.Dump();
}

TEST_F(WavTest, SkippingOnAStreamThatCannotSeekReadsInPieces) {
    BYTES_STREAM stream(Pattern(50000), false);
    EXPECT_TRUE(SkipBytes(stream, 40000));
    // Without seeking, the skip is done by reading: 40000 = 32768 + 7232.
    EXPECT_EQ(stream.reads, (std::vector<uint32_t>{32768, 7232}));
    EXPECT_EQ(stream.GetPosition(), 40000);
    // Only 10000 bytes are left at this point.
    EXPECT_FALSE(SkipBytes(stream, 20000)) << "a short read fails";
}

TEST_F(WavTest, NonSeekableFileWithAChunkBeforeTheDataPlaysFromItsFirstSample) {
    const std::string data = Pattern(300);
    // The LIST body is larger than one 32768-byte read, so the skip takes several reads, and a
    // miscount would shift the first sample.
    const std::string file = Riff(Fmt(1, 1, 22050, 16) + Chunk("LIST", Pattern(40000)) + Chunk("data", data));
    BYTES_STREAM stream(file, false);
    SOUND_NODE_CHAIN chain;
    BuildWavChain(kit.Parts(), &stream, 16, chain);
    CAPTURE_NODE out;
    out.Setup();
    SOUND_NODE::Connect(*chain.GetTail(), 0, out, 0);
    auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
    source->Start();
    for (int i = 0; i < 1000 && !source->IsFinished(); ++i) source->Wake();
    // The 16-bit samples are fetched as raw bytes so that they compare directly with the pattern.
    const std::vector<uint8_t> played = out.AllSamples<uint8_t>();
    EXPECT_EQ(std::string(played.begin(), played.end()), data);
}

// Keeps the stream and the chain as members, so that a test can go on working with the source
// after Open. The chain gets a bare pointer to the stream, which is therefore declared first and
// destroyed after it.
class WavSeekTest : public WavTest {
protected:
    // 8000 Hz stereo 16 bits, 44 header bytes.
    void Open(size_t dataBytes) {
        stream_ = std::make_unique<BYTES_STREAM>(Riff(Fmt(1, 2, 8000, 16) + Chunk("data", Pattern(dataBytes))));
        BuildWavChain(kit.Parts(), stream_.get(), 16, chain_);
        source_ = static_cast<WAV_FILE_SOURCE*>(chain_.GetHead());
        // Set before Start, because opening the file is what writes the duration into the record.
        source_->SetPositionRecord(&position_);
        source_->Start();
    }

    std::unique_ptr<BYTES_STREAM> stream_;
    SOUND_NODE_CHAIN chain_;
    WAV_FILE_SOURCE* source_ = nullptr;
    SOUND_POSITION position_;
};

TEST_F(WavSeekTest, OpeningPutsTheDurationIntoThePositionRecord) {
    Open(32000);
    // 8000 frames of 4 bytes make 32000 bytes per second, hence 1000 ms. The stream stands at 44:
    // the header has been read, but no samples yet.
    EXPECT_EQ(source_->GetDuration(), 1000);
    EXPECT_EQ(position_.duration, 1000);
    EXPECT_EQ(stream_->GetPosition(), 44);
}

TEST_F(WavSeekTest, SeeksByTimeAndByPercentage) {
    Open(4002);  // 125 ms
    struct CASE {
        int32_t position;
        int32_t kind;
        int64_t target;
    };
    // Kind 1 is in milliseconds, kind 2 in percent. The 4002 bytes are not a multiple of the
    // 4-byte frame, so the last reachable frame boundary is 4000. The cases share one source, so
    // each seek starts where the previous one ended, and some go backwards.
    const CASE cases[] = {
        {5000, 1, 44 + 4002 - 2},   // beyond the end: the duration, on a whole frame
        {63, 1, 44 + 2016},         // 63/125 × 4002 = 2017.0, back to the frame at 2016
        {0, 1, 44},
        {50, 2, 44 + 50 * 40},      // 50 × (4002 ÷ 100)
        {250, 2, 44 + 100 * 40},    // more than 100 %: all of it
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " kind " << c.kind);
        source_->Seek(c.position, c.kind);
        EXPECT_EQ(stream_->GetPosition(), c.target);
    }
}

}  // namespace
}  // namespace sound_test
