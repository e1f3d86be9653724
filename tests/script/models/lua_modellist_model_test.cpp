// Script model lists: rows edited through the access object's list
// functions, which rows fit a list, filling from a table, notifications,
// the list's identity and what its destruction tells the rows' viewers.
#include "basic/type_name.h"
#include "databind/ilist_model.h"
#include "kvcore/interface/ilua.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_modellist_model.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_modellist_model_test {

using script_models_test::RANGE_VIEWER;
using script_models_test::VALUE_WATCHER;

// Joins the values of the list at `path` as "a,b,c" (a script expression).
const char* const kJoin =
    "function join(g) local t = g() local s = {} for i = 1, #t do s[i] = tostring(t[i]) end "
    "return table.concat(s, ',') end ";

// Starts the script host before each test and defines the script helper join, so a test can drive
// a list from script and read it back as text. Tests assign a MODELLIST_MODEL descriptor to
// MODEL.SET.lua.l and usually keep its access object in the global g, which later Run calls in the
// same test still see. Results come back from Run as text with commas between values, while Find
// reaches the same list from C++ for checks on pointers, viewers and the current row. The host has
// to run before the helper is loaded, and a failed base set-up stops the rest.
class ModelLists : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the host would be started on a fixture that is half set up.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        ASSERT_EQ(Run(kJoin), "");
    }
};

// The first row fixes the kind of the list: an empty list takes 'x' or true, but {1, 2} refuses
// both, and {1} refuses set_at(0, 'x') even though that would replace its one row. Indexes count
// from 0. Insert takes 0 up to size, and -1 appends as well, so {1, 2} becomes 1,2,3 for both -1
// and 2, while size + 1 changes nothing. A refused call leaves the rows as they were.
TEST_F(ModelLists, RowFunctionsEditOnlyWithinTheirBounds) {
    const struct {
        const char* rows;    // the list's table
        const char* script;  // run with g the list's access object
        const char* expected;
    } cases[] = {
        {"{}", "g:pop_back()", ""},
        {"{}", "g:erase(0)", ""},
        {"{1, 2}", "g:pop_back()", "1"},
        {"{1, 2}", "g:insert(g:size(), 3)", "1,2,3"},
        {"{1, 2}", "g:insert(-1, 3)", "1,2,3"},
        {"{1, 2}", "g:insert(0, 3)", "3,1,2"},
        {"{1, 2}", "g:insert(g:size() + 1, 3)", "1,2"},
        {"{1, 2}", "g:insert('1', 3)", "1,2"},
        {"{1, 2}", "g:push_back('x')", "1,2"},
        {"{1, 2}", "g:push_back(true)", "1,2"},
        {"{}", "g:push_back('x')", "x"},
        {"{}", "g:push_back(true)", "true"},
        {"{1}", "g:set_at(0, 'x')", "1"},
        {"{1}", "g:set_at(0, 7)", "7"},
        {"{1, 2}", "g:set_at(2, 7)", "1,2"},
        {"{1, 2, 3}", "g:erase(1)", "1,3"},
        {"{1, 2, 3}", "g:erase(3)", "1,2,3"},
        {"{1, 2, 3}", "g:clear()", ""},
        {"{1, 2}", "g:push_back(nil)", "1,2"},
        // A wrong argument count or a receiver that is no access object.
        {"{1, 2}", "g:push_back(3, 4)", "1,2"},
        {"{1, 2}", "g.push_back(MODEL.lua.l, 3)", "1,2"},
        {"{1, 2}", "g.push_back({}, 3)", "1,2"},
        {"{1, 2}", "g.pop_back()", "1,2"},
        {"{1, 2}", "g:erase()", "1,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " " + c.script);
        // Filling the list and fetching g again in each round keeps the edits of one case from
        // leaking into the next.
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.l = MODELLIST_MODEL(") + c.rows + ") g = MODEL.lua.l.GET"), "");
        // The edit and the read-back share one chunk, so a refused call must also let the script
        // run on to its return statement.
        EXPECT_EQ(Run(std::string(c.script) + " return join(g)"), c.expected);
    }
}

// Rows answer to indexes 0 to size - 1. Beyond that, or with a string index or a wrong argument
// count, the functions return no value at all, which select('#', ...) shows as 0; a returned nil
// would count as 1.
TEST_F(ModelLists, GetAtAndSizeAnswerOnlyWithinTheRows) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({{a = 1, b = 'x'}, {a = 2, b = 'y'}}) g = MODEL.lua.l.GET"),
              "");
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"g:size()", "2"},
        {"select('#', g:get_at(g:size()))", "0"},
        {"select('#', g:get_at(-1))", "0"},
        {"select('#', g:get_at('0'))", "0"},
        {"type(g:get_at(0))", "table"},
        {"g:get_at(1).a, g:get_at(1).b", "2,y"},
        {"select('#', g.size())", "0"},
        {"select('#', g.size(g, 1))", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // An expression with two results, such as g:get_at(1).a, g:get_at(1).b, comes back as one
        // text with a comma, here "2,y" from the second row.
        EXPECT_EQ(Run(std::string("return ") + c.expression), c.expected);
    }
}

