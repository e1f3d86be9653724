/*
 * Checks how configuration nodes are turned back into text: the layout, the escapes, the encodings
 * and the choice of keys by the save filter. Most tests load or build a node, write it through
 * Written into a BYTE_SINK and compare the exact bytes, while one loads the bytes again to compare
 * values. In the written text each value stands in quotes and each line ends with CR LF, however
 * the source was typed.
 */
#include "config/config_text_writer.h"

#include "basic/stream_encoding.h"
#include "config/config_escapes.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "config/save_filter.h"
#include "config/sysconfig.h"
#include "filesys/stream_sink.h"
#include "tests/config/config_layer_support.h"
#include "tests/config/config_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using config_test::Encode;
using config_test::ENCODING;
using config_test::LoadBytes;
using config_test::U16;
using config_test::Value;
using config_test::W;

// Collects what is written.
class BYTE_SINK : public STREAM_SINK {
public:
    int32_t GetError() const override { return 0; }
    // Takes everything and reports the full length, so the writer never meets a short write or an
    // error in these tests.
    int32_t Write(const void* data, uint32_t length) override {
        bytes.append(static_cast<const char*>(data), length);
        return static_cast<int32_t>(length);
    }
    bool Flush() override { return true; }

    std::string bytes;
};

// The node's text as Write gives it, with the encoding's mark in front.
std::string Written(const CONFIG_TEXT_NODE& node, int encoding) {
    BYTE_SINK sink;
    // Write itself puts out no mark, so whoever writes a whole text has to add it first, as done
    // here.
    AppendEncodingMark(sink.bytes, encoding);
    node.Write(sink, encoding);
    return sink.bytes;
}

std::u16string Escaped(const std::u16string& text) {
    WSTRING value = W(text);
    // The value is escaped in place, so the copy made above is what changes and not the caller's
    // text.
    ConfigEscapeValue(GetConfigEscapes(), value);
    return U16(value);
}

TEST(ConfigTextWriter, EscapesEveryLineFeedAndEscapeCharacter) {
    // Doubling the sign is what keeps the two cases apart: a line feed becomes sign and n, while a
    // sign followed by a real n becomes two signs and n. For a sign and then a line feed the
    // result is three signs and n.
    const struct {
        std::u16string text;
        std::u16string escaped;
    } cases[] = {
        {u"plain", u"plain"},
        {u"a\nb", u"a\u00A4nb"},
        {u"\u00A4", u"\u00A4\u00A4"},
        {u"\u00A4\n", u"\u00A4\u00A4\u00A4n"},
        {u"\n\u00A4\n\n", u"\u00A4n\u00A4\u00A4\u00A4n\u00A4n"},
        {u"\u00A4n", u"\u00A4\u00A4n"},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.text), c.escaped) << config_test::Narrow(c.text);
}

TEST(ConfigTextWriter, WritesRootEntriesThenSectionsWithHeaders) {
    CONFIG_TEXT_NODE root(WSTRING(), false);
    // What is not an entry does not come back: the comment, the blank lines and the section
    // without keys are gone. The quotes around q were removed on reading, so writing adds one pair
    // and not two.
    ASSERT_TRUE(LoadBytes(root, "; comment\r\ntop=1\r\n[s]\r\n\r\na = x y \r\nb=\"q\"\r\n[empty]\r\n[t]\r\nc=3\r\n"));
    EXPECT_EQ(Written(root, STREAM_ENCODING_8BIT),
              "top=\"1\"\r\n\r\n[s]\r\na=\"x y\"\r\nb=\"q\"\r\n\r\n[t]\r\nc=\"3\"\r\n");

    // Without root entries the text starts with the empty line.
    CONFIG_TEXT_NODE sectionsOnly(WSTRING(), false);
    ASSERT_TRUE(LoadBytes(sectionsOnly, "[s]\r\nk=v\r\n"));
    EXPECT_EQ(Written(sectionsOnly, STREAM_ENCODING_8BIT), "\r\n[s]\r\nk=\"v\"\r\n");

    CONFIG_TEXT_NODE empty(WSTRING(), false);
    EXPECT_EQ(Written(empty, STREAM_ENCODING_8BIT), "");
}

