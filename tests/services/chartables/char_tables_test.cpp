// The text-layout tables: class names, text files, defaults, the binary
// cache in the application folder, and the life of the process-wide tables.
#include "services/chartables/char_tables.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "tests/services/support/services_fixture.h"

namespace services_test {
namespace {

TEST(CharTableTest, ClassNamesAndHexadecimalFields) {
    struct CASE {
        const char* name;
        int32_t lineBreak;
        int32_t direction;
    };
    // A name known to just one of the two parsers must give UNKNOWN_CLASS from the other.
    // Direction values are made of two 16-bit halves, the low one signed: 0x00040001 splits into 4
    // and 1, 0x0004FFFF into 4 and -1.
    const CASE cases[] = {
        {"HY", 10, UNKNOWN_CLASS},   {"SA", 16, UNKNOWN_CLASS},         {"QU", 32, UNKNOWN_CLASS},
        {"XX", UNKNOWN_CLASS, UNKNOWN_CLASS}, {"L", UNKNOWN_CLASS, 1},  {"EN", UNKNOWN_CLASS, 0x00040001},
        {"AN", UNKNOWN_CLASS, 0x0004FFFF}, {"LRE", UNKNOWN_CLASS, 0x00010001}, {"RLO", UNKNOWN_CLASS, 0x0002FFFF},
        {"WS", UNKNOWN_CLASS, 0},    {"SP", 0, UNKNOWN_CLASS},          {"LF", 6, UNKNOWN_CLASS},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseLineBreakClass(c.name), c.lineBreak);
        EXPECT_EQ(ParseDirectionClass(c.name), c.direction);
    }
    EXPECT_EQ(ParseHexField("00e9"), 0xE9u);
    EXPECT_EQ(ParseHexField("00E9"), 0xE9u);
}

TEST(CharTableTest, TextFilesOfRangesPairsAndNames) {
    RANGE_TABLE directions(ParseDirectionClass, u"", {});
    // Two of these lines survive. 1F600 does not fit in 16 bits, XX is no direction class, and the
    // second 0030 falls into a range already taken. The records come out sorted by their first
    // character, so 0030 precedes 0600 although it was read later.
    directions.ParseText("0600..060F;AL # c\n1F600;L\n0041;XX\n0030..0039;EN\n0030;L\n\n# only a comment\n");
    ASSERT_EQ(directions.GetCount(), 2);
    EXPECT_EQ(directions.GetRecords()[0].first, 0x30);
    EXPECT_EQ(directions.GetRecords()[0].value, 0x00040001);  // the later 0030 line is ignored
    EXPECT_EQ(directions.GetRecords()[1].first, 0x600);
    EXPECT_EQ(directions.GetRecords()[1].last, 0x60F);
    EXPECT_EQ(directions.GetRecords()[1].value, 65535);
    EXPECT_EQ(directions.Find(0x605)->value, 65535);
    EXPECT_EQ(directions.Find(0x610), nullptr);

    MIRROR_TABLE mirror;
    // The second line is the first pair turned round and adds no record, and a partner of 0 is
    // dropped, which leaves two pairs. Find also matches the second character of a pair, so
    // looking up ")" returns the record whose a is "(".
    mirror.ParseText("0028; 0029 # paren\n0029; 0028\n003C;003E\n0041; 0\n");
    ASSERT_EQ(mirror.GetCount(), 2);
    EXPECT_EQ(mirror.Find(u')')->a, u'(');
    EXPECT_EQ(mirror.Find(u'>')->a, u'<');

    NAMES_TABLE names;
    // Only the "x (... - code)" lines supply replacements. The one under 1F600 has to vanish with
    // its entry and not be added to 2032 before it, and 0041 has no such line, so it makes no
    // entry.
    names.ParseText("@\tGeneral\n2032\tPRIME\n\tx (apostrophe - 0027)\n\t= minutes\n"
                    "1F600\tGRINNING FACE\n\tx (smile - 263A)\n2033\tDOUBLE PRIME\n\tx (quotation mark - 0022)\n"
                    "; comment\n0041\tA\n");
    ASSERT_EQ(names.GetCount(), 2);
    ASSERT_NE(names.Find(0x2032), nullptr);
    EXPECT_EQ(names.Find(0x2032)->replacements, std::vector<uint16_t>{0x27});
    EXPECT_EQ(names.Find(0x2033)->replacements, std::vector<uint16_t>{0x22});
    // 1F600 cut to 16 bits would be F600; finding nothing there shows that it was skipped, not
    // truncated.
    EXPECT_EQ(names.Find(0xF600), nullptr);

    RANGE_TABLE single(ParseLineBreakClass, u"", {});
    // Records can be set without any text. Both ends belong to the range: "M" is 0x4D and lies
    // inside 0x41 to 0x5A, "a" is 0x61 and lies beyond it.
    single.SetRecords({{0x41, 0x5A, 3}});
    EXPECT_EQ(single.Find(u'M')->value, 3);
    EXPECT_EQ(single.Find(u'a'), nullptr);
}

class TextLayoutTablesTest : public ServicesFixture {
protected:
    // The program folder, writable here so that the caches can be written.
    void SetUp() override {
        ServicesFixture::SetUp();
        fileSystem_->GetRoot("app")->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false, false), -1);
    }
    void TearDown() override {
        // The tables are shared by the whole process, so they must go here or the next test would
        // be answered from this test's files.
        DestroyTextLayoutTables();
        ServicesFixture::TearDown();
    }
    std::string ReadApp(const std::string& path) {
        // Binary mode keeps the bytes of a cache as they are on disk. A missing file reads as an
        // empty string.
        std::ifstream in(app_.file(path), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool AppFileExists(const std::string& path) { return std::ifstream(app_.file(path)).good(); }
};

TEST_F(TextLayoutTablesTest, WithoutFilesTheDefaultsAnswer) {
    TEXT_LAYOUT_TABLES* tables = GetTextLayoutTables();
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->LookupLineBreak(u'(')->value, 1);
    EXPECT_EQ(tables->LookupLineBreak(u'\n')->value, 6);
    EXPECT_EQ(tables->LookupLineBreak(0x3002)->value, 3);
    // The defaults are in ascending order too, with the tab as the lowest character.
    EXPECT_EQ(tables->GetLineBreakTable().GetRecords()[0].first, u'\t');
    EXPECT_EQ(tables->LookupLineBreak(u'a'), nullptr);
    for (char16_t ch : {char16_t(0x05D0), char16_t(0x08FF), char16_t(0xFB1D), char16_t(0xFDFF), char16_t(0xFEFF)}) {
        ASSERT_NE(tables->LookupDirection(ch), nullptr) << ch;
        // The low half 0xFFFF read as a signed 16-bit number is -1.
        EXPECT_EQ(static_cast<int16_t>(tables->LookupDirection(ch)->value & 0xFFFF), -1);
    }
    EXPECT_EQ(tables->LookupDirection(u'a'), nullptr);
    EXPECT_EQ(tables->LookupMirror(u')')->a, u'(');
    EXPECT_EQ(tables->LookupNames(0x2032)->replacements, std::vector<uint16_t>{0x27});
    EXPECT_EQ(tables->LookupNames(0x2033)->replacements, std::vector<uint16_t>{0x22});
    // Using the defaults must not leave a cache behind.
    EXPECT_FALSE(AppFileExists("config/linebreak.bin"));
}

