// User lists: splicing, resizing, sorting and adding rows, and the members
// that model paths reach ("@column=value", the operations' call models,
// "unfiltered_list").
#include "ui/lists/userlists/userlist.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/userlists/userlist_call_adapter.h"
#include "ui/lists/userlists/userlist_model_service.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_sort.h"
#include "ui/lists/userlists/userlist_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace userlist_operations_test {
namespace {

using ui_test::Int;
using userlist_test::Show;
using userlist_test::DEFINITION_LIST;
using Names = std::vector<std::string>;

// A view that logs what the list tells it.
class LOGGING_VIEW : public USERLIST_VIEW {
public:
    LOGGING_VIEW(USERLIST& list, std::vector<std::string>* log) : USERLIST_VIEW(list), log_(log) {}
    // Each notice is logged first and then passed to the base class, which keeps the view's own
    // rows up to date. Without that call the comparisons between view and list would fail.
    void RowAdded(USERLIST_ROW* row) override {
        log_->push_back("added");
        USERLIST_VIEW::RowAdded(row);
    }
    void RowRemoved(USERLIST_ROW* row) override {
        log_->push_back("removed");
        USERLIST_VIEW::RowRemoved(row);
    }
    void Refresh() override {
        log_->push_back("refreshed");
        USERLIST_VIEW::Refresh();
    }

private:
    std::vector<std::string>* log_;
};

// A text type whose models log their end.
class LOGGED_MODEL : public CSTRING_VALUE_MODEL {
public:
    // The parameter has been moved from by the time the body runs, so Set reads text_. The
    // separate copy also gives the destructor a name to log without asking the model.
    LOGGED_MODEL(std::vector<std::string>* log, std::string text) : log_(log), text_(std::move(text)) {
        Set(CSTRING::ConstructFromChars(text_.data(), int32_t(text_.size())));
    }
    ~LOGGED_MODEL() override { log_->push_back("destroyed " + text_); }

private:
    std::vector<std::string>* log_;
    std::string text_;
};

// Every cell of a column with this type holds a LOGGED_MODEL, so destroying a row leaves one
// "destroyed" entry for each such cell. The tests can thus see when rows die without hooks in the
// row class.
class LOGGED_KIND : public VALUE_KIND {
public:
    explicit LOGGED_KIND(std::vector<std::string>* log) : log_(log) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return TAGGED_MODEL::Owned(new LOGGED_MODEL(log_, std::string(text.text, size_t(text.length))));
    }
    // The value itself is ignored; cells made this way all read "value".
    TAGGED_MODEL CreateFromValue(const VARIANT&) override { return CreateFromText(CSTRING_REF("value", 5)); }
    void FormatValue(IMODEL*, WCHAR_RANGE&) override {}
    int32_t GetModelKind() const override { return MODEL_KIND_CSTRING; }
    const char* GetTypeName() const override { return "logged"; }

private:
    std::vector<std::string>* log_;
};

WSTRING Wide(const std::u16string& text) {
    WSTRING wide;
    wide.AssignChars(text.data(), int32_t(text.size()));
    return wide;
}

