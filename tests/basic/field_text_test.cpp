/*
 * Tests the escaped text format in both directions: a character range that escapes while
 * appending, and a buffer that splits raw text into fields and removes the escapes. A read starts
 * by loading raw characters into the buffer's storage and attaching them; then NextField selects a
 * field, a Take call or NextToken consumes it, and SkipRestOfLine moves on to the next record. In
 * line mode a flag is set when a field ends at a line end, and nothing more is read until a skip
 * clears it. The helpers wrap these steps, so most cases are tables of raw text and expected
 * fields.
 */
#include "basic/field_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace field_text_test {

namespace {

using FIELDS = std::vector<std::u16string>;

// Uses the stored length instead of looking for a terminator, so fields with zero characters
// inside compare in full.
std::u16string U(const WSTRING& text) { return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength())); }

// Copies raw 16-bit characters into the buffer's storage and attaches them.
void Load(TEXT_BUFFER& buffer, const std::u16string& raw) {
    // Capacity and Attach count bytes, two per character. A failed assertion leaves only this
    // helper, and the calling test goes on.
    ASSERT_GE(buffer.GetCapacity(), static_cast<int32_t>(raw.size() * 2));
    std::memcpy(buffer.GetStorage(), raw.data(), raw.size() * 2);
    buffer.Attach(static_cast<int32_t>(raw.size() * 2), false);
}

// extraBytes makes the attached length longer than the copied data, to test a length that is not a
// multiple of four.
void Load32(TEXT_BUFFER& buffer, const std::u32string& raw, int32_t extraBytes = 0) {
    ASSERT_GE(buffer.GetCapacity(), static_cast<int32_t>(raw.size() * 4) + extraBytes);
    std::memcpy(buffer.GetStorage(), raw.data(), raw.size() * 4);
    buffer.Attach(static_cast<int32_t>(raw.size() * 4) + extraBytes, true);
}

// Eight characters fit inline; longer output makes the range grow, so long fields exercise that
// path too.
std::u16string Written(const std::u16string& field) {
    INLINE_WCHAR_RANGE<8> range;
    range.AppendWide(field.data(), field.data() + field.size());
    return std::u16string(range.GetBegin(), range.GetEnd());
}

// Reads records x fields as a record reader does: NextField and
// TakeWString per field, SkipRestOfLine after each record.
std::vector<FIELDS> ReadRecords(const std::u16string& raw, uint32_t options, int records, int fields) {
    TEXT_BUFFER buffer(static_cast<int32_t>(raw.size() * 2) + 6, options);
    Load(buffer, raw);
    std::vector<FIELDS> result;
    for (int r = 0; r < records; ++r) {
        FIELDS record;
        for (int f = 0; f < fields; ++f) {
            // NextField has to come first: taking a field consumes it, and without the next call
            // the following take would find nothing.
            buffer.NextField();
            record.push_back(U(buffer.TakeWString()));
        }
        buffer.SkipRestOfLine();
        result.push_back(record);
    }
    return result;
}

TEST(FieldText, WriterEscapesExactlyTheSpecialCharacters) {
    struct Case {
        std::u16string field;
        std::u16string written;
    };
    const Case cases[] = {
        {u"a;b", u"a\\;b"},
        {u"\n", u"\\n"},
        {u"\r", u"\\r"},
        {std::u16string(1, u'\0'), u"\\0"},
        {u"\uFEFF", u"\\B"},
        {u"\"", u"\\\""},
        {u"'", u"\\'"},
        {u"\\", u"\\\\"},
        {u"plain text\t\u109F\uFFFE\U0001F600", u"plain text\t\u109F\uFFFE\U0001F600"},
        {u"", u""},
    };
    // Prints the expected length on failure to tell the cases apart. The plain-text row holds near
    // misses, such as U+FFFE beside the escaped U+FEFF, that must pass unchanged.
    for (const Case& c : cases) EXPECT_EQ(Written(c.field), c.written) << c.written.size();
}

TEST(FieldText, FieldsRoundTripThroughWriterAndReader) {
    // The field with a zero inside needs its explicit length of 5; built from the literal alone it
    // would end after "nul".
    const FIELDS fields = {
        u"a;b", u"line\nfeed", u"\uFEFFbom", std::u16string(u"nul\0x", 5), u"cr\r", u"quote\"'", u"back\\slash",
        u"", u"\U0001F600\u00e9",
    };
    // Separators and the line end go in raw between the escaped fields.
    std::u16string record;
    // Each field gets a separator after it, and the last separator is then overwritten by the line
    // feed. Nine fields thus give eight separators and one line end.
    for (const std::u16string& field : fields) record += Written(field) + u";";
    record.back() = u'\n';
    const std::vector<FIELDS> read = ReadRecords(record, TEXT_BUFFER::LINE_MODE, 1, static_cast<int>(fields.size()));
    EXPECT_EQ(read[0], fields);
}