TEST_F(TextLayoutTablesTest, ATextFileWritesTheCacheWhichTheNextStartReads) {
    WriteAppFile("config/mirroring.txt", "0028; 0029\n003C; 003E\n");
    EXPECT_EQ(GetTextLayoutTables()->LookupMirror(u'>')->a, u'<');
    EXPECT_EQ(GetTextLayoutTables()->GetMirrorTable().GetCount(), 2);
    const std::string cache = ReadApp("config/mirroring.bin");
    // The cache is a 4-byte little-endian count followed by two 16-bit characters per pair: 4 + 2
    // * 4 = 12 bytes. The explicit length is needed because the bytes contain zeros, which would
    // end a plain literal early.
    EXPECT_EQ(cache, std::string("\x02\x00\x00\x00\x28\x00\x29\x00\x3C\x00\x3E\x00", 12));

    // The next start reads the cache, not the text: a cache (not older
    // than the text) holding only "[" "]" is what it answers.
    DestroyTextLayoutTables();
    WriteAppFile("config/mirroring.bin", std::string("\x01\x00\x00\x00\x5B\x00\x5D\x00", 8));
    EXPECT_EQ(GetTextLayoutTables()->LookupMirror(u']')->a, u'[');
    EXPECT_EQ(GetTextLayoutTables()->LookupMirror(u'>'), nullptr);
}

