// User lists in the saved state: the rows file ("save", "load", the skin's
// copy, a `default` naming a file), the names scripts may give, and the
// order file ("save_order", "load_order").
#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "basic/some_model.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/simple_bool_model.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "tests/services/support/service_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_builder.h"
#include "ui/lists/userlists/userlist_file_io.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_order.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace userlist_files_test {
namespace {

using userlist_test::DEFINITION_LIST;
using userlist_test::Show;
using Names = std::vector<std::string>;

// The skin's common folder is "skin/common" of root "app".
class FAKE_THEMES : public PATHS_ONLY_THEME_MANAGER {
public:
    // The output is emptied first, so a kind other than 2 yields an empty path. For kind 2 the
    // name is put after the folder: "ui/userlists/shipped" becomes
    // "skin/common/ui/userlists/shipped".
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override {
        out = WSTRING();
        if (kind != 2) return;
        out = services_test::Wide("skin/common/");
        out.Append(name.GetText(), name.GetLength());
    }
};

class THEMES_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_THEMES(); }
};

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(char(value));
    return out;
}

// Writes the low byte first whatever the machine's own order: 0x42000024 becomes 24 00 00 42. The
// cast to char keeps the low eight bits of the shifted value.
std::string Words(std::initializer_list<uint32_t> values) {
    std::string out;
    for (uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(char(value >> shift));
    }
    return out;
}

std::string Utf16(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) {
        out.push_back(char(unit & 0xFF));
        out.push_back(char(unit >> 8));
    }
    return out;
}

class UserListFilesTest : public services_test::ServiceTest {
protected:
    void Boot() override {
        ServiceTest::Boot();
        // The entry holds the address of themesFactory_, a fixture member and no local, because
        // Create may be called long after Boot has returned.
        const IMPL_ENTRY entries[] = {{&themesFactory_, &ITHEME_MANAGER::NAME(), "FAKE_THEMES", 0}};
        repository_->RegisterImplementations(&executable_, entries, 1);
        repository_->RegisterFactories(entries, 1);
    }

    // Calls the member through the list's model face with the arguments.
    void Call(USERLIST& list, const char* member, std::vector<VARIANT> arguments) {
        // The ASSERT returns from this helper alone; the test goes on after a failed Call. Asking
        // for MODEL_KIND_CALL is what the unchecked cast to CALL_MODEL below rests on.
        IMODEL* model = list.GetModelFace().GetMember(MODEL_KIND_CALL, member, int32_t(std::strlen(member)));
        ASSERT_NE(model, nullptr) << member;
        VARIANT_ARRAY stack;
        // The stack gets a copy of the argument and the original is cleared, so a caller can pass
        // temporaries and has nothing to clear afterwards.
        for (VARIANT& argument : arguments) {
            stack.AddCopy(argument);
            argument.Clear();
        }
        CALL_ARGS args(&stack, 0, stack.GetCount(), -1);
        static_cast<CALL_MODEL*>(model)->Invoke(args);
    }

    // The saved file's bytes on disk, once the lazy writer wrote what the
    // test expects there (or, when it never does, what is there).
    std::string Saved(const std::string& name, const std::string& expected) {
        const std::string path = "/userdata/userlists/" + name;
        auto content = [&] { return device_.Exists(path) ? device_.Read(path) : "<none>"; };
        Eventually([&] { return content() == expected; });
        return content();
    }
    void WriteSaved(const std::string& name, const std::string& bytes) {
        device_.MakeFolder("/userdata/userlists");
        device_.Write("/userdata/userlists/" + name, bytes);
    }

    static Names FirstCells(const USERLIST& list) {
        Names cells;
        for (const auto& row : list.GetRows()) cells.push_back(Show(row->GetCell(0)));
        return cells;
    }
    static Names Rows(const USERLIST& list) {
        Names rows;
        for (const auto& row : list.GetRows()) {
            std::string text;
            for (const std::string& cell : userlist_test::ShowRow(*row)) text += (text.empty() ? "" : "|") + cell;
            rows.push_back(text);
        }
        return rows;
    }

    THEMES_FACTORY themesFactory_;
    USERLISTMODEL types_;
};

