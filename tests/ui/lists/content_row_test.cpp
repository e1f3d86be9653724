/*
 * Checks how a content row turns an item's raw status, size, header text, path and time stamp into
 * the values a list shows, and how rows are ordered. Most tests fill a CONTENT_ITEM, build a
 * CONTENT_ROW from it and read its models back; dictionary entries and icons are set up before the
 * row, which looks them up. The header parser, the text helpers and the vector list are also
 * tested on their own.
 */
#include "ui/lists/content/content_row.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/member_enumerator.h"
#include "basic/text_types.h"
#include "tests/ui/lists/content_list_test_support.h"
#include "ui/lists/content/category_row.h"
#include "ui/lists/content/content_category_map.h"
#include "ui/lists/content/content_header_text.h"
#include "ui/lists/content/model_vector_list.h"

namespace content_list_test {
namespace {

using gated_roots_test::Wide;
using ContentRowTest = ContentListTest;

CONTENT_ITEM MakeItem(uint32_t status, uint32_t size, const std::string& code) {
    // Copies the item out of its temporary owner. The type 5 and id 9 are fixed here, which is
    // where the content id 9 expected below comes from.
    CONTENT_ITEM item = *Item(5, 9, code, status);
    item.size = size;
    return item;
}

TEST_F(ContentRowTest, SizeStatusAndChildrenFollowTheItem) {
    SetDictionary("General Error=Fehler\nVersion Error=Version falsch\n");
    struct CASE {
        uint32_t size;
        int32_t kb;
        uint32_t status;
        const char* error;
    };
    // Sizes of 1 and 1023 bytes show as 1 KB, so a small file never reads as 0, yet 1535 is still
    // 1 and not rounded up to 2. Status 6 and 0xFFFFFFFF both get the general text, while 0 has
    // none. Status 5 is empty here only because its entry is not in the dictionary.
    const CASE cases[] = {
        {0, 0, 0, ""},     {1, 1, 6, "Fehler"},          {1023, 1, 0xFFFFFFFFu, "Fehler"},
        {1024, 1, 1, "Version falsch"}, {1535, 1, 5, ""},  {2048, 2, 3, ""},
    };
    for (const CASE& c : cases) {
        CONTENT_ROW row(MakeItem(c.status, c.size, "x"), nullptr, 12);
        EXPECT_EQ(row.SizeKb().Get(), c.kb) << c.size;
        EXPECT_EQ(Text(row.Error().Get()), c.error) << c.status;
        // The code is shown signed, so 0xFFFFFFFF is expected as -1.
        EXPECT_EQ(row.ErrorCode().Get(), static_cast<int32_t>(c.status));
        EXPECT_EQ(row.IconId().Get(), 12);
        EXPECT_EQ(row.ContentId().Get(), 9);
    }
    // With an entry for its text, the status 5 that gave an empty error above now gives a message.
    SetDictionary("Incompatible map=Karte passt nicht\n");
    EXPECT_EQ(Text(CONTENT_ROW(MakeItem(5, 0, "x"), nullptr, 0).Error().Get()), "Karte passt nicht");

    CONTENT_ROW row(MakeItem(0, 0, "x"), nullptr, 0);
    std::unique_ptr<MEMBER_ENUMERATOR> members(row.CreateMemberEnumerator());
    std::vector<std::string> names;
    for (; members->HasCurrent(); members->Next()) {
        CSTRING name;
        members->GetName(name);
        names.push_back(name.GetText());
        // The enumerator and the lookup by name have to reach the very same model, not just equal
        // values.
        EXPECT_EQ(members->GetModel(), row.GetMember(0, name.GetText(), name.GetLength())) << names.back();
    }
    // The comparison covers the order as well, so a member that is added or moved in the
    // enumeration changes this list.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "description", "path", "error", "error_code", "icon_id",
                                               "timestamp", "size_kb", "copyright", "prov_icon_id", "content_id"}));
}