// Column 0 of each row of the list, or of the view.
Names NamesOf(const USERLIST& list) {
    Names names;
    for (const auto& row : list.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

// Reads the rows the view holds. Comparing the result with the overload for the list shows whether
// the view has followed a change.
Names NamesOf(const USERLIST_VIEW& view) {
    Names names;
    for (USERLIST_ROW* row : view.GetRows()) names.push_back(Show(row->GetCell(0)));
    return names;
}

// Rows from the lines of the text, without telling the views.
void Fill(USERLIST& list, const std::u16string& lines) {
    list.AddLinesFromText(Wide(lines));
}

// Invokes the list member with the arguments, which it releases.
void Call(USERLIST& list, const char* member, std::vector<VARIANT> arguments) {
    IMODEL* model = list.GetModelFace().GetMember(MODEL_KIND_CALL, member, int32_t(std::strlen(member)));
    VARIANT_ARRAY stack;
    // Arguments are copied and cleared before the member is checked, so they are released even
    // when the assertion below leaves the function early.
    for (VARIANT& argument : arguments) {
        stack.AddCopy(argument);
        argument.Clear();
    }
    ASSERT_NE(model, nullptr) << member;
    CALL_ARGS args(&stack, 0, stack.GetCount(), -1);
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

class UserListOperationsTest : public ::testing::Test {
protected:
    USERLISTMODEL types_;
};

// --- Splice ---

TEST_F(UserListOperationsTest, SpliceReplacesTheRangeRefreshesOnceThenDestroysTheRows) {
    // A negative start counts from the end: -1 removes r4, and -2 with TO_END replaces r3 and r4.
    // A start of 5, just past the last row, appends. A start beyond that, or a count of 0 with
    // nothing to add, changes nothing and must not refresh the views either.
    struct Case {
        int32_t start;
        int32_t count;
        std::vector<const char*> added;
        Names expected;
        int refreshes;
    } cases[] = {
        {1, 1, {}, {"r0", "r2", "r3", "r4"}, 1},
        {1, USERLIST::TO_END, {}, {"r0"}, 1},
        {-1, 1, {}, {"r0", "r1", "r2", "r3"}, 1},
        {-2, USERLIST::TO_END, {"x"}, {"r0", "r1", "r2", "x"}, 1},
        // New rows fill the freed places, the rest go in after them.
        {1, 1, {"x", "y"}, {"r0", "x", "y", "r2", "r3", "r4"}, 1},
        {1, 3, {"x"}, {"r0", "x", "r4"}, 1},
        {5, 0, {"x"}, {"r0", "r1", "r2", "r3", "r4", "x"}, 1},
        {9, 2, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
        {2, 0, {}, {"r0", "r1", "r2", "r3", "r4"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        // The type lives on the stack next to the log. Both must outlast the list, whose cells are
        // made by the type and write to the log when they die, so the list is released before the
        // loop body ends.
        LOGGED_KIND kind(&log);
        auto* list = new USERLIST();
        list->GetColumns().Add(&kind, "name", 4, 0);
        list->AddView(std::make_unique<LOGGING_VIEW>(*list, &log));
        Fill(*list, u"r0\nr1\nr2\nr3\nr4\n");
        std::vector<std::unique_ptr<USERLIST_ROW>> rows;
        for (const char* name : c.added) {
            rows.push_back(std::make_unique<USERLIST_ROW>(list->GetColumns()));
            rows.back()->SetCell(0, TAGGED_MODEL::Owned(new LOGGED_MODEL(&log, name)));
        }
        // Drops everything the setup logged, so the entries counted below come from Splice alone.
        log.clear();
        list->Splice(c.start, c.count, std::move(rows));
        EXPECT_EQ(NamesOf(*list), c.expected) << c.start << "," << c.count;
        EXPECT_EQ(NamesOf(*list->GetDefaultView()), c.expected) << c.start << "," << c.count;
        // One refresh, and only after it do the removed rows go.
        const int refreshes = int(std::count(log.begin(), log.end(), "refreshed"));
        EXPECT_EQ(refreshes, c.refreshes) << c.start << "," << c.count;
        // A "destroyed" entry at the front would mean that a row died while the view could still
        // point to it.
        if (!log.empty() && c.refreshes > 0) {
            EXPECT_EQ(log.front(), "refreshed") << c.start;
        }
        // Every entry that is not a refresh counts as a destroyed row. For {1, 3, {"x"}} three
        // rows die and three remain, which equals the five original rows plus the one added.
        const size_t destroyed = log.size() - size_t(refreshes);
        EXPECT_EQ(destroyed + c.expected.size(), 5u + c.added.size()) << c.start << "," << c.count;
        // Destroying the remaining rows writes to the log once more, so this has to happen while
        // the log exists, and after the counts have been taken.
        list->Release();
    }
}

// --- Resize, clear, add ---

TEST_F(UserListOperationsTest, ResizeAppendsDefaultRowsOneNoticeEachAndShrinksWithOneRefresh) {
    // From five rows, resize to 7 adds two default rows with a notice each, resize to 5 tells the
    // views nothing, and a negative size empties the list like clear. "add" makes one row of its
    // whole text, line feed included, so it sends one notice. "add_multiple" makes three rows here
    // but refreshes the views only once.
    struct Case {
        const char* member;
        std::vector<VARIANT> arguments;
        Names expected;
        std::vector<std::string> log;
    } cases[] = {
        {"resize", {Int(7)}, {"r0", "r1", "r2", "r3", "r4", "dflt", "dflt"}, {"added", "added"}},
        {"resize", {Int(5)}, {"r0", "r1", "r2", "r3", "r4"}, {}},
        {"resize", {Int(2)}, {"r0", "r1"}, {"refreshed"}},
        {"resize", {Int(-1)}, {}, {"refreshed"}},
        {"clear", {}, {}, {"refreshed"}},
        {"add", {ui_test::Wide(u"a;b\nc")}, {"r0", "r1", "r2", "r3", "r4", "a"}, {"added"}},
        {"add_multiple", {ui_test::Wide(u"x;1\ny\nz")}, {"r0", "r1", "r2", "r3", "r4", "x", "y", "z"}, {"refreshed"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        DEFINITION_LIST list(types_, "name:str=dflt;n:int=3");
        list->AddView(std::make_unique<LOGGING_VIEW>(*list, &log));
        Fill(*list, u"r0\nr1\nr2\nr3\nr4");
        log.clear();
        Call(*list, c.member, c.arguments);
        EXPECT_EQ(NamesOf(*list), c.expected) << c.member;
        // View 0 is the default view that the list already had; the logging view was added after
        // it and is view 1.
        EXPECT_EQ(NamesOf(*list->GetViews()[1]), c.expected) << c.member;
        EXPECT_EQ(log, c.log) << c.member;
    }
}

TEST_F(UserListOperationsTest, AddKeepsLineFeedsInsideTheFieldAndAddMultipleReadsLines) {
    DEFINITION_LIST list(types_, "name:str;n:int=7");
    Call(*list, "add", {ui_test::Wide(u"two\nlines;5")});
    // The third field has no column and is dropped. The empty line still makes a row, with an
    // empty name and the default 7 for n, so three rows join the one from "add".
    Call(*list, "add_multiple", {ui_test::Wide(u"a;1;extra\n\nb")});
    ASSERT_EQ(list->GetRows().size(), 4u);
    EXPECT_EQ(Show(list->GetRows()[0]->GetCell(0)), "two\nlines");
    EXPECT_EQ(Show(list->GetRows()[0]->GetCell(1)), "5");
    EXPECT_EQ(Show(list->GetRows()[1]->GetCell(1)), "1");
    EXPECT_EQ(Show(list->GetRows()[2]->GetCell(0)), "");
    EXPECT_EQ(Show(list->GetRows()[2]->GetCell(1)), "7");
    EXPECT_EQ(Show(list->GetRows()[3]->GetCell(0)), "b");
}

// --- Sorting ---

using MAKE = std::function<IMODEL*()>;

// Answers a recipe and not a model. The value is captured by copy, and each call makes a new model
// that the caller must take over, so the case tables own no models and nothing leaks when an entry
// is not used.
template <typename MODEL, typename T>
MAKE Value(T value) {
    return [value]() {
        auto* model = new MODEL();
        model->Set(value);
        return static_cast<IMODEL*>(model);
    };
}

MAKE Text(const char* text) { return Value<CSTRING_VALUE_MODEL>(CSTRING::ConstructCopy(text)); }
MAKE Coor(int32_t longitude, int32_t latitude) {
    GCOOR c;
    c.longitude = longitude;
    c.latitude = latitude;
    return Value<GCOOR_VALUE_MODEL>(c);
}

TEST_F(UserListOperationsTest, SortOrdersByTheColumnsValueAndKeepsEqualRowsInOrder) {
    // NaN compares false with every number, itself included, so plain "less than" would give it no
    // fixed place. The sort has to rank it explicitly: -1.0 and 2.5 come first, then the two NaN
    // rows in their original order.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The values are chosen to expose a wrong comparison. As signed numbers, a qword with all bits
    // set would be -1 and fall behind 1. Bytewise, "B" (0x42) comes before "ab" (0x61) and "b"
    // (0x62), and the byte 0xC3 comes last only if bytes are unsigned. Values of different kinds
    // compare as equal, so those rows keep their places.
    struct Case {
        const char* what;
        std::vector<MAKE> values;   // of rows r0, r1 ...
        // The list has columns 0 and 1, so 2 and -1 are out of range and must leave the order
        // alone.
        int32_t column;
        // Descending is not the ascending result read backwards. For the keys 1, 0, 1, 0 it gives
        // r0, r2, r1, r3, with equal rows still in their first order, where a reversal would give
        // r2, r0, r3, r1.
        bool descending;
        Names expected;
    } cases[] = {
        {"column out of range", {Value<INT_VALUE_MODEL>(2), Value<INT_VALUE_MODEL>(1)}, 2, false, {"r0", "r1"}},
        {"negative column", {Value<INT_VALUE_MODEL>(2), Value<INT_VALUE_MODEL>(1)}, -1, false, {"r0", "r1"}},
        {"int ascending",
         {Value<INT_VALUE_MODEL>(2), Value<INT_VALUE_MODEL>(-5), Value<INT_VALUE_MODEL>(1)},
         0, false, {"r1", "r2", "r0"}},
        {"equal keys keep order",
         {Value<INT_VALUE_MODEL>(1), Value<INT_VALUE_MODEL>(0), Value<INT_VALUE_MODEL>(1), Value<INT_VALUE_MODEL>(0)},
         0, false, {"r1", "r3", "r0", "r2"}},
        {"equal keys keep order descending",
         {Value<INT_VALUE_MODEL>(1), Value<INT_VALUE_MODEL>(0), Value<INT_VALUE_MODEL>(1), Value<INT_VALUE_MODEL>(0)},
         0, true, {"r0", "r2", "r1", "r3"}},
        {"qword descending, all bits first",
         {Value<QWORD_VALUE_MODEL>(uint64_t(1)), Value<QWORD_VALUE_MODEL>(~uint64_t(0)),
          Value<QWORD_VALUE_MODEL>(uint64_t(1) << 63)},
         0, true, {"r1", "r2", "r0"}},
        {"coordinate: longitude, then latitude",
         {Coor(5, 1), Coor(-3, 9), Coor(5, -2), Coor(-3, 2)}, 0, false, {"r3", "r1", "r2", "r0"}},
        {"bool: false first",
         {Value<BOOL_VALUE_MODEL>(true), Value<BOOL_VALUE_MODEL>(false)}, 0, false, {"r1", "r0"}},
        {"text byte-wise",
         {Text("b"), Text("B"), Text("ab"), Text("\xC3\xA4")}, 0, false, {"r1", "r2", "r0", "r3"}},
        {"an int and a text are equal", {Text("z"), Value<INT_VALUE_MODEL>(1)}, 0, false, {"r0", "r1"}},
        {"a text and an int are equal", {Value<INT_VALUE_MODEL>(1), Text("a")}, 0, true, {"r0", "r1"}},
        {"NaN after every number",
         {Value<DOUBLE_VALUE_MODEL>(nan), Value<DOUBLE_VALUE_MODEL>(2.5), Value<DOUBLE_VALUE_MODEL>(nan),
          Value<DOUBLE_VALUE_MODEL>(-1.0)},
         0, false, {"r3", "r1", "r0", "r2"}},
        {"time span signed",
         {Value<TIMESPAN_VALUE_MODEL>(TIMESPAN(4)), Value<TIMESPAN_VALUE_MODEL>(TIMESPAN(-4))},
         0, false, {"r1", "r0"}},
        {"date: year, month, day",
         {Value<DATE_VALUE_MODEL>(DATETYPE(2020, 1, 31)), Value<DATE_VALUE_MODEL>(DATETYPE(2019, 12, 1)),
          Value<DATE_VALUE_MODEL>(DATETYPE(2020, 1, 2))},
         0, false, {"r1", "r2", "r0"}},
    };
    for (const Case& c : cases) {
        DEFINITION_LIST list(types_, "key:ui;name:str");
        std::u16string lines;
        // The leading semicolon leaves the key field blank, to be filled below, and puts r0, r1
        // and so on into the name. The number is a single character, so this works for at most ten
        // rows.
        for (size_t i = 0; i < c.values.size(); ++i) lines += u";r" + std::u16string(1, char16_t(u'0' + i)) + u"\n";
        Fill(*list, lines);
        for (size_t i = 0; i < c.values.size(); ++i) {
            list->MutableRows()[i]->SetCell(0, TAGGED_MODEL::Owned(c.values[i]()));
        }
        list->Sort(c.column, c.descending);
        Names names;
        // Column 0 holds the key, so the rows are recognised by their name in column 1.
        for (const auto& row : list->GetRows()) names.push_back(Show(row->GetCell(1)));
        EXPECT_EQ(names, c.expected) << c.what;
    }
}

TEST_F(UserListOperationsTest, SortingMixedKindsAndNaNStaysInsideTheRows) {
    // A column of kind 0 with models of several kinds and NaN doubles: the
    // comparison is no strict weak ordering, but every row stays, once.
    DEFINITION_LIST list(types_, "key:ui;name:str");
    std::u16string lines;
    for (int i = 0; i < 200; ++i) lines += u";x\n";
    Fill(*list, lines);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<USERLIST_ROW*> before;
    for (size_t i = 0; i < list->GetRows().size(); ++i) {
        MAKE make;
        // Neighbouring rows get different kinds, so the sort keeps meeting pairs that count as
        // equal although their other neighbours differ. That makes equality intransitive: "a"
        // equals 1 and 1 equals "b", yet "a" comes before "b".
        switch (i % 4) {
        case 0: make = Value<DOUBLE_VALUE_MODEL>(nan); break;
        case 1: make = Value<INT_VALUE_MODEL>(int32_t(i * 7919 % 13)); break;
        case 2: make = Value<DOUBLE_VALUE_MODEL>(double(i % 5)); break;
        default: make = Text(i % 3 == 0 ? "a" : "b"); break;
        }
        list->MutableRows()[i]->SetCell(0, TAGGED_MODEL::Owned(make()));
        before.push_back(list->GetRows()[i].get());
    }
    list->Sort(0, false);
    // The second sort starts from whatever order the first one left, which gives the comparison
    // another arrangement to cope with.
    list->Sort(0, true);
    std::vector<USERLIST_ROW*> after;
    for (const auto& row : list->GetRows()) after.push_back(row.get());
    // Sorting both pointer lists removes the row order from the comparison. What is left shows a
    // row that was lost or that appears twice.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
}

TEST_F(UserListOperationsTest, TheSortMemberTakesColumnAndDirectionWithDefaultsZero) {
    DEFINITION_LIST list(types_, "n:int;name:str");
    Fill(*list, u"2;a\n3;b\n1;c");
    IMODEL* model = list->GetModelFace().GetMember(0, "sort", 4);
    ASSERT_NE(model, nullptr);
    auto* call = static_cast<CALL_MODEL*>(model);
    EXPECT_EQ(call->GetArgCount(), 2);
    EXPECT_EQ(call->GetRequiredArgCount(), 0);
    EXPECT_EQ(call->GetArgType(0), 0x101);
    // The sort takes two arguments, so index 2 lies past the last one and answers 0.
    EXPECT_EQ(call->GetArgType(2), 0);
    ASSERT_NE(call->GetArgDefault(1), nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(call->GetArgDefault(1)), 0);
    // Without arguments both defaults apply: column 0, ascending.
    Call(*list, "sort", {});
    EXPECT_EQ(NamesOf(*list), Names({"1", "2", "3"}));
    Call(*list, "sort", {Int(0), Int(1)});
    EXPECT_EQ(NamesOf(*list), Names({"3", "2", "1"}));
    // Only the column is given, so the direction falls back to ascending; the descending order of
    // the call before is not remembered. The names a, b, c belong to the numbers 2, 3, 1.
    Call(*list, "sort", {Int(1)});
    EXPECT_EQ(NamesOf(*list), Names({"2", "3", "1"}));
}

// --- Members ---

TEST_F(UserListOperationsTest, AtMembersFindTheFirstRowHoldingTheValue) {
    DEFINITION_LIST list(types_, "name:str=none;id:int=9;on:bool");
    // The last line leaves the name blank, and the row takes the default "none". That is why
    // "@name=none" finds this row while "@name=" finds no row at all.
    Fill(*list, u"a;1\nb;2\na;3\n;-4");
    USERLIST_MODEL_FACE& face = list->GetModelFace();
    IMODEL* templateModel = list->GetTemplateRow()->GetModel();
    // Three outcomes are kept apart. A value held by some row gives the first such row, so
    // "@name=a" is row 0 and not row 2. A readable value that no row holds, or an unknown column,
    // gives the template row. Text that is no 32-bit integer gives null: 4294967297 is 2^32+1 and,
    // if cut to 32 bits, would wrongly find the row with id 1.
    struct Case {
        const char* path;
        IMODEL* expected;
    } cases[] = {
        {"@name=a", list->GetRows()[0]->GetModel()},
        {"@name=b", list->GetRows()[1]->GetModel()},
        {"@name=none", list->GetRows()[3]->GetModel()},
        {"@name=", templateModel},
        {"@name=zz", templateModel},
        {"@id=3", list->GetRows()[2]->GetModel()},
        {"@id=-4", list->GetRows()[3]->GetModel()},
        {"@id=+2", list->GetRows()[1]->GetModel()},
        {"@id=7", templateModel},
        {"@id=1x", nullptr},
        {"@id=", nullptr},
        {"@id=4294967296", nullptr},
        {"@id=4294967297", nullptr},
        {"@id=2147483648", nullptr},
        {"@on=true", templateModel},
        {"@nosuch=1", templateModel},
        {"@name", nullptr},
    };
    // Through a view, and straight from the list: digits after the '='
    // never make the path a row index.
    USERLIST_VIEW* view = list->GetDefaultView();
    for (const Case& c : cases) {
        EXPECT_EQ(face.GetMember(0, c.path, int32_t(std::strlen(c.path))), c.expected) << c.path;
        EXPECT_EQ(view->GetMember(MODEL_KIND_NODE, c.path, int32_t(std::strlen(c.path))), c.expected) << c.path;
        EXPECT_EQ(list->GetMember(0, c.path, int32_t(std::strlen(c.path))), c.expected) << c.path;
    }
    // Without an '=' the digits are a row index, so this is the second row and not the one whose
    // id is 1.
    EXPECT_EQ(face.GetMember(0, "@1", 2), list->GetRows()[1]->GetModel());
    // The template row's model holds the defaults.
    EXPECT_EQ(Show(face.GetMember(0, "@name=zz.name", 13)), "none");
    EXPECT_EQ(Show(face.GetMember(0, "@name=zz.id", 11)), "9");
    EXPECT_EQ(Show(face.GetMember(0, "@id=2.name", 10)), "b");
}

TEST_F(UserListOperationsTest, MembersAreMadeOnceWhicheverViewTheyComeThrough) {
    DEFINITION_LIST list(types_, "name:str");
    USERLIST_VIEW* named = list->AddView(std::make_unique<USERLIST_VIEW>(*list));
    USERLIST_MODEL_FACE& face = list->GetModelFace();
    for (const char* member : {"sort", "add", "add_multiple", "clear", "resize"}) {
        const int32_t length = int32_t(std::strlen(member));
        // The first request goes through the added view. The model made for it must then be the
        // one that the list's face, the same view and the default view answer, so call models are
        // shared by the list and not made per view.
        IMODEL* viaNamed = named->GetMember(0, member, length);
        ASSERT_NE(viaNamed, nullptr) << member;
        EXPECT_EQ(viaNamed->GetKind(), MODEL_KIND_CALL) << member;
        EXPECT_EQ(face.GetMember(0, member, length), viaNamed) << member;
        EXPECT_EQ(named->GetMember(0, member, length), viaNamed) << member;
        EXPECT_EQ(list->GetDefaultView()->FindMember(member, length), viaNamed) << member;
    }
    EXPECT_EQ(face.GetMember(0, "nosuch", 6), nullptr);
    // "sorted" begins with a member's name but is none itself; the whole name has to match.
    EXPECT_EQ(face.GetMember(0, "sorted", 6), nullptr);

    // "unfiltered_list" adds one plain view, however often it is asked for.
    const size_t views = list->GetViews().size();
    IMODEL* unfiltered = named->GetMember(0, "unfiltered_list", 15);
    ASSERT_NE(unfiltered, nullptr);
    EXPECT_EQ(face.GetMember(0, "unfiltered_list", 15), unfiltered);
    EXPECT_EQ(list->GetViews().size(), views + 1);
    EXPECT_EQ(unfiltered, list->GetViews().back().get());
}

TEST_F(UserListOperationsTest, MoveRowTakesTheTargetsPlaceAndRefreshes) {
    // The moved row ends at the index its target had, in both directions. Moving r0 to r2 puts it
    // at index 2, behind the target, and moving r3 to r1 puts it at index 1, in front of it.
    struct Case {
        int from;
        int to;
        Names expected;
    } cases[] = {
        {0, 2, {"r1", "r2", "r0", "r3"}},
        {3, 1, {"r0", "r3", "r1", "r2"}},
        {1, 1, {"r0", "r1", "r2", "r3"}},
    };
    for (const Case& c : cases) {
        DEFINITION_LIST list(types_, "name:str");
        Fill(*list, u"r0\nr1\nr2\nr3");
        USERLIST_VIEW& view = *list->GetDefaultView();
        view.SetCurrentIndex(c.from);
        // The pointer is taken before the move, since the index may name another row afterwards.
        // The check on the current row uses it to show that the view follows the row and not its
        // position.
        USERLIST_ROW* moving = list->GetRows()[size_t(c.from)].get();
        list->MoveRow(moving, list->GetRows()[size_t(c.to)].get());
        EXPECT_EQ(NamesOf(*list), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(NamesOf(view), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(view.GetCurrentRow(), moving) << c.from << "->" << c.to;
    }
    DEFINITION_LIST list(types_, "name:str");
    Fill(*list, u"r0\nr1");
    // This row has the right columns but is not in the list. As the row to move or as the target
    // it must be ignored, leaving the order unchanged.
    USERLIST_ROW stranger(list->GetColumns());
    list->MoveRow(&stranger, list->GetRows()[0].get());
    list->MoveRow(list->GetRows()[0].get(), &stranger);
    EXPECT_EQ(NamesOf(*list), Names({"r0", "r1"}));
}

TEST(UserListSortTest, MergeSortIsStableAndSurvivesAnyAnswer) {
    std::vector<std::pair<int, int>> items;
    // The second number records the original position, so equal keys can still be told apart after
    // sorting. There are 37 items, which do not split into equal halves all the way down.
    for (int i = 0; i < 37; ++i) items.push_back({i % 5, i});
    StableMergeSort(items, [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    for (size_t i = 1; i < items.size(); ++i) {
        // Neighbours must rise by key or, with equal keys, by original position. The first proves
        // the order, the second that the sort is stable.
        ASSERT_TRUE(items[i - 1].first < items[i].first ||
                    (items[i - 1].first == items[i].first && items[i - 1].second < items[i].second));
    }
    // A comparison that always answers true keeps every item.
    std::vector<int> values;
    for (int i = 0; i < 33; ++i) values.push_back(i);
    // Answering true for both (a, b) and (b, a) breaks the rules of an ordering. std::sort would
    // have undefined behaviour with such a comparison, so StableMergeSort must not rely on the
    // answers to stay within its range.
    StableMergeSort(values, [](int, int) { return true; });
    // The order after such a sort means nothing, so the values are sorted properly first; finding
    // 0 to 32 in turn then shows that none was lost or doubled.
    std::sort(values.begin(), values.end());
    for (int i = 0; i < 33; ++i) EXPECT_EQ(values[size_t(i)], i);
}

}  // namespace
}  // namespace userlist_operations_test