TEST(FieldText, BytesRoundTripThroughAppendBytesAndTakeString) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    INLINE_WCHAR_RANGE<16> range;
    range.AppendBytes(bytes.data(), bytes.data() + bytes.size());
    const std::u16string written(range.GetBegin(), range.GetEnd());
    // Bytes are widened with their sign: 0x80 becomes U+FF80 and 0xFF becomes U+FFFF, while U+0080
    // never appears. Reading keeps the low byte, which gives the original value back.
    EXPECT_NE(written.find(u'\uFF80'), std::u16string::npos);
    EXPECT_NE(written.find(u'\uFFFF'), std::u16string::npos);
    EXPECT_EQ(written.find(u'\u0080'), std::u16string::npos);

    TEXT_BUFFER buffer(static_cast<int32_t>(written.size() * 2), 0);
    Load(buffer, written);
    buffer.NextField();
    const CSTRING text = buffer.TakeString();
    // The full length shows that the semicolon, zero and line-end bytes were escaped and did not
    // end the field early. memcmp is needed because the text contains a zero.
    ASSERT_EQ(text.GetLength(), 256);
    EXPECT_EQ(std::memcmp(text.GetText(), bytes.data(), 256), 0);
    EXPECT_TRUE(buffer.IsEmpty());  // consumed
}

TEST(FieldText, RecordsAndLineEnds) {
    struct Case {
        uint32_t options;
        std::u16string raw;
        int records;
        int fields;
        std::vector<FIELDS> expected;
    };
    const uint32_t LINE = TEXT_BUFFER::LINE_MODE;
    const uint32_t CRLF = TEXT_BUFFER::CRLF;
    const uint32_t SKIP = TEXT_BUFFER::SKIP_FIRST_LINE;
    // Each row gives the options, the raw text, how many records and fields per record to read,
    // and the result. When fewer fields are read than the line holds, the flag is still clear, so
    // the skip moves past the rest: for "a;b;c\nd;e\n" with one field it drops "b;c" and the next
    // record starts at "d". When the line was read to its end, the skip only clears the flag.
    const Case cases[] = {
        // Missing fields read as empty; unread ones are skipped.
        {LINE, u"x;y\nz\n", 2, 3, {{u"x", u"y", u""}, {u"z", u"", u""}}},
        {LINE, u"a;b;c\nd;e\n", 2, 1, {{u"a"}, {u"d"}}},
        // An escaped line feed inside the skipped rest does not end the line.
        {LINE, u"a;b\\\nc\nd\n", 2, 1, {{u"a"}, {u"d"}}},
        // Carriage return and line feed.
        {LINE | CRLF, u"a;b\r\nc\r\n", 2, 2, {{u"a", u"b"}, {u"c", u""}}},
        {LINE, u"a;b\r\nc\r\n", 2, 2, {{u"a", u"b\r"}, {u"c\r", u""}}},
        {LINE | CRLF, u"a\n\rb\n", 2, 1, {{u"a"}, {u"b"}}},
        {LINE | CRLF, u"a\rb\n", 1, 1, {{u"a\rb"}}},
        // Outside line mode line ends are ordinary characters.
        {0, u"a\nb;c", 1, 2, {{u"a\nb", u"c"}}},
        // A lone closing backslash stays.
        {LINE, u"ab\\", 1, 2, {{u"ab\\", u""}}},
        // Nothing is read before the first skip, which only clears the flag.
        {LINE | SKIP, u"head;er\nx;y\n", 3, 2, {{u"", u""}, {u"head", u"er"}, {u"x", u"y"}}},
        // Skipping also skips a carriage return right after the line feed.
        {LINE, u"a;b\n\rc\n", 2, 1, {{u"a"}, {u"c"}}},
    };
    for (const Case& c : cases) {
        // The loop variable must be a reference, since its distance from the array start is the
        // case index shown in the trace.
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(ReadRecords(c.raw, c.options, c.records, c.fields), c.expected);
    }
}