TEST_F(ContentRowTest, ValidRowsGoFirstThenRowsByName) {
    struct CASE {
        const char* aName;
        uint32_t aStatus;
        const char* bName;
        uint32_t bStatus;
        bool aFirst;
    };
    // Status 0 goes first whatever the names are. Two rows with other statuses go by name alone:
    // Beta with 1 comes after Alpha with 5. 0x80000000 is negative when read as signed, and must
    // still count as not valid instead of sorting ahead of 0.
    const CASE cases[] = {
        {"Zeta", 0, "Alpha", 3, true},          {"Alpha", 3, "Zeta", 0, false},
        {"Beta", 1, "Alpha", 5, false},         {"Alpha", 1, "Beta", 5, true},
        {"Zeta", 0, "Alpha", 0x80000000u, true}, {"Alpha", 0x80000000u, "Zeta", 0, false},
    };
    for (const CASE& c : cases) {
        CONTENT_ITEM a = MakeItem(c.aStatus, 0, "");
        // With code and header empty the row takes its name from the file title, so "\Zeta.dat" is
        // compared as "Zeta".
        a.path = Wide(std::string("\\") + c.aName + ".dat");
        CONTENT_ITEM b = MakeItem(c.bStatus, 0, "");
        b.path = Wide(std::string("\\") + c.bName + ".dat");
        CONTENT_ROW rowA(a, nullptr, 0);
        CONTENT_ROW rowB(b, nullptr, 0);
        EXPECT_EQ(CONTENT_ROW::Less(&rowA, &rowB), c.aFirst) << c.aName << " " << c.bName;
    }
}

TEST_F(ContentRowTest, NamesComeFromHeaderFieldsOrTheFileTitle) {
    SetDictionary("DE=Germany\nBY=Bavaria\n");
    const int32_t acme = AddIcon("providers/acme");
    const int32_t fallback = AddIcon("providers/default");
    CONTENT_ITEM item = MakeItem(0, 0, "");
    item.path = Wide("\\maps\\west\\abc.dat");
    item.headerText = Wide("[acme] map\\nLine two [COPY]\\nLine three\\n4\\nDE|v1|BY||\\n6");
    CONTENT_ROW fields(item, nullptr, 0);
    EXPECT_EQ(Text(fields.Name().Get()), "Germany (Bavaria) v1");
    EXPECT_EQ(Text(fields.Description().Get()), "Line two \xC2\xA9");
    EXPECT_EQ(Text(fields.Copyright().Get()), "Line two \xC2\xA9\nLine three");
    EXPECT_EQ(fields.ProviderIcon().Get(), acme);

    struct CASE {
        const char* header;
        const char* name;
    };
    // The fields count only if line five has a bar and a further line follows it. Otherwise the
    // name falls back to the title of "abc.dat" and, with no tag in these headers, the icon to
    // "providers/default".
    const CASE unused[] = {
        {"1\\n2\\n3\\n4\\nno bar here\\n6", "abc"},  // fifth line without "|"
        {"1\\n2\\n3\\n4\\nDE|v1", "abc"},            // five lines only
        {"", "abc"},
    };
    for (const CASE& c : unused) {
        item.headerText = Wide(c.header);
        CONTENT_ROW row(item, nullptr, 0);
        // The constructor does not report whether the fields were used, so the parse is called
        // once more for its answer.
        EXPECT_FALSE(row.ParseHeaderFields(item)) << c.header;
        EXPECT_EQ(Text(row.Name().Get()), c.name) << c.header;
        EXPECT_EQ(row.ProviderIcon().Get(), fallback) << c.header;
    }
}

TEST_F(ContentRowTest, MapHeadersNameTheRowWithTheCountry) {
    SetDictionary("de**=Germany\ndeBY=Bavaria\nFR=France\n");
    const int32_t holder = AddIcon("providers/mapco");
    struct CASE {
        const char* code;
        const char* header;
        const char* name;
        const char* description;
        const char* copyright;
    };
    const CASE cases[] = {
        {"deBY", "#COUNTRY# roads\\nBy road team\\n\xC2\xAC 2020 MapCo\\nmore", "Germany - Bavaria roads", "By road team",
         "By road team\n\xC2\xA9 2020 MapCo\nmore"},
        {"FR", "#COUNTRY#\\nText", "France", "Text", "Text"},
        {"de*Y", "Only #COUNTRY#", "Only ", "", ""},
        {"XY", "", "XY", "", ""},
    };
    for (const CASE& c : cases) {
        CONTENT_ITEM item = MakeItem(0, 0, c.code);
        item.contentType = CONTENT_TYPE_MAP;
        item.headerText = Wide(c.header);
        CONTENT_ROW row(item, nullptr, 0);
        EXPECT_EQ(Text(row.Name().Get()), c.name) << c.code;
        EXPECT_EQ(Text(row.Description().Get()), c.description) << c.code;
        EXPECT_EQ(Text(row.Copyright().Get()), c.copyright) << c.code;
    }
    CONTENT_ITEM item = MakeItem(0, 0, "FR");
    item.contentType = CONTENT_TYPE_MAP;
    // No tag here, so the icon comes from the holder after the sign. "MapCo, 2020" has to find
    // "providers/mapco", which means the comma ends the name and case does not matter.
    item.headerText = Wide("Name\\n\xC2\xAC MapCo, 2020");
    EXPECT_EQ(CONTENT_ROW(item, nullptr, 0).ProviderIcon().Get(), holder);
}

