/*
 * Checks a reader that fetches a stream through a small buffer and takes bytes, 16-bit values and
 * zero-terminated narrow or wide texts from it. The first test produces its input with the
 * matching writer, the others lay out the bytes themselves. Once a read fails, IsOk turns false,
 * and the later reads tried here give 0 or an empty text.
 */
#include <gtest/gtest.h>

#include <string>

#include "filesys/buffered_reader.h"
#include "filesys/memory_block_stream.h"
#include "tests/filesys/filesys_test_support.h"
#include "tests/support/test_support.h"

using filesys_test::BYTES_STREAM;

namespace {

using testing_support::Utf16Le;

std::u16string Std(const WSTRING& text) { return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength())); }

// The bytes a block stream holds.
std::string Contents(MEMORY_BLOCK_STREAM& stream) {
    // Reads from the start and leaves the stream's position at its end.
    std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
    stream.Seek(0, 0);
    stream.Read(&bytes[0], static_cast<uint32_t>(bytes.size()));
    return bytes;
}

TEST(BufferedReaderTest, WideTextsSitAtEvenOffsets) {
    auto* stream = new MEMORY_BLOCK_STREAM(64);
    STREAM_WRITER writer(stream);
    const uint8_t one = 7;
    ASSERT_EQ(stream->Write(&one, 1), 1);
    StreamWriteWString(writer, u"h\u00e9llo");
    StreamWriteWString(writer, u"");
    const uint8_t two = 9;
    stream->Write(&two, 1);
    StreamWriteWString(writer, u"x");
    EXPECT_TRUE(writer.IsOk());
    const std::string written = Contents(*stream);
    // The byte at 0 is followed by one pad byte, so the first text starts at 2 and its terminator
    // at 12. The empty text is just the terminator at 14. The second byte sits at 16, and another
    // pad byte moves the last text to 18.
    EXPECT_EQ(written, std::string("\x07\0", 2) + Utf16Le(u"h\u00e9llo") + std::string(2, '\0') +
                           std::string(2, '\0') + "\x09" + std::string(1, '\0') + Utf16Le(u"x") +
                           std::string(2, '\0'));

    // A buffer of 5 bytes is shorter than the first text, so texts and padding cross refills.
    BUFFERED_READER reader(new BYTES_STREAM(written), 5);
    uint8_t byte = 0;
    ASSERT_TRUE(reader.Read(&byte, 1));
    EXPECT_EQ(byte, 7);
    WSTRING text;
    reader.ReadWString(&text);
    EXPECT_EQ(Std(text), u"h\u00e9llo");
    reader.ReadWString(&text);
    EXPECT_EQ(Std(text), u"");
    ASSERT_TRUE(reader.Read(&byte, 1));
    EXPECT_EQ(byte, 9);
    reader.ReadWString(&text);
    EXPECT_EQ(Std(text), u"x");
    EXPECT_TRUE(reader.IsOk());
}

TEST(BufferedReaderTest, TextsKeepAtMostTheirLimitAndReadingGoesOnBehindThem) {
    const std::string exact(1023, 'a');
    const std::string longer(1030, 'b');
    const std::u16string wide(1025, u'w');
    std::string bytes = exact + std::string(1, '\0') + longer + std::string(1, '\0') + "\x34\x12";
    // The parts so far take 1024 + 1031 + 2 = 2057 bytes, so one pad byte brings the wide text to
    // an even offset.
    if (bytes.size() % 2) bytes += '\0';
    bytes += Utf16Le(wide) + std::string(2, '\0') + "z" + std::string(1, '\0');
    BUFFERED_READER reader(new BYTES_STREAM(bytes), 64);
    CSTRING text;
    reader.ReadCString(&text);
    EXPECT_EQ(std::string(text.GetText()), exact);
    reader.ReadCString(&text);
    // Of 1030 characters 1023 are kept; the rest is skipped up to the terminator, or the number
    // behind it would be misread.
    EXPECT_EQ(std::string(text.GetText()), std::string(1023, 'b'));
    EXPECT_EQ(reader.ReadUInt16(), 0x1234);
    WSTRING wideText;
    reader.ReadWString(&wideText);
    EXPECT_EQ(Std(wideText), std::u16string(1023, u'w'));
    reader.ReadCString(&text);
    EXPECT_STREQ(text.GetText(), "z");
    EXPECT_TRUE(reader.IsOk());
}

TEST(BufferedReaderTest, LongReadsGoStraightToTheStream) {
    std::string bytes(4097, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    auto* stream = new BYTES_STREAM(bytes);
    BUFFERED_READER reader(stream, 4096);
    std::string out(4097, '\0');
    ASSERT_TRUE(reader.Read(&out[0], 4097));
    EXPECT_EQ(out, bytes);
    // The 4097 bytes exceed the buffer by one, and two stream reads are all they may cost.
    EXPECT_EQ(stream->reads, 2);
    // Nothing more: the flag clears and stays clear.
    uint8_t more;
    EXPECT_FALSE(reader.Read(&more, 1));
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(reader.ReadUInt16(), 0);
}

TEST(BufferedReaderTest, AValueCutOffByTheEndFails) {
    BUFFERED_READER reader(new BYTES_STREAM("\x01\x02\x03"), 16);
    EXPECT_EQ(reader.ReadUInt16(), 0x0201);
    // One byte is left for a two-byte value: the result is 0, not a half-read number.
    EXPECT_EQ(reader.ReadUInt16(), 0);
    EXPECT_FALSE(reader.IsOk());
    CSTRING text = CSTRING::ConstructLiteral("unchanged");
    reader.ReadCString(&text);
    // The old text is replaced even though the reader has already failed.
    EXPECT_STREQ(text.GetText(), "");

    // Partial reads of the stream are gathered.
    auto* chunked = new BYTES_STREAM("abcdefgh");
    // The stream now gives at most 3 bytes at a time, so eight bytes need several reads.
    chunked->chunk = 3;
    BUFFERED_READER gathered(chunked, 4);
    std::string out(8, '\0');
    ASSERT_TRUE(gathered.Read(&out[0], 8));
    EXPECT_EQ(out, "abcdefgh");
}

}  // namespace