TEST(FieldText, LineModeStopsAtTheLineEndUntilSkipped) {
    TEXT_BUFFER buffer(64, TEXT_BUFFER::LINE_MODE);
    Load(buffer, u"x;y\nz\n");
    buffer.NextField();
    EXPECT_EQ(buffer.TakeString().Compare("x"), 0);
    EXPECT_FALSE(buffer.IsLineEnded());
    buffer.NextField();
    // The flag is set as soon as "y" is found to end at the line feed, yet "y" itself can still be
    // taken.
    EXPECT_TRUE(buffer.IsLineEnded());
    EXPECT_EQ(buffer.TakeString().Compare("y"), 0);
    // With the flag set, a further NextField gives an empty field and does not run on into the
    // next line.
    buffer.NextField();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_TRUE(buffer.TakeString().IsEmpty());
    buffer.SkipRestOfLine();  // only clears the flag: z is next
    EXPECT_FALSE(buffer.IsLineEnded());
    buffer.NextField();
    EXPECT_EQ(buffer.TakeString().Compare("z"), 0);
}

TEST(FieldText, SkipFirstLineYieldsNothingBeforeTheSkip) {
    TEXT_BUFFER buffer(64, TEXT_BUFFER::LINE_MODE | TEXT_BUFFER::SKIP_FIRST_LINE);
    EXPECT_TRUE(buffer.IsLineEnded());
    Load(buffer, u"version 2\nx;y\n");
    EXPECT_FALSE(buffer.IsEmpty());  // Attach makes the whole data the field
    // Repeated calls must not advance: the flag is set from construction, and only a skip clears
    // it.
    for (int i = 0; i < 3; ++i) {
        buffer.NextField();
        EXPECT_TRUE(buffer.IsEmpty());
        EXPECT_TRUE(buffer.TakeWString().IsEmpty());
    }
    // The flag was set, so this skip only clears it; reading starts at the
    // first line.
    buffer.SkipRestOfLine();
    buffer.NextField();
    EXPECT_EQ(U(buffer.TakeWString()), u"version 2");
    // Reading "version 2" reached the line end and set the flag, so this skip clears it and the
    // next field is "x".
    buffer.SkipRestOfLine();
    buffer.NextField();
    EXPECT_EQ(U(buffer.TakeWString()), u"x");
}

TEST(FieldText, ThirtyTwoBitCharactersAndTokens) {
    TEXT_BUFFER buffer(128, TEXT_BUFFER::LINE_MODE);
    // Two stray bytes after the last whole character are not read.
    Load32(buffer, U"a\\;b;\U0001F600\\B;12,ab,,x\n", 2);
    buffer.NextField();
    EXPECT_EQ(U(buffer.TakeWString()), u"a;b");
    buffer.NextField();
    // U+1F600 keeps only its low 16 bits, U+F600; no surrogate pair is made. The escape \B still
    // becomes U+FEFF.
    EXPECT_EQ(U(buffer.TakeWString()), std::u16string(u"\uF600\uFEFF"));  // cut to 16 bits
    buffer.NextField();
    const char* expected[] = {"12", "ab", "", "x"};
    for (const char* token : expected) {
        const CSTRING_REF ref = buffer.NextToken(U',');
        // The empty token between the two commas has a valid pointer and length 0. Only the end of
        // the field gives a null pointer, so a loop over tokens must test the pointer, not the
        // length.
        ASSERT_NE(ref.text, nullptr);
        EXPECT_EQ(std::string(ref.text, static_cast<size_t>(ref.length)), token);
        EXPECT_EQ(ref.text[ref.length], '\0');
    }
    const CSTRING_REF end = buffer.NextToken(U',');
    EXPECT_EQ(end.text, nullptr);
    EXPECT_EQ(end.length, 0);
    EXPECT_TRUE(buffer.IsLineEnded());
}