TEST(ContentHeaderTextTest, TakesTheFirstTwoLinesTheLastTagAndTheHolder) {
    // Both tags leave the text and the last one, "b", is kept. The year and comma after the sign
    // are skipped and the holder is the next word alone, "Big". Everything from line three on is
    // the rest, where "\x" stays as it is because only a backslash with an n ends a line.
    const CONTENT_HEADER_TEXT parsed =
        CONTENT_HEADER_TEXT::Parse(u"[a]Name[b]\\nDesc \u00AC 1999, Big Co\\nRest\\x\\nlast");
    EXPECT_EQ(Text(FromStd(parsed.text)), "Name\nDesc \xC2\xA9 1999, Big Co\n");
    EXPECT_EQ(Text(FromStd(parsed.tag)), "b");
    EXPECT_EQ(Text(FromStd(parsed.holder)), "Big");
    EXPECT_EQ(Text(FromStd(parsed.rest)), "Rest\\x\nlast");
}

TEST(ContentHeaderTextTest, HolderMainBracketAndRestTexts) {
    const std::u16string longHolder(70, u'x');
    struct Case {
        const char* name;
        std::u16string header;
        std::string text;
        const char* tag;
        std::u16string holder;
        const char* rest;
    };
    // Escaped and real line ends must parse alike, and so must both signs. A text without a line
    // end gets none added, as "Plain " shows. The holder stops at 64 characters although the text
    // keeps all 70, and a sign with nothing after it leaves the holder empty.
    const Case cases[] = {
        {"escaped line ends", u"\u00A9 2012 Acme Maps\\nEurope [v1.2]\\nrest", "\xC2\xA9 2012 Acme Maps\nEurope \n", "v1.2",
         u"Acme", "rest"},
        {"real line ends and the other sign", u"\u00AC 2012 Acme Maps\nEurope [v1.2]\nrest",
         "\xC2\xA9 2012 Acme Maps\nEurope \n", "v1.2", u"Acme", "rest"},
        {"one line, no sign", u"Plain [x]", "Plain ", "x", u"", ""},
        {"a holder longer than the field", u"\u00A9" + longHolder, "\xC2\xA9" + std::string(70, 'x'), "",
         std::u16string(64, u'x'), ""},
        {"the sign at the end", u"Name \u00A9", "Name \xC2\xA9", "", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CONTENT_HEADER_TEXT parsed = CONTENT_HEADER_TEXT::Parse(c.header);
        EXPECT_EQ(Text(FromStd(parsed.text)), c.text);
        EXPECT_EQ(Text(FromStd(parsed.tag)), c.tag);
        EXPECT_EQ(parsed.holder, c.holder);
        EXPECT_EQ(Text(FromStd(parsed.rest)), c.rest);
    }
}

// 400 KB of brackets in a header: every '[' used to search the rest of the
// text for its ']'. The guard only catches a hang.
TEST(ContentHeaderTextTest, ManyOpenBracketsAreReadInOnePass) {
    // 200000 characters of two bytes each make the 400 KB.
    const std::u16string opens(200000, u'[');
    const std::u16string pairs = [] {
        std::u16string text;
        for (int i = 0; i < 100000; ++i) text += u"[]";
        return text;
    }();
    struct Case {
        const char* name;
        std::u16string header;
        std::u16string text;
        std::u16string tag;
    };
    // Without a closing bracket all the text stays. With one at the very end, the tag runs from
    // the first '[' to it and so holds the other 199999 brackets, leaving no text. Empty pairs
    // vanish and leave an empty tag, and unclosed brackets after a real tag do not replace it.
    const Case cases[] = {
        {"no closing bracket", opens, opens, u""},
        {"one closing bracket at the end", opens + u"]", u"", opens.substr(1)},
        {"empty pairs", pairs, u"", u""},
        {"a tag, then open brackets", u"x[t]" + opens, u"x" + opens, u"t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The promise outlives a parse that the guard gave up on.
        auto done = std::make_shared<std::promise<CONTENT_HEADER_TEXT>>();
        std::future<CONTENT_HEADER_TEXT> result = done->get_future();
        // Detached, because joining a parse that hangs would hang the test as well. The thread
        // owns a copy of the header and a share of the promise, so it can outlive this loop pass.
        std::thread([done, header = c.header] { done->set_value(CONTENT_HEADER_TEXT::Parse(header)); }).detach();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the parse hangs";
        const CONTENT_HEADER_TEXT parsed = result.get();
        // Compared inside EXPECT_TRUE so that a failure prints the length and not hundreds of
        // thousands of characters.
        EXPECT_TRUE(parsed.text == c.text) << parsed.text.size();
        EXPECT_TRUE(parsed.tag == c.tag) << parsed.tag.size();
        EXPECT_TRUE(parsed.rest.empty());
    }
}

TEST(ContentRowTextsTest, DatesAndFileTitles) {
    // Noon UTC on 29 February 2024, written as year, month and day with two digits each.
    EXPECT_EQ(Text(FromStd(ContentDateText(1709208000u))), "[240229]");
    // Exactly midnight UTC on 7 March 2015: a date taken in a local time west of it would show the
    // 6th.
    EXPECT_EQ(Text(FromStd(ContentDateText(1425686400u))), "[150307]");
    // Zero stands for no date and gives an empty text, not the first day of 1970.
    EXPECT_EQ(Text(FromStd(ContentDateText(0))), "");
    // The title lies between the last backslash and the extension, so the dot in the folder "b.c"
    // does not cut it. A name that is only an extension gives an empty title.
    EXPECT_EQ(Text(FromStd(ContentFileTitle(u"\\a\\b.c\\abc.dat"))), "abc");
    EXPECT_EQ(Text(FromStd(ContentFileTitle(u"\\a\\.dat"))), "");
}

TEST_F(ContentRowTest, ATimeStampShowsAsItsDateAndAnUnnamedRowAsUnknown) {
    SetDictionary("Unknown=Unbekannt\n");
    // Code, header and path are all empty, so no source of a name is left and the row shows the
    // dictionary's text for "Unknown".
    CONTENT_ITEM item = MakeItem(0, 0, "");
    item.timestamp = 1709208000u;
    CONTENT_ROW row(item, nullptr, 0);
    EXPECT_EQ(Text(row.Timestamp().Get()), "[240229]");
    EXPECT_EQ(Text(row.Name().Get()), "Unbekannt");
}

TEST_F(ContentRowTest, VectorListsAnswerOnlyForTheirRowsAndNeverDeleteThem) {
    auto list = std::make_unique<MODEL_VECTOR_LIST<CATEGORY_ROW>>();
    // An empty list answers null for indices before, at and past its start, even after such an
    // index was set as the current one.
    for (int32_t index : {-1, 0, 3}) {
        list->SetCurrentIndex(index);
        EXPECT_EQ(list->GetSize(), 0);
        EXPECT_EQ(list->GetItem(0), nullptr);
        EXPECT_EQ(list->GetCurrentItem(), nullptr);
    }
    EXPECT_EQ(list->GetMember(0, "@first", 6), nullptr);
    std::vector<std::unique_ptr<CATEGORY_ROW>> rows;
    for (int32_t id : {1, 2, 3}) {
        rows.push_back(std::make_unique<CATEGORY_ROW>(Wide("row"), id));
        // The list stores bare pointers; the vector of unique pointers stays the owner.
        list->Rows().push_back(rows.back().get());
    }
    // The rows were put straight into the list's vector, so the list is told of the change
    // afterwards.
    list->NotifyAllItemsChanged();
    // "@-1" counts from the end and gives the last of the three rows; the 3 is the length of the
    // name.
    EXPECT_EQ(list->GetMember(0, "@-1", 3), rows[2].get());
    // Index 3 is one past the last row and gives null.
    EXPECT_EQ(list->GetItem(3), nullptr);
    list->SetCurrentIndex(1);
    EXPECT_EQ(list->GetCurrentItem(), rows[1].get());
    // Destroys the list first, so that the read below touches a row after its list is gone.
    list.reset();
    // The rows outlive the list (the sanitizer build checks the deletes).
    EXPECT_EQ(rows[2]->GetId(), 3);
}

}  // namespace
}  // namespace content_list_test