// A new row needs the same member names and the same kind for each member as the row already
// there. The order of members and their values don't matter, so {b = 'y', a = 7} fits {a = 1, b =
// 'x'}, while a missing, extra or differently typed member keeps the row out.
TEST_F(ModelLists, MultiRowsMustMatchAtEveryDepth) {
    const struct {
        const char* row;
        bool accepted;
    } cases[] = {
        {"{a = 1}", false},
        {"{a = 1, c = 'x'}", false},
        {"{a = '1', b = 'x'}", false},
        {"{a = 1, b = 'x', c = 2}", false},
        {"{b = 'y', a = 7}", true},
        {"{a = 1, b = {c = 1}}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Starting each case from exactly one row makes the size a plain answer: 2 means the row
        // was taken, 1 means it was refused.
        ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({{a = 1, b = 'x'}}) g = MODEL.lua.l.GET"), "");
        EXPECT_EQ(Run(std::string("g:push_back(") + c.row + ") return g:size()"), c.accepted ? "2" : "1");
    }
    // Nested members are compared too.
    const struct {
        const char* row;
        bool accepted;
    } nested[] = {
        {"{n = {x = 1, y = 'a'}}", true},
        {"{n = {x = 1, y = 2}}", false},
        {"{n = {x = 1}}", false},
        {"{n = {x = 1, z = 'a'}}", false},
    };
    // The row in the list has n = {x = 5, y = 'b'}. The candidate {n = {x = 1, y = 2}} has the
    // right names but a number where y is a string, so the mismatch one level down refuses the
    // whole row.
    for (const auto& c : nested) {
        SCOPED_TRACE(c.row);
        ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({{n = {x = 5, y = 'b'}}}) g = MODEL.lua.l.GET"), "");
        EXPECT_EQ(Run(std::string("g:push_back(") + c.row + ") return g:size()"), c.accepted ? "2" : "1");
    }
}

// The first row, 1, makes this a list of numbers, so 'x' is skipped and 1, 2 and 4 remain. Viewers
// hear of the refill as a single range over the rows kept, 0-2, and not once per row.
TEST_F(ModelLists, FillingFromATableKeepsTheFittingRowsAndNotifiesOnce) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({9})"), "");
    IMODEL* model = Find("lua.l");
    ASSERT_NE(model, nullptr);
    RANGE_VIEWER viewer;
    // The viewer is bound after the first fill, so the range recorded below comes from the refill
    // alone.
    viewer.Watch(model);
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2, 'x', 4}) g = MODEL.lua.l.GET"), "");
    EXPECT_EQ(Find("lua.l"), model);  // the same list, refilled
    EXPECT_EQ(viewer.ranges, std::vector<std::string>({"0-2"}));
    // The text reads as size 3, then the joined rows 1,2,4, then the length 3 of the model as
    // script sees it.
    EXPECT_EQ(Run("return g:size(), join(g), #MODEL.lua.l"), "3,1,2,4,3");
    // Iterating over the model itself yields indexes from 0, unlike the plain table that g()
    // returns, which join reads from 1.
    EXPECT_EQ(Run("local s = '' for i, row in ipairs(MODEL.lua.l) do s = s .. i .. '=' .. row.INT() .. ' ' end "
                  "return s"),
              "0=1 1=2 2=4 ");
}

// The cases build on each other, so their order matters. The first two leave one row, for which
// ListChanged() reports 0-0. Four more rows make five, and then ListChanged(-1) reports 4-4, the
// last row. A string as the first bound counts as 0, so ('1', 2) gives 0-2, while a third argument
// or the access object of a model that is no list reports nothing.
TEST_F(ModelLists, RowEditsReachViewersOnlyThroughListChanged) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2, 3, 4, 5, 6}) g = MODEL.lua.l.GET"), "");
    RANGE_VIEWER viewer;
    viewer.Watch(Find("lua.l"));
    const struct {
        const char* script;
        std::vector<std::string> ranges;
    } cases[] = {
        {"g:push_back(7)", {}},
        {"g:erase(0) g:set_at(0, 1) g:insert(0, 0) g:pop_back() g:clear() g:push_back(1)", {}},
        {"g:ListChanged()", {"0-0"}},
        {"g:push_back(2) g:push_back(3) g:push_back(4) g:push_back(5) g:ListChanged(2, 4)", {"2-4"}},
        {"g:ListChanged(-1)", {"4-4"}},
        {"g:ListChanged('1', 2)", {"0-2"}},
        {"g:ListChanged(1, 2, 3)", {}},
        {"MODEL.SET.lua.i = INT_MODEL(1) g.ListChanged(MODEL.lua.i.GET)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // This empties the record of the viewer and leaves the rows alone, since later cases
        // depend on them.
        viewer.ranges.clear();
        ASSERT_EQ(Run(c.script), "");
        EXPECT_EQ(viewer.ranges, c.ranges);
    }
}

