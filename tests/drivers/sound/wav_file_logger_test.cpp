/*
 * Places the WAV logger between a node that feeds buffers and one that captures them, and checks
 * both results: the samples that travel on and the bytes left in the file. Audio goes through by
 * pull or by push, and the two ways must give the same outcome. The file opens with a blank
 * header, grows as buffers pass and gets its real header when the logger stops, so the header
 * fields are read only after Stop.
 */
#include "drivers/sound/wav_file_logger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/stream_codes.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/filesys/app_root_test_support.h"

namespace wav_file_logger_test {

using sound_test::CAPTURE_NODE;
using sound_test::SOUND_KIT;
using S16 = std::vector<int16_t>;

// Reads a little-endian field of up to 4 bytes. The cast to uint8_t matters where char is signed:
// 176400 is stored as 10 B1 02 00, and B1 would otherwise be sign-extended and set all the higher
// bits.
uint32_t Field(const std::string& bytes, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

// Hands out the buffers it was given, one per pull.
class FEED_NODE : public SOUND_NODE {
public:
    FEED_NODE() : SOUND_NODE("feed") {}
    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t) override {
        // An empty feed is not an error: the puller is told to come back later.
        if (buffers.empty()) return PULL_NOTHING_YET;
        *out = std::move(buffers.front());
        buffers.erase(buffers.begin());
        return PULL_DELIVERED;
    }
    std::vector<SOUND_BUFFER_OWNER> buffers;
};

class WavFileLoggerTest : public testing::Test {
protected:
    void SetUp() override {
        logger_.Setup();
        feed_.Setup();
        SOUND_NODE::Connect(feed_, 0, logger_, 0);
        sound_test::Capture(logger_, capture_);
    }
    // Tests that need a file call this first; without it the root refuses to create one and Open
    // fails.
    void MountWritable() {
        folder_.App()->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false, false), 1);
    }
    std::string Read(const char* name) {
        std::unique_ptr<FILE_STREAM> stream(
            folder_.App()->Open(CSTRING::ConstructLiteral(name), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        std::vector<uint8_t> bytes;
        // A failed open or read gives a text that cannot be confused with an empty file, which
        // reads as an empty string.
        if (!stream || !ReadStreamRest(*stream, bytes)) return "(missing)";
        return std::string(bytes.begin(), bytes.end());
    }
    // Passes the samples through the logger, pulled or pushed.
    void Pass(bool pulled, const SOUND_FORMAT* format, const S16& samples) {
        if (!pulled) {
            logger_.Push(kit_.Make(format, samples));
            return;
        }
        feed_.buffers.push_back(kit_.Make(format, samples));
        SOUND_BUFFER_OWNER out;
        ASSERT_EQ(logger_.Pull(&out, 0), PULL_DELIVERED);
        capture_.Push(std::move(out));
    }

    filesys_test::APP_ROOT folder_;
    SOUND_KIT kit_;
    WAV_FILE_LOGGER logger_{nullptr};
    FEED_NODE feed_;
    CAPTURE_NODE capture_;
};

TEST_F(WavFileLoggerTest, RecordsWhatPassesWithTheHeaderOfItsFormat) {
    MountWritable();
    folder_.Write("state/other", "");  // a top folder stands for a volume: it must exist
    const SOUND_FORMAT* stereo = kit_.Format(44100, 2, SAMPLE_S16);
    // The second round opens the same path again. Finding just 44 zero bytes there shows that the
    // 56 bytes of the first round were discarded and that a stopped logger can be reopened.
    for (bool pulled : {true, false}) {
        SCOPED_TRACE(pulled ? "pulled" : "pushed");
        capture_.received.clear();
        ASSERT_TRUE(logger_.Open(WSTRING::ConstructLiteral(u"state/logs/ovu_sound.wav"))) << "its folder is made";
        EXPECT_EQ(Read("state/logs/ovu_sound.wav"), std::string(44, '\0')) << "the place-holder";
        Pass(pulled, stereo, {1, -1, 2, -2});
        Pass(pulled, stereo, {3, -3});
        // Six 16-bit samples are 12 bytes, and they can be read while the logger still has the
        // file open.
        EXPECT_EQ(Read("state/logs/ovu_sound.wav").size(), 44u + 12u) << "flushed as it passes";
        EXPECT_EQ(capture_.AllSamples<int16_t>(), (S16{1, -1, 2, -2, 3, -3})) << "everything reaches the speaker";
        logger_.Stop();
        EXPECT_FALSE(logger_.IsOpen());

        const std::string file = Read("state/logs/ovu_sound.wav");
        ASSERT_EQ(file.size(), 56u);
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48. The fields below follow
        // from the format: 2 channels of 2 bytes make 4 bytes per frame, and 44100 * 4 = 176400
        // bytes per second.
        EXPECT_EQ(Field(file, 4, 4), 48u);
        EXPECT_EQ(Field(file, 22, 2), 2u);
        EXPECT_EQ(Field(file, 24, 4), 44100u);
        EXPECT_EQ(Field(file, 28, 4), 176400u);
        EXPECT_EQ(Field(file, 32, 2), 4u);
        EXPECT_EQ(Field(file, 34, 2), 16u);
        EXPECT_EQ(Field(file, 40, 4), 12u);
        // The samples 1 and -1, low byte first. The length is given because the literal contains a
        // zero byte that would otherwise end the string.
        EXPECT_EQ(file.substr(44, 4), std::string("\1\0\xff\xff", 4));
    }
}

// With neither a buffer nor an expected format there is nothing to fill the header from, so the
// place-holder stays.
TEST_F(WavFileLoggerTest, StoppedWithoutBuffersLeavesAZeroHeader) {
    MountWritable();
    ASSERT_TRUE(logger_.Open(WSTRING::ConstructLiteral(u"%app%/ovu_sound.wav")));
    logger_.Stop();
    EXPECT_EQ(Read("ovu_sound.wav"), std::string(44, '\0'));
}

// Told the format ahead (the sound system gives the device format), an
// empty log is still a whole WAV file.
TEST_F(WavFileLoggerTest, StoppedWithoutBuffersButAnExpectedFormatLeavesAnEmptyWavFile) {
    MountWritable();
    logger_.SetExpectedFormat(kit_.Format(22050, 1, SAMPLE_S16));
    ASSERT_TRUE(logger_.Open(WSTRING::ConstructLiteral(u"%app%/ovu_sound.wav")));
    logger_.Stop();
    const std::string file = Read("ovu_sound.wav");
    ASSERT_EQ(file.size(), 44u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    // 44 - 8 = 36, the size of a file that is all header; the data size is accordingly 0.
    EXPECT_EQ(Field(file, 4, 4), 36u);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Field(file, 22, 2), 1u);
    EXPECT_EQ(Field(file, 24, 4), 22050u);
    EXPECT_EQ(Field(file, 34, 2), 16u);
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(Field(file, 40, 4), 0u);
}

TEST_F(WavFileLoggerTest, WithoutAFileBuffersPassThrough) {
    // The "app" root cannot write: the file cannot be made.
    EXPECT_FALSE(logger_.Open(WSTRING::ConstructLiteral(u"ovu_sound.wav")));
    EXPECT_FALSE(logger_.IsOpen());
    const SOUND_FORMAT* mono = kit_.S16(1);
    Pass(true, mono, {1, 2});
    Pass(false, mono, {3});
    EXPECT_EQ(capture_.AllSamples<int16_t>(), (S16{1, 2, 3}));
    // The format is picked up from the passing buffers even when nothing is recorded.
    EXPECT_EQ(logger_.GetFormat(), mono);
    // Stop has to be harmless without an open file, and it must not create one.
    logger_.Stop();
    EXPECT_EQ(Read("ovu_sound.wav"), "(missing)");
}

}  // namespace wav_file_logger_test
