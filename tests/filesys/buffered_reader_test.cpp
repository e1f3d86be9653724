#include <gtest/gtest.h>

#include <string>

#include "filesys/buffered_reader.h"
#include "filesys/memory_block_stream.h"
#include "tests/filesys/filesys_test_support.h"

using filesys_test::BYTES_STREAM;

namespace {

std::string Utf16(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::u16string Units(const WSTRING& text) { return std::u16string(text.GetText(), text.GetLength()); }

TEST(BufferedReaderTest, ReadsValuesRangesAndTextsAcrossBlocks) {
    std::string bytes = std::string("\x34\x12\x78\x56\x34\x12", 6) + "narrow" + '\0';
    bytes += '\0';  // the wide text that would start at odd offset 13 is padded
    bytes += Utf16(u"wide \u00e9");
    bytes += "tail";
    // A tiny block makes every value straddle refills.
    BUFFERED_READER reader(new BYTES_STREAM(bytes), 3);
    EXPECT_EQ(reader.ReadUInt16(), 0x1234);
    EXPECT_EQ(reader.ReadUInt32(), 0x12345678u);
    CSTRING narrow;
    reader.ReadCString(narrow);
    EXPECT_STREQ(narrow.GetText(), "narrow");
    WSTRING wide;
    reader.ReadWString(wide);
    EXPECT_EQ(Units(wide), u"wide \u00e9");
    char tail[4];
    ASSERT_TRUE(reader.Read(tail, 4));
    EXPECT_EQ(std::string(tail, 4), "tail");
    EXPECT_TRUE(reader.IsOk());
    // The end: values read as 0 and the flag stays clear.
    EXPECT_EQ(reader.ReadUInt16(), 0);
    EXPECT_FALSE(reader.IsOk());
    EXPECT_FALSE(reader.Fill(1));
}

TEST(BufferedReaderTest, ALongReadTakesWholeBlocksDirectlyAndTheRestThroughTheBuffer) {
    std::string bytes(4097, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    BYTES_STREAM* stream = new BYTES_STREAM(bytes);
    BUFFERED_READER reader(stream, 4096);
    std::string out(4097, '\0');
    ASSERT_TRUE(reader.Read(&out[0], 4097));
    EXPECT_EQ(out, bytes);
    // One direct read of 4096 bytes, then one refill for the last byte.
    EXPECT_EQ(stream->reads, 2);
}

TEST(BufferedReaderTest, AValueCutByTheEndFailsForGood) {
    BUFFERED_READER reader(new BYTES_STREAM(std::string("\x01", 1)), 4096);
    EXPECT_EQ(reader.ReadUInt16(), 0);
    EXPECT_FALSE(reader.IsOk());
    uint8_t byte;
    EXPECT_FALSE(reader.Read(&byte, 1));
}

TEST(BufferedReaderTest, TextsKeepAtMost1023CharactersAndGoOnAfterTheirEnd) {
    const std::string exact(1023, 'a');
    const std::string longer(1500, 'b');
    std::string bytes = exact + '\0' + longer + '\0' + "next" + '\0';
    BUFFERED_READER reader(new BYTES_STREAM(bytes), 64);
    CSTRING text;
    reader.ReadCString(text);
    EXPECT_EQ(std::string(text.GetText()), exact);
    reader.ReadCString(text);
    EXPECT_EQ(text.GetLength(), 1023);
    reader.ReadCString(text);
    EXPECT_STREQ(text.GetText(), "next");
}

TEST(BufferedReaderTest, AWideTextWrittenAfterAnOddNumberOfBytesReadsBackUnchanged) {
    const std::u16string texts[] = {u"", u"a", u"\u4e2d\u6587 text"};
    for (const std::u16string& text : texts) {
        MEMORY_BLOCK_STREAM* out = new MEMORY_BLOCK_STREAM(16);
        STREAM_WRITER writer(out);
        ASSERT_TRUE(writer.Write("abc", 3));
        ASSERT_TRUE(StreamWriteWString(writer, text.c_str()));
        ASSERT_TRUE(writer.Write("z", 1));
        EXPECT_EQ(out->GetSize(), static_cast<int64_t>(3 + 1 + (text.size() + 1) * 2 + 1));
        out->Seek(0, 0);
        std::string bytes(static_cast<size_t>(out->GetSize()), '\0');
        ASSERT_EQ(out->Read(&bytes[0], static_cast<uint32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));

        BUFFERED_READER reader(new BYTES_STREAM(bytes), 5);
        char head[3];
        ASSERT_TRUE(reader.Read(head, 3));
        WSTRING read;
        reader.ReadWString(read);
        EXPECT_EQ(Units(read), text);
        char z = 0;
        ASSERT_TRUE(reader.Read(&z, 1));
        EXPECT_EQ(z, 'z');
    }
}

}  // namespace