TEST_F(ModelLists, TheListIsAScriptModelListByName) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1})"), "");
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(Find("lua.l"));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->GetTypeName().text, "LUA_MODELLIST_MODEL");
    for (const char* name : {"LUA_MODELLIST_MODEL", "IMODELLIST_MODEL", "ILIST_MODEL"}) {
        EXPECT_TRUE(list->IsA(TYPE_NAME::Make(name))) << name;
    }
    EXPECT_FALSE(list->IsA(TYPE_NAME::Make("LUA_FILTEREDMODELLIST_MODEL")));
    // From recognises the script list and answers null for the fixture's ROW_LIST below, so
    // callers have to check the result before using it.
    EXPECT_NE(LUA_MODELLIST_MODEL::From(list), nullptr);
    script_models_test::ROW_LIST service(2);
    EXPECT_EQ(LUA_MODELLIST_MODEL::From(&service), nullptr);
}

// Erasing rows doesn't adjust the stored index. With {10, 20, 30} and index 2, erasing row 2
// leaves nothing at that index and the current item is null. With index 0, erasing row 0 moves 20
// into its place, and 20 becomes the current row.
TEST_F(ModelLists, CurrentRowFollowsTheIndexNotTheRows) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({10, 20, 30}) g = MODEL.lua.l.GET"), "");
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(Find("lua.l"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    EXPECT_EQ(list->GetCurrentItem(), nullptr);
    list->SetCurrentIndex(2);
    EXPECT_EQ(list->GetCurrentItem(), list->GetItemModel(2));
    ASSERT_EQ(Run("g:erase(2)"), "");
    EXPECT_EQ(list->GetCurrentItem(), nullptr);  // the index lies past the end
    list->SetCurrentIndex(0);
    ASSERT_EQ(Run("g:erase(0)"), "");
    EXPECT_EQ(list->GetCurrentItem(), list->GetItemModel(0));
    EXPECT_EQ(Run("return MODEL.lua.l.current.INT()"), "20");
}

// Assigning nil to the name destroys the list and its rows together. The watchers are bound to the
// row models directly, so they show the death of each row apart from that of the list.
TEST_F(ModelLists, DestroyingTheListTellsEachRowsViewers) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2})"), "");
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(Find("lua.l"));
    ASSERT_NE(list, nullptr);
    VALUE_WATCHER rows[2];
    rows[0].Watch(list->GetItemModel(0));
    rows[1].Watch(list->GetItemModel(1));
    RANGE_VIEWER viewer;
    viewer.Watch(list);
    ASSERT_EQ(Run("MODEL.SET.lua.l = nil"), "");
    EXPECT_EQ(rows[0].deaths, 1);
    EXPECT_EQ(rows[1].deaths, 1);
    EXPECT_EQ(viewer.deaths, 1);
}

// The table gets its own descriptor as an entry after the descriptor was made, which works because
// the descriptor refers to the table and doesn't copy it. Filling has to stop at that inner
// occurrence, or it would descend into the same table forever.
TEST_F(ModelLists, ATableThatHoldsItsOwnListMakesNoEndlessRows) {
    // The inner occurrence of the table makes no row.
    EXPECT_EQ(Run("local t = {1} local d = MODELLIST_MODEL(t) t[2] = d MODEL.SET.lua.l = d "
                  "return MODEL.lua.l.GET:size()"),
              "1");
    // Here the table holds nothing but its own list, so no row is left and the size is 0.
    EXPECT_EQ(Run("local t = {} local d = MODELLIST_MODEL(t) t[1] = d MODEL.SET.lua.l = d "
                  "return MODEL.lua.l.GET:size()"),
              "0");
}

// Calling the access object turns the list and its inner lists into plain tables that count from
// 1, so t[1][2] is 2 and t[2][1] is 3.
TEST_F(ModelLists, NestedListsAndValuesConvertBack) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({MODELLIST_MODEL({1, 2}), MODELLIST_MODEL({3})})"), "");
    EXPECT_EQ(Run("local t = MODEL.lua.l.GET() return #t, t[1][2], t[2][1]"), "2,2,3");
    // Two ways of counting meet here: get_at(1) counts from 0 and picks the second inner list, and
    // [1] then reads the first entry of its table, 3.
    EXPECT_EQ(Run("return MODEL.lua.l.GET:get_at(1)[1]"), "3");
}

}  // namespace lua_modellist_model_test