TEST(FieldText, TokensAndNarrowCopiesOfSixteenBitFields) {
    TEXT_BUFFER buffer(64, 0);
    Load(buffer, u"k=v:w;\u0141abcdef");
    buffer.NextField();
    // Only the separator passed in splits the field, so the equals sign stays in the token.
    CSTRING_REF first = buffer.NextToken(u':');
    EXPECT_EQ(std::string(first.text, static_cast<size_t>(first.length)), "k=v");
    CSTRING_REF second = buffer.NextToken(u':');
    EXPECT_EQ(std::string(second.text, static_cast<size_t>(second.length)), "w");
    // Reading without a length also shows that the first token has its own terminator and that the
    // second call did not overwrite it.
    EXPECT_EQ(std::string(first.text), "k=v");  // still intact
    EXPECT_TRUE(buffer.IsEmpty());

    buffer.NextField();
    char small[4] = {'?', '?', '?', '?'};
    buffer.ToNarrow(small, small + sizeof small);
    // Four bytes hold three characters and the terminator. U+0141 is cut to 0x41, the letter A.
    // The literal is split because "\x41ab" would be read as one hex escape.
    EXPECT_EQ(std::string(small), "\x41" "ab");  // low bytes, cut to fit
    char large[16];
    buffer.ToNarrow(large, large + sizeof large);
    EXPECT_EQ(std::string(large), "\x41" "abcdef");
    EXPECT_FALSE(buffer.IsEmpty());  // not consumed
}

TEST(FieldText, BufferWithoutStorageReadsNothing) {
    TEXT_BUFFER buffer(0, TEXT_BUFFER::LINE_MODE);
    EXPECT_EQ(buffer.GetStorage(), nullptr);
    EXPECT_TRUE(buffer.IsLineEnded());
    // A length is attached although there is no storage; it must count as empty, or the reads
    // below would use a null pointer.
    buffer.Attach(16, false);
    buffer.NextField();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_TRUE(buffer.TakeWString().IsEmpty());

    TEXT_BUFFER rounded(5, 0);
    // The requested 5 bytes are rounded up to 8, so the attached length of 100 is cut to 8 bytes,
    // which is four 16-bit characters.
    EXPECT_EQ(rounded.GetCapacity(), 8);
    rounded.Attach(100, false);  // cut to the capacity: four zero characters
    rounded.NextField();
    EXPECT_EQ(rounded.TakeWString().GetLength(), 4);
}

TEST(FieldText, BufferWithoutStorageStaysEmptyAcrossLines) {
    // Record after record is read from an empty text: each field is empty,
    // the skips included.
    for (uint32_t options : {0u, TEXT_BUFFER::LINE_MODE, TEXT_BUFFER::LINE_MODE | TEXT_BUFFER::CRLF}) {
        TEXT_BUFFER buffer(0, options);
        buffer.Attach(0, false);
        for (int record = 0; record < 3; ++record) {
            buffer.NextField();
            EXPECT_TRUE(buffer.IsEmpty()) << options << " record " << record;
            buffer.SkipRestOfLine();
            // On exhausted text the skip leaves the flag set, even with no options, so code that
            // waits for the flag to clear would never finish.
            EXPECT_TRUE(buffer.IsLineEnded()) << options << " record " << record;
        }
    }
}

TEST(FieldText, RangeGrowsByHalfAndLeavesItsInlineStorage) {
    INLINE_WCHAR_RANGE<4> range;
    EXPECT_EQ(range.GetCapacity(), 4);
    const char16_t* inlineBegin = range.GetBegin();
    // An append makes room for two characters per source character, as each might need an escape.
    // Two characters need 4, which just fits. The semicolon then needs 2 + 2 = 4 and fills the
    // range.
    range.AppendWide(u"ab", u"ab" + 2);
    EXPECT_EQ(range.GetBegin(), inlineBegin);
    range.AppendWide(u";", u";" + 1);  // room for two more: still inline
    EXPECT_EQ(range.GetCapacity(), 4);
    EXPECT_EQ(range.GetBegin(), inlineBegin);
    range.AppendWide(u"c", u"c" + 1);  // needs 6: max(6, 4 * 3 / 2)
    EXPECT_EQ(range.GetCapacity(), 6);
    EXPECT_NE(range.GetBegin(), inlineBegin);
    // Zero asks for one step of growth by half, from 6 to 9. Other arguments are total capacities:
    // 5 already fits and changes nothing, and 30 exceeds the half step to 13 and is used as it is.
    range.Reserve(0);
    EXPECT_EQ(range.GetCapacity(), 9);
    range.Reserve(5);
    EXPECT_EQ(range.GetCapacity(), 9);
    range.Reserve(30);
    EXPECT_EQ(range.GetCapacity(), 30);
    std::u16string many(1000, u'x');
    range.AppendWide(many.data(), many.data() + many.size());
    // The earlier characters must survive the move out of the inline storage and each later
    // growth.
    EXPECT_EQ(std::u16string(range.GetBegin(), range.GetEnd()), u"ab\\;c" + many);
}

}  // namespace

}  // namespace field_text_test