TEST_F(TextLayoutTablesTest, BadCachesAreReadFromTheTextAndWrittenAgain) {
    struct CASE {
        const char* name;
        std::string cache;
    };
    // None of these counts fits its data: 0 holds nothing, 5 promises 20 bytes of pairs where 4
    // follow, and four FF bytes are -1 as a signed number.
    const CASE cases[] = {
        {"count 0", std::string("\x00\x00\x00\x00", 4)},
        {"cut short", std::string("\x05\x00\x00\x00\x28\x00\x29\x00", 8)},
        {"negative", std::string("\xFF\xFF\xFF\xFF", 4)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Tables still loaded from the previous case would answer without looking at the files.
        DestroyTextLayoutTables();
        WriteAppFile("config/mirroring.txt", "0028; 0029\n003C; 003E\n");
        // Written after the text, so the cache is not refused for its age but for its content.
        WriteAppFile("config/mirroring.bin", c.cache);
        EXPECT_EQ(GetTextLayoutTables()->GetMirrorTable().GetCount(), 2);
        // 12 bytes are the count and both pairs, so the bad cache has been replaced by a full one.
        EXPECT_EQ(ReadApp("config/mirroring.bin").size(), 12u);
    }
}

TEST_F(TextLayoutTablesTest, ATextNewerThanItsCacheIsParsedAgain) {
    WriteAppFile("config/linebreak.txt", "0041..005A;ID\n");
    EXPECT_EQ(GetTextLayoutTables()->LookupLineBreak(u'B')->value, 3);
    DestroyTextLayoutTables();
    // A content update: the text changes after the cache was written.
    const std::string cachePath = app_.file("config/linebreak.bin");
    // Makes sure that the first load left a cache, since reading the time of a missing file would
    // throw. The stream is closed again before the time is changed.
    std::ifstream cache(cachePath);
    ASSERT_TRUE(cache.good());
    cache.close();
    // Age the cache.
    std::filesystem::last_write_time(cachePath,
                                     std::filesystem::last_write_time(cachePath) - std::chrono::hours(24 * 365));
    // The cache now looks a year old, so the text is clearly newer even where file times are
    // coarse. A stale cache would still answer 3 for ID instead of 8 for NU.
    WriteAppFile("config/linebreak.txt", "0041..005A;NU\n");
    EXPECT_EQ(GetTextLayoutTables()->LookupLineBreak(u'B')->value, 8);
}

TEST_F(TextLayoutTablesTest, CloseSignalDestroysTheTablesAndALaterUseLoadsThemAgain) {
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    WriteAppFile("config/names.txt", "0E01\tTHAI\n\tx (a - 0041)\n");
    TEXT_LAYOUT_TABLES* before = GetTextLayoutTables();
    EXPECT_EQ(before->LookupNames(0x0E01)->replacements, std::vector<uint16_t>{0x41});
    // An empty file has no count and cannot serve as a cache, so the next load has to take the new
    // text whatever the file times say.
    WriteAppFile("config/names.bin", "");
    WriteAppFile("config/names.txt", "0E02\tTHAI\n\tx (b - 0042)\n");
    director_->RequestClose(0, 1);
    ASSERT_TRUE(PumpToPhase(PHASE_NO_MORE_INPUT));
    // The pointer in before is dead from here on. Had the old tables survived the close signal,
    // 0E01 would still be found.
    TEXT_LAYOUT_TABLES* after = GetTextLayoutTables();
    EXPECT_EQ(after->LookupNames(0x0E01), nullptr);
    EXPECT_EQ(after->LookupNames(0x0E02)->replacements, std::vector<uint16_t>{0x42});
    // The shutdown must also run to its end with the reloaded tables in place.
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
}

}  // namespace
}  // namespace services_test