TEST_F(UserListFilesTest, SavingWritesTheRowsFileByteForByte) {
    struct Case {
        const char* name;
        const char* lines;   // rows added before saving
        std::string bytes;
    };
    // The file starts with the mark FF FE, holds 16-bit units low byte first, parts the cells with
    // ';' and ends a row with CR LF. Inside a text, ';' and '"' get a backslash and a line feed
    // becomes \n. A list without rows gives an empty file with no mark.
    const Case cases[] = {
        {"a row with ';' in a text", "a\\;b;12\n",
         Bytes({0xFF, 0xFE, 'a', 0, '\\', 0, ';', 0, 'b', 0, ';', 0, '1', 0, '2', 0, 0x0D, 0, 0x0A, 0})},
        {"no rows", "", ""},
        {"a line feed and a double quote", "x\\ny\";3\n",
         Utf16(u"\xFEFFx\\ny\\\";3\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEFINITION_LIST list(types_, "s:str;n:int");
        list->AddLinesFromText(services_test::Wide(c.lines));
        Call(*list, "save", {ui_test::Narrow("f")});
        // The cases share the name "f", so the file may still hold the bytes of the case before;
        // Saved waits until the expected ones are there.
        EXPECT_EQ(Saved("f", c.bytes), c.bytes);
    }
}

TEST_F(UserListFilesTest, ARowIsWrittenAsItsCellTextsInColumnOrder) {
    DEFINITION_LIST list(types_, "n:int;w:wstr");
    // The second input line is a lone ';', which makes two empty fields: the int is written back
    // as 0, and the wide text stays empty.
    list->AddLinesFromText(services_test::Wide("3;x\n;\n"));
    ASSERT_EQ(list->GetRows().size(), 2u);
    std::u16string line = u"kept";
    WriteUserListRow(list->GetColumns(), *list->GetRows()[0], line);
    EXPECT_EQ(line, u"kept3;x\r\n") << "appended to what the line holds";
    line.clear();
    WriteUserListRow(list->GetColumns(), *list->GetRows()[1], line);
    EXPECT_EQ(line, u"0;\r\n") << "an empty int field reads as its default";
}

TEST_F(UserListFilesTest, ASavedListLoadsBackAndLoadingAppends) {
    DEFINITION_LIST saved(types_, "s:str;n:int");
    saved->AddLinesFromText(services_test::Wide("a\\;b;12\nline\\nfeed;-3\n"));
    Call(*saved, "save", {ui_test::Narrow("f")});

    DEFINITION_LIST loaded(types_, "s:str;n:int");
    // No wait for the lazy writer comes between the save and this load, so the load has to find
    // the saved rows even if they have not reached the device.
    EXPECT_TRUE(loaded->LoadFile(CSTRING::ConstructLiteral("f")));
    EXPECT_EQ(Rows(*loaded), Names({"a;b|12", "line\nfeed|-3"}));
    // The name given once is kept.
    EXPECT_TRUE(loaded->LoadFile(CSTRING()));
    EXPECT_EQ(Rows(*loaded), Names({"a;b|12", "line\nfeed|-3", "a;b|12", "line\nfeed|-3"}));
    EXPECT_EQ(loaded->GetDefaultView()->GetSize(), 4);
}

TEST_F(UserListFilesTest, RowsFilesOfEveryShapeLoad) {
    struct Case {
        const char* name;
        std::string bytes;
        Names rows;
    };
    // The mark is split from the text where an 'a' follows, since \xFEFFa would be read as one
    // longer hex escape; 'q' is no hex digit and needs no split. The 32-bit mark FF FE 00 00
    // begins with the 16-bit one, so a reader has to rule out the longer one first. A missing int
    // field reads 0.
    const Case cases[] = {
        {"with the mark", Utf16(u"\xFEFF" u"a\\;b;12\r\n"), {"a;b|12"}},
        {"without the mark", Utf16(u"a\\;b;12\r\n"), {"a;b|12"}},
        {"one character", Utf16(u"q"), {"q|0"}},
        {"a lone mark", Utf16(u"\xFEFF"), {}},
        {"a mark and one character", Utf16(u"\xFEFFq"), {"q|0"}},
        {"an odd byte at the end", Utf16(u"q;5") + "\x01", {"q|5"}},
        {"a mark and an odd byte", Utf16(u"\xFEFF") + "z", {}},
        {"32-bit units with their mark", Bytes({0xFF, 0xFE, 0, 0, 'k', 0, 0, 0, ';', 0, 0, 0, '7', 0, 0, 0}),
         {"k|7"}},
        {"32-bit units without a mark", Bytes({'k', 0, 0, 0, ';', 0, 0, 0, '7', 0, 0, 0}), {"k|7"}},
        {"line feeds only", Utf16(u"a;1\nb;2\n"), {"a|1", "b|2"}},
        {"extra fields", Utf16(u"a;1;junk\r\nb;2\r\n"), {"a|1", "b|2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSaved("shape", c.bytes);
        DEFINITION_LIST list(types_, "s:str;n:int");
        // True means that a file was read, not that it gave rows: the lone mark loads too and
        // leaves the list empty.
        EXPECT_TRUE(list->LoadFile(CSTRING::ConstructLiteral("shape")));
        EXPECT_EQ(Rows(*list), c.rows);
    }
}

TEST_F(UserListFilesTest, LoadingFailsWithoutAFileOrAName) {
    DEFINITION_LIST list(types_, "s:str;n:int");
    EXPECT_FALSE(list->LoadFile(CSTRING()));          // no name yet
    EXPECT_FALSE(list->LoadFile(CSTRING::ConstructLiteral("missing")));
    // One byte is less than a single 16-bit unit and fails, whereas the two bytes of a lone mark
    // load as an empty list.
    WriteSaved("short", "a");
    EXPECT_FALSE(list->LoadFile(CSTRING::ConstructLiteral("short")));
    EXPECT_TRUE(list->GetRows().empty());
}

TEST_F(UserListFilesTest, ANameMissingFromTheSavedStateLoadsFromTheSkin) {
    // The list looks for "ui/userlists/" plus the name in the skin's common folder, which the fake
    // theme manager places at skin/common and the device shows under /app.
    device_.MakeFolder("/app/skin/common/ui/userlists");
    device_.Write("/app/skin/common/ui/userlists/shipped", Utf16(u"\xFEFF" u"from skin;4\r\n"));
    DEFINITION_LIST list(types_, "s:str;n:int");
    EXPECT_TRUE(list->LoadFile(CSTRING::ConstructLiteral("shipped")));
    EXPECT_EQ(Rows(*list), Names({"from skin|4"}));
    // Once saved, the saved state comes first.
    Call(*list, "save", {ui_test::Narrow("")});
    DEFINITION_LIST again(types_, "s:str;n:int");
    again->AddLinesFromText(services_test::Wide("other;1\n"));
    Call(*again, "save", {ui_test::Narrow("shipped")});
    DEFINITION_LIST reloaded(types_, "s:str;n:int");
    EXPECT_TRUE(reloaded->LoadFile(CSTRING::ConstructLiteral("shipped")));
    EXPECT_EQ(Rows(*reloaded), Names({"other|1"}));
}

TEST_F(UserListFilesTest, NamesThatAreNotPlainAreRefusedByAllFourMembers) {
    const char* const refused[] = {"../x", "a/b", "a\\b", "c:x", "..", ".", "tab\there"};
    const char* const members[] = {"save", "load", "save_order", "load_order"};
    for (const char* member : members) {
        for (const char* name : refused) {
            SCOPED_TRACE(std::string(member) + " " + name);
            test_support::LOG_CAPTURE log("ui");
            DEFINITION_LIST list(types_, "s:str;n:int");
            list->AddLinesFromText(services_test::Wide("a;1\n"));
            Call(*list, member, {ui_test::Narrow(name)});
            // Counted before the direct LoadFile, which refuses the same name and might log too.
            // The capture is new for this pair of member and name, so the count covers one call.
            EXPECT_EQ(log.Count("refused the file name"), 1) << log.Dump();
            EXPECT_FALSE(list->LoadFile(CSTRING::ConstructCopy(name)));
        }
        SCOPED_TRACE(std::string(member) + " without a name");
        test_support::LOG_CAPTURE log("ui");
        DEFINITION_LIST list(types_, "s:str;n:int");
        // An empty name means the one given earlier, and this new list never had one. That is
        // reported with its own message and not as a refused name.
        Call(*list, member, {ui_test::Narrow("")});
        EXPECT_EQ(log.Count("no file name"), 1) << log.Dump();
    }
    // A plain name saved last: once it is on disk, nothing else was.
    DEFINITION_LIST list(types_, "s:str;n:int");
    Call(*list, "save", {ui_test::Narrow("plain")});
    EXPECT_EQ(Saved("plain", ""), "");
    EXPECT_FALSE(device_.Exists("/userdata/x"));
    EXPECT_FALSE(device_.Exists("/userdata/b"));
    EXPECT_FALSE(device_.Exists("/userdata/userlists/b"));
    EXPECT_FALSE(device_.Exists("/x"));
    const std::string long129(129, 'n');
    EXPECT_FALSE(IsPlainListFileName(long129.data(), int32_t(long129.size())));
    // The length argument decides, not a terminator, so one buffer serves both sides of the limit:
    // 128 characters pass, 129 do not.
    EXPECT_TRUE(IsPlainListFileName(long129.data(), 128));
}

// A view that counts the refreshes the list asks of it.
class COUNTING_VIEW : public USERLIST_VIEW {
public:
    COUNTING_VIEW(USERLIST& list, int* refreshes) : USERLIST_VIEW(list), refreshes_(refreshes) {}
    void Refresh() override {
        ++*refreshes_;
        USERLIST_VIEW::Refresh();
    }

private:
    int* refreshes_;
};

TEST_F(UserListFilesTest, TheOrderFilePutsTheNamedRowsFirst) {
    struct Case {
        const char* name;
        std::string file;
        Names order;
        int refreshes;
    };
    // A file is the magic, then row numbers in the wanted order, then optionally 0xFFFFFFFF, a key
    // column and zero-ended strings. Rows not named follow in their earlier order: 9, 2, 0 skips
    // 9, places r2 and r0, and leaves r1 last. With the right magic the views are refreshed once
    // even if nothing moves; with a wrong or cut one, nothing happens. The key strings contain
    // zeros, so their length, 6, is given.
    const Case cases[] = {
        {"the file's order", Words({0x42000024, 2, 0, 1}), {"r2", "r0", "r1"}, 1},
        {"a number no row has", Words({0x42000024, 9, 2, 0}), {"r2", "r0", "r1"}, 1},
        {"numbers after every row was placed", Words({0x42000024, 1, 0, 2, 1, 0}), {"r1", "r0", "r2"}, 1},
        {"a partial word at the end", Words({0x42000024, 2}) + "\x01\x00", {"r2", "r0", "r1"}, 1},
        {"the magic alone", Words({0x42000024}), {"r0", "r1", "r2"}, 1},
        {"a wrong magic", Words({0x42000025, 2, 0, 1}), {"r0", "r1", "r2"}, 0},
        {"too short for the magic", "\x24\x00", {"r0", "r1", "r2"}, 0},
        {"a key column outside the columns", Words({0x42000024, 1, 0xFFFFFFFF, 7}) + std::string("r0\0zz\0", 6),
         {"r1", "r0", "r2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSaved("o", c.file);
        DEFINITION_LIST list(types_, "id:str;n:int");
        list->AddLinesFromText(services_test::Wide("r0;0\nr1;1\nr2;2\n"));
        int refreshes = 0;
        list->AddView(std::make_unique<COUNTING_VIEW>(*list, &refreshes));
        Call(*list, "load_order", {ui_test::Narrow("o")});
        // Zeroed after the first load so that just the second one is counted; that one uses the
        // name "o" kept from the first.
        refreshes = 0;
        Call(*list, "load_order", {ui_test::Narrow("")});
        // The second load finds the rows in the file's order already.
        EXPECT_EQ(FirstCells(*list), c.order);
        EXPECT_EQ(refreshes, c.refreshes);
        // A key column of -1 means there is none. The last case names column 7 on a list of two
        // columns: its order is applied and its key part ignored.
        EXPECT_EQ(list->PeekOrderRecord()->GetKeyColumn(), -1);
    }
}

// Rows are numbered as they were added, a 0, b 1, c 2, and keep their numbers through the sort.
// Sorted descending, the list stands c, b, a and is saved as 2, 1, 0; the rebuilt list numbers its
// rows the same way, so the file fits it.
TEST_F(UserListFilesTest, ASavedOrderAppliesToAListBuiltAgain) {
    {
        DEFINITION_LIST list(types_, "id:str;n:int");
        list->AddLinesFromText(services_test::Wide("a;0\nb;1\nc;2\n"));
        Call(*list, "save_order", {ui_test::Narrow("r")});
        EXPECT_EQ(Saved("r", Words({0x42000024, 0, 1, 2})), Words({0x42000024, 0, 1, 2}));
        list->Sort(0, true);
        Call(*list, "save_order", {ui_test::Narrow("")});
        EXPECT_EQ(Saved("r", Words({0x42000024, 2, 1, 0})), Words({0x42000024, 2, 1, 0}));
    }
    DEFINITION_LIST rebuilt(types_, "id:str;n:int");
    rebuilt->AddLinesFromText(services_test::Wide("a;0\nb;1\nc;2\n"));
    Call(*rebuilt, "load_order", {ui_test::Narrow("r")});
    EXPECT_EQ(FirstCells(*rebuilt), Names({"c", "b", "a"}));
}

TEST_F(UserListFilesTest, RecordedKeysSaveAndComeBackOnARebuiltList) {
    {
        DEFINITION_LIST list(types_, "n:int;id:str");
        list->AddLinesFromText(services_test::Wide("0;a.x\n1;b.y\n"));
        USERLIST_ORDER* order = list->GetOrderRecord();
        order->SetKeyColumn(1);
        USERLIST_ROW* first = list->GetRows()[0].get();
        order->RecordKey(first, CSTRING::ConstructLiteral("a.x"));
        // The first key recorded for a row stays, so "ignored" is dropped and "a.x" remains the
        // initial key.
        order->RecordKey(first, CSTRING::ConstructLiteral("ignored"));
        static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(first->GetCell(1))
            ->Set(CSTRING::ConstructLiteral("renamed"));
        Call(*list, "save_order", {ui_test::Narrow("k")});
        // After the row numbers 0 and 1 come the end marker and key column 1, then the initial key
        // paired with the present cell text. "a.x", zero, "renamed", zero make 12 bytes, and the
        // explicit length keeps the zeros in the string. Row b.y has no recorded key, so no pair
        // is written for it.
        const std::string expected = Words({0x42000024, 0, 1, 0xFFFFFFFF, 1}) + std::string("a.x\0renamed\0", 12);
        EXPECT_EQ(Saved("k", expected), expected);
    }
    DEFINITION_LIST rebuilt(types_, "n:int;id:str");
    rebuilt->AddLinesFromText(services_test::Wide("0;a.x\n1;b.y\n"));
    Call(*rebuilt, "load_order", {ui_test::Narrow("k")});
    EXPECT_EQ(Rows(*rebuilt), Names({"0|renamed", "1|b.y"}));
    EXPECT_EQ(rebuilt->PeekOrderRecord()->GetKeyColumn(), 1);
    // The initial key stays recorded for the next save.
    Call(*rebuilt, "save_order", {ui_test::Narrow("k2")});
    const std::string expected = Words({0x42000024, 0, 1, 0xFFFFFFFF, 1}) + std::string("a.x\0renamed\0", 12);
    EXPECT_EQ(Saved("k2", expected), expected);
}

TEST_F(UserListFilesTest, RemovedRowsLeaveTheOrderRecord) {
    DEFINITION_LIST list(types_, "id:str;n:int");
    list->AddLinesFromText(services_test::Wide("a;0\nb;1\nc;2\n"));
    USERLIST_ORDER* order = list->GetOrderRecord();
    USERLIST_ROW* middle = list->GetRows()[1].get();
    order->SetKeyColumn(0);
    order->RecordKey(middle, CSTRING::ConstructLiteral("b"));
    // RemoveRow here and Splice below are two ways for a row to go, and both must reach the order
    // record. Row d is given 3 although two rows are left at that point, since numbers are not
    // reused.
    list->RemoveRow(middle);
    list->AddLinesFromText(services_test::Wide("d;3\n"));
    list->Splice(0, 1, {});
    Call(*list, "save_order", {ui_test::Narrow("gone")});
    // Row c kept 2, row d got 3; the removed rows and their keys are gone.
    EXPECT_EQ(Saved("gone", Words({0x42000024, 2, 3})), Words({0x42000024, 2, 3}));
}

// The order record stands among the views but is no list model of its
// own: it keeps no members, has no face, script object or current row, and
// answers the list it serves.
TEST_F(UserListFilesTest, TheOrderRecordAnswersOnlyItsList) {
    DEFINITION_LIST list(types_, "id:str;n:int");
    list->AddLinesFromText(services_test::Wide("a;0\nb;1\n"));
    ASSERT_NE(list->GetModelFace().GetMember(MODEL_KIND_CALL, "load_order", 10), nullptr);
    USERLIST_ORDER* order = list->PeekOrderRecord();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(list->GetViews().back().get(), order) << "made on the lookup and added to the views";
    EXPECT_EQ(&order->GetList(), list.Get());
    EXPECT_EQ(order->GetListFace(), nullptr);
    EXPECT_EQ(order->CreateScriptObject(), nullptr);
    // Row 0 exists, so the null below shows that the record takes no current row, rather than that
    // the index was out of range.
    order->SetCurrentIndex(0);
    EXPECT_EQ(order->GetCurrentRow(), nullptr);

    struct COUNTED_MODEL : SIMPLE_BOOL_MODEL {
        explicit COUNTED_MODEL(int* deaths) : deaths_(deaths) {}
        ~COUNTED_MODEL() override { ++*deaths_; }
        int* deaths_;
    };
    int deaths = 0;
    COUNTED_MODEL borrowed(&deaths);
    order->SetMember("kept", &borrowed);
    // The record stores neither model. The borrowed one stands on the stack and must not be
    // deleted; the owned one must be deleted on the spot, as nobody else will do it. A count of 1
    // shows both.
    order->SetOwnedMember("owned", new COUNTED_MODEL(&deaths));
    EXPECT_EQ(deaths, 1) << "an owned model handed to the record dies at once";
    EXPECT_EQ(order->FindMember("kept", 4), nullptr);
    EXPECT_EQ(order->FindMember("owned", 5), nullptr);

    // The views that list models do show keep their answers.
    USERLIST_VIEW* view = list->GetDefaultView();
    EXPECT_EQ(view->GetListFace(), view);
    view->SetCurrentIndex(1);
    ASSERT_NE(view->GetCurrentRow(), nullptr);
    EXPECT_EQ(view->GetCurrentRow(), list->GetRows()[1].get());
    // Scripts still reach the default view by name.
    VARIANT face;
    ASSERT_TRUE(list->GetProperty(GetGlobalAtomTable()->Intern("list", true), face));
    EXPECT_EQ(face.GetType(), VT_OBJECT);
    face.Clear();
}

TEST_F(UserListFilesTest, ADefaultNamingAFileLoadsItInPlaceOfLaterRowsAndDefaults) {
    WriteSaved("rows", Utf16(u"\xFEFF" u"from file\r\n"));
    struct Case {
        const char* file;
        Names rows;
    };
    // A file that loads ends the reading of rows, so "after" is dropped. With a missing file or a
    // refused name the default node has no effect, and "after" is read as usual.
    const Case cases[] = {
        {"rows", {"before", "from file"}},
        {"missing", {"before", "after"}},
        {"../rows", {"before", "after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PARSE_NODE_ARRAY nodes;
        PARSE_NODE* root = nodes.Append();
        root->tag = GetDescriptionAtoms().userlist;
        ParseNode_AddCell(*root, userlist_test::Atom("s"))->value.SetString("str");
        auto child = [&](const char* tag, const char* attribute, const char* value) {
            PARSE_NODE* node = nodes.AppendChild(&nodes[0]);
            node->tag = userlist_test::Atom(tag);
            ParseNode_AddCell(*node, userlist_test::Atom(attribute))->value.SetString(value);
        };
        child("row", "s", "before");
        child("default", "FILENAME", c.file);
        child("row", "s", "after");
        USERLIST* list = BuildUserList(types_, nodes[0]);
        EXPECT_EQ(FirstCells(*list), c.rows);
        list->Release();
    }
}

}  // namespace
}  // namespace userlist_files_test