TEST(ConfigTextWriter, EncodesByTheCode) {
    CONFIG_TEXT_NODE root(WSTRING(), true);
    // U+0141 needs more than 8 bits. In 8-bit text only its low byte 0x41 is left, which reads
    // back as "A", so that encoding loses it for good.
    root.SetEntry(W(u"k"), W(u"\u00E9\u0141"));
    // The UTF-16 rows give their length because the zero bytes would otherwise end the literal:
    // two bytes of mark and eight units of two bytes make 18.
    const struct {
        int encoding;
        std::string bytes;
    } cases[] = {
        {STREAM_ENCODING_UTF16LE, std::string("\xFF\xFEk\0=\0\"\0\xE9\0\x41\x01\"\0\r\0\n\0", 18)},
        {STREAM_ENCODING_UTF16BE, std::string("\xFE\xFF\0k\0=\0\"\0\xE9\x01\x41\0\"\0\r\0\n", 18)},
        {STREAM_ENCODING_UTF8, "\xEF\xBB\xBFk=\"\xC3\xA9\xC5\x81\"\r\n"},
        // 8-bit text has no mark and keeps the low 8 bits of each unit.
        {STREAM_ENCODING_8BIT, "k=\"\xE9\x41\"\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(root, c.encoding), c.bytes) << c.encoding;
}

TEST(ConfigTextWriter, ValuesComeBackUnchangedInEveryEncoding) {
    // These are the values that plain text would damage: outer blanks, comment signs, quotes, line
    // feeds and the empty value, which the reader accepts only in quotes. None has a unit above
    // 0xFF, so the 8-bit encoding can carry them too.
    const std::u16string values[] = {
        u"line\nfeed", u"cur\u00A4rency", u"\u00A4\n", u"\n\u00A4", u"  blanks  ", u"semi;colon # hash", u"\"quoted\"",
        u"",
    };
    const int encodings[] = {STREAM_ENCODING_UTF16LE, STREAM_ENCODING_UTF16BE, STREAM_ENCODING_UTF8,
                             STREAM_ENCODING_8BIT};
    for (int encoding : encodings) {
        CONFIG_TEXT_NODE written(WSTRING(), false);
        CONFIG_TEXT_NODE* section = written.AddChild(W(u"s"));
        // The keys are ka, kb and so on by index, so the loop after the load finds each value
        // again under the same name.
        for (size_t i = 0; i < std::size(values); ++i) section->SetEntry(W(u"k" + std::u16string(1, u'a' + i)), W(values[i]));
        CONFIG_TEXT_NODE read(WSTRING(), false);
        LoadBytes(read, Written(written, encoding));
        for (size_t i = 0; i < std::size(values); ++i) {
            EXPECT_EQ(Value(read, u"s", u"k" + std::u16string(1, u'a' + i)), values[i])
                << "encoding " << encoding << " value " << config_test::Narrow(values[i]);
        }
    }
}

TEST(ConfigTextWriter, IncludedEntriesAreWrittenWhereTheyWereRead) {
    config_test::MAP_OPENER opener;
    opener.Add(u"inc.ini", "[s]\r\nfrom_include=1\r\n");
    CONFIG_TEXT_NODE root(WSTRING(), false);
    // Neither the version line nor the include line is written again. The included entry becomes
    // an ordinary entry of [s], after own, because it was read there.
    ASSERT_TRUE(LoadBytes(root, "!version: 3\r\n[s]\r\nown=2\r\n!include:inc.ini\r\n", &opener));
    EXPECT_EQ(Written(root, STREAM_ENCODING_8BIT), "\r\n[s]\r\nown=\"2\"\r\nfrom_include=\"1\"\r\n");
}

TEST(ConfigTextWriter, TheSaveFilterChoosesTheKeys) {
    using config_layers::FileLayer;
    // A list under a section name holds the keys the mode applies to. With "include", [o] has no
    // list and disappears with its header; with "exclude" it is kept whole and [s] loses a and b.
    // The sections come out as [o], [s] although the text has [s] first.
    const struct {
        const char* what;
        std::initializer_list<config_layers::LINE> lines;
        std::string text;
    } cases[] = {
        {"include all", {}, "\r\n[o]\r\nz=\"4\"\r\n\r\n[s]\r\na=\"1\"\r\nb=\"2\"\r\nc=\"3\"\r\n"},
        {"include", {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"s", u"a,b"}},
         "\r\n[s]\r\na=\"1\"\r\nb=\"2\"\r\n"},
        {"exclude", {{u"savefilter", u"mode", u"exclude"}, {u"savefilter", u"s", u"a,b"}},
         "\r\n[o]\r\nz=\"4\"\r\n\r\n[s]\r\nc=\"3\"\r\n"},
        {"exclude_all", {{u"savefilter", u"mode", u"exclude_all"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SYSCONFIG config;
        config.AddLayer(FileLayer(c.lines), ISYSCONFIG::LAYER_SYS_TXT);
        // The filter is a shared object that outlives the round, so it is loaded anew once this
        // round's layer is in place and before anything is written. Otherwise the settings of the
        // round before would still choose the keys.
        SAVE_FILTER::Get()->Load();
        CONFIG_TEXT_NODE root(WSTRING(), false);
        ASSERT_TRUE(LoadBytes(root, "[s]\r\na=1\r\nb=2\r\nc=3\r\n[o]\r\nz=4\r\n"));
        EXPECT_EQ(Written(root, STREAM_ENCODING_8BIT), c.text);
    }
}

TEST(ConfigTextWriter, FormatsAnEntryBetweenQuotes) {
    CONFIG_ENTRY entry;
    entry.key.SetOwned(W(u"key"));
    entry.value.SetOwned(W(u" a\nb "));
    WSTRING line;
    ConfigFormatEntry(entry, line);
    // The blanks next to the quotes are kept, and the formatted line has no line end; that is
    // added elsewhere when a node is written.
    EXPECT_EQ(U16(line), u"key=\" a\u00A4nb \"");
}

}  // namespace
