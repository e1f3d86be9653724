/*
 * Drives WAV_FILE_WRITER over an in-memory stream and compares the bytes it leaves behind. The
 * writer lives in an inner scope, and the stream is read back through Contents after that scope
 * has ended, with Field decoding the header's numbers. The last test checks who deletes the
 * stream.
 */
#include "drivers/sound/wav_file_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filesys/memory_block_stream.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace wav_file_writer_test {

using sound_test::SOUND_KIT;

// The whole contents of a stream.
std::string Contents(MEMORY_BLOCK_STREAM& stream) {
    std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
    // The writer leaves the position wherever it last worked, so a read without this seek could
    // miss the start of the file.
    EXPECT_TRUE(stream.Seek(0, SEEK_FROM_START));
    EXPECT_EQ(stream.Read(&bytes[0], static_cast<uint32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Decodes a little-endian number: bytes 22 56 (hex) give 0x22 | 0x56 << 8 = 0x5622 = 22050. The
// cast to uint8_t keeps bytes from 0x80 up from being sign-extended. The width may be at most 4,
// and offset + width must lie within the string.
uint32_t Field(const std::string& bytes, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

// Counts its own destruction in an int of the test, which has to outlive the stream.
class COUNTED_STREAM : public MEMORY_BLOCK_STREAM {
public:
    explicit COUNTED_STREAM(int* deleted) : MEMORY_BLOCK_STREAM(256), deleted_(deleted) {}
    ~COUNTED_STREAM() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(WavFileWriterTest, AWriterWithoutBuffersLeavesAZeroHeader) {
    MEMORY_BLOCK_STREAM stream(256);
    { WAV_FILE_WRITER writer(stream, false); }
    // The 44 bytes are 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for the data chunk's id
    // and size. They stay zero because no buffer brought a format.
    EXPECT_EQ(Contents(stream), std::string(44, '\0'));
}

TEST(WavFileWriterTest, TheHeaderDescribesTheFirstFormat) {
    struct CASE {
        int32_t rate;
        uint16_t channels;
        int32_t bytes;
        uint32_t byteRate, blockAlign;
    };
    // Bytes per second are rate × channels × 2, so 44100 × 2 × 2 = 176400, and a frame is channels
    // × 2 bytes.
    const CASE cases[] = {{22050, 1, 2048, 44100, 2}, {44100, 2, 1000, 176400, 4}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.rate);
        SOUND_KIT kit;
        MEMORY_BLOCK_STREAM stream(256);
        std::vector<uint8_t> samples(static_cast<size_t>(c.bytes));
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
        {
            WAV_FILE_WRITER writer(stream, false);
            SOUND_BUFFER_OWNER buffer = kit.Make(kit.Format(c.rate, c.channels, SAMPLE_S16), samples);
            EXPECT_TRUE(writer.Write(*buffer));
            // A control buffer is answered with false and adds no bytes, as the size check below
            // confirms.
            EXPECT_FALSE(writer.Write(*kit.Control(CTRL_END)));
            EXPECT_EQ(writer.GetFormat(), buffer->format);
        }
        const std::string file = Contents(stream);
        // Stops the test on a short file, since the substr and Field calls below would run past
        // its end.
        ASSERT_EQ(file.size(), 44u + c.bytes);
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 2048 bytes of samples give 2084.
        EXPECT_EQ(Field(file, 4, 4), 36u + c.bytes);
        EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Field(file, 16, 4), 16u);
        EXPECT_EQ(Field(file, 20, 2), 1u);
        EXPECT_EQ(Field(file, 22, 2), c.channels);
        EXPECT_EQ(Field(file, 24, 4), uint32_t(c.rate));
        EXPECT_EQ(Field(file, 28, 4), c.byteRate);
        EXPECT_EQ(Field(file, 32, 2), c.blockAlign);
        EXPECT_EQ(Field(file, 34, 2), 16u);
        EXPECT_EQ(file.substr(36, 4), "data");
        EXPECT_EQ(Field(file, 40, 4), uint32_t(c.bytes));
        EXPECT_EQ(file.substr(44), std::string(samples.begin(), samples.end()));
    }
}

TEST(WavFileWriterTest, LaterFormatsAndTheNoHeaderFlag) {
    SOUND_KIT kit;
    SOUND_BUFFER_OWNER mono = kit.Make(kit.S16(1), std::vector<int16_t>{1, 2});
    SOUND_BUFFER_OWNER stereo = kit.Make(kit.Format(44100, 2, SAMPLE_S16), std::vector<int16_t>{3, 4});
    {
        MEMORY_BLOCK_STREAM stream(256);
        {
            WAV_FILE_WRITER writer(stream, true);
            EXPECT_TRUE(writer.Write(*mono));
            EXPECT_TRUE(writer.Write(*stereo));
        }
        // The length 8 is needed because the literal contains zero bytes and would otherwise end
        // after the first one.
        EXPECT_EQ(Contents(stream), std::string("\1\0\2\0\3\0\4\0", 8));
    }
    {
        MEMORY_BLOCK_STREAM stream(256);
        {
            WAV_FILE_WRITER writer(stream, false);
            EXPECT_TRUE(writer.Write(*mono));
            EXPECT_TRUE(writer.Write(*stereo));
        }
        const std::string file = Contents(stream);
        // The header keeps the mono format of the first buffer, while the data size counts both
        // buffers, 4 + 4 bytes.
        EXPECT_EQ(Field(file, 22, 2), 1u);
        EXPECT_EQ(Field(file, 24, 4), 22050u);
        EXPECT_EQ(Field(file, 40, 4), 8u);
    }
}

TEST(WavFileWriterTest, AnOwnedStreamGoesWithTheWriter) {
    int deleted = 0;
    MEMORY_BLOCK_STREAM* borrowed = nullptr;
    {
        COUNTED_STREAM kept(&deleted);
        { WAV_FILE_WRITER writer(kept, false); }
        EXPECT_EQ(deleted, 0);
        borrowed = &kept;
        EXPECT_EQ(borrowed->GetSize(), 44);
    }
    // This deletion comes from the end of kept's own scope. The writer took it by reference and
    // left it alone.
    EXPECT_EQ(deleted, 1);
    {
        WAV_FILE_WRITER writer(std::make_unique<COUNTED_STREAM>(&deleted), false);
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);
}

}  // namespace wav_file_writer_test
