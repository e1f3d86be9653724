// Filtered model lists: which rows pass a filter function or a BOOL
// member, when the list re-filters, how shown positions map to source
// positions, how the current rows follow each other, what the list answers
// as members and as script values, and what happens when the things it
// refers to go away.
#include "basic/some_model.h"
#include "basic/type_name.h"
#include "databind/ilist_model.h"
#include "kvcore/interface/ilua.h"
#include "script/models/filtered_list_model.h"
#include "script/models/list_viewers.h"
#include "script/models/lua_filtered_list_model.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_modellist_model.h"
#include "script/models/model_descriptor.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace filtered_list_model_test {

using script_models_test::RANGE_VIEWER;
using script_models_test::ROW_LIST;

// A global function, so the sources that a test runs later can call it. It calls g for a table of
// row values and passes them through tostring, since table.concat takes just strings and numbers.
const char* const kJoin =
    "function join(g) local t = g() local s = {} for i = 1, #t do s[i] = tostring(t[i]) end "
    "return table.concat(s, ',') end ";

class FilteredLists : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the lines below would go on with a host that may not be there.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        types_ = host_->GetModelTypes();
        ASSERT_EQ(Run(kJoin), "");
    }
    // Null when the model at the path is not a list, so the tests assert the result before they
    // use it.
    ILIST_MODEL* List(const char* path) { return dynamic_cast<ILIST_MODEL*>(Find(path)); }

    LUA_MODEL_TYPES* types_ = nullptr;
};

// Of the answers tried here, false is what hides a row. No result, the number 0 and an error in
// the filter keep it, so a broken filter shows the whole list rather than an empty one. The last
// row reads the source through the second argument: its size is 4, half of that is 2, and 3 and 4
// are shown.
TEST_F(FilteredLists, AFilterFunctionDecidesPerRow) {
    const struct {
        const char* filter;
        const char* shown;
    } cases[] = {
        {"function(row, list) return row.INT() % 2 == 0 end", "2,4"},
        {"function(row, list) end", "1,2,3,4"},
        {"function(row, list) return 0 end", "1,2,3,4"},
        {"function(row, list) return false end", ""},
        {"function(row, list) error('x') end", "1,2,3,4"},
        {"function(row, list) return row.INT() > list.unfiltered.size.INT() / 2 end", "3,4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2, 3, 4}, filter = ") +
                      c.filter + "})"),
                  "");
        EXPECT_EQ(Run("return join(MODEL.lua.f.GET)"), c.shown);
        // The source keeps its four rows however many the filter hides.
        EXPECT_EQ(Run("return MODEL.lua.f.unfiltered.size.INT()"), "4");
    }
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2, 3, 4}, "
                  "filter = function(row, list) return row.INT() % 2 == 0 end})"),
              "");
    // Run joins several results with commas, and get_at counts from 0: the shown rows are 2 and 4,
    // so get_at(1) is 4.
    EXPECT_EQ(Run("return MODEL.lua.f.GET:size(), MODEL.lua.f.size.INT(), MODEL.lua.f.GET:get_at(1)"), "2,2,4");
}

// The setting is a path that is looked up in the row, and the row shows when a BOOL that is true
// is found there. An INT or a missing member hides it, the opposite of a filter function without a
// result. With 'sub.flag' the path goes through a nested model and picks the second row.
TEST_F(FilteredLists, AFilterModelMemberDecidesWhenItIsABool) {
    const struct {
        const char* filtermodel;
        const char* shown;
    } cases[] = {
        {"'ok'", "1"},
        {"'n'", ""},
        {"'absent'", ""},
        {"'sub.flag'", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filtermodel);
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({filtermodel = ") + c.filtermodel +
                      ", content = {{ok = true, n = 1, sub = {flag = false}}, {ok = false, n = 2, sub = {flag = true}}}})"),
                  "");
        // join is no use here, because the value of such a row is a table; the script collects the
        // member n instead.
        EXPECT_EQ(Run("local t = MODEL.lua.f.GET() local s = {} for i = 1, #t do s[i] = t[i].n end "
                      "return table.concat(s, ',')"),
                  c.shown);
    }
}

// The filter counts its calls, and the content has three rows, so 3 means one pass and 6 would
// mean two. The second row has on = false and is shown all the same: when both settings are given,
// the filter function decides and filtermodel does not hide the row.
TEST_F(FilteredLists, OneSettingsTableFiltersEachRowOnce) {
    ASSERT_EQ(Run("MODEL.SET.lua.x = INT_MODEL(0) "
                  "MODEL.SET.lua.l = MODELLIST_MODEL({{a = 1, on = true}, {a = 2, on = false}, {a = 3, on = true}}) "
                  "count = function(row) calls = calls + 1 return true end"),
              "");
    // Each asks for the rows to be filtered again several times over.
    const struct {
        const char* settings;
        const char* callsWhenXChanges;
    } cases[] = {
        {"{content = {{a = 1, on = true}, {a = 2, on = false}, {a = 3, on = true}}, filter = count}", "0"},
        {"{content = {{a = 1, on = true}, {a = 2, on = false}, {a = 3, on = true}}, observe = {MODEL.lua.x, 'a'}, "
         "observefiltermodel = true, filtermodel = 'on', filter = count}",
         "3"},
        {"{content = MODEL.lua.l, observe = MODEL.lua.x, filtermodel = 'on', filter = count}", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string make = std::string("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL(") + c.settings + ")";
        // Setting nil first removes the list of the previous case, so this counts the calls for a
        // list that is made anew.
        ASSERT_EQ(Run("MODEL.SET.lua.f = nil calls = 0 " + make), "");
        EXPECT_EQ(Run("return calls, MODEL.lua.f.GET:size()"), "3,3") << "created";
        // Now lua.f is still there and takes the settings a second time, which must cost one pass
        // as well.
        ASSERT_EQ(Run("calls = 0 " + make), "");
        EXPECT_EQ(Run("return calls, MODEL.lua.f.GET:size()"), "3,3") << "configured again";
        // The value goes up by one so that it really differs from the old one. The first case
        // observes nothing and expects no calls.
        ASSERT_EQ(Run("calls = 0 MODEL.lua.x(MODEL.lua.x.INT() + 1)"), "");
        EXPECT_EQ(Run("return calls"), c.callsWhenXChanges) << "an observed model changed";
    }
}

// The notice names rows 1 to 2, but viewers are told 0-3. The counter is set back to 0 after
// creation, so a call that shows up later could come only from the notice.
TEST_F(FilteredLists, ListChangedNotifiesTheWholeListWithoutRefiltering) {
    ASSERT_EQ(Run("calls = 0 MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2, 3, 4}, "
                  "filter = function(row) calls = calls + 1 return true end}) calls = 0"),
              "");
    RANGE_VIEWER viewer;
    viewer.Watch(Find("lua.f"));
    ASSERT_EQ(Run("MODEL.lua.f.GET:ListChanged(1, 2)"), "");
    EXPECT_EQ(viewer.ranges, std::vector<std::string>({"0-3"}));
    EXPECT_EQ(Run("return calls"), "0");
}

// The filter drops v = 1, so the shown row 0 is row 1 of the source. Members such as @0 and size
// speak of the shown rows, while unfiltered leads to the source with its three rows.
TEST_F(FilteredLists, MembersComeFromTheShownRowsThenTheSource) {
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {{v = 1}, {v = 2}, {v = 3}}, "
                  "filter = function(row) return row.v.INT() ~= 1 end})"),
              "");
    ILIST_MODEL* f = List("lua.f");
    ASSERT_NE(f, nullptr);
    LUA_FILTEREDMODELLIST_MODEL* filtered = LUA_FILTEREDMODELLIST_MODEL::From(f);
    ASSERT_NE(filtered, nullptr);
    EXPECT_EQ(Run("return MODEL.lua.f['@0'].v.INT(), MODEL.lua.f.size.INT(), MODEL.lua.f.unfiltered.size.INT()"),
              "2,2,3");
    // The third argument is the length of the name. Kind 0 and the list kind find the source,
    // while asking for an INT under the same name finds nothing.
    EXPECT_EQ(f->GetMember(0, "unfiltered", 10), filtered->GetContent());
    EXPECT_EQ(f->GetMember(MODEL_KIND_LIST, "unfiltered", 10), filtered->GetContent());
    EXPECT_EQ(f->GetMember(MODEL_KIND_INT, "unfiltered", 10), nullptr);
    EXPECT_EQ(f->GetMember(0, "@2", 2), nullptr);  // never the source's third row
    // The shown row is the very model of the source, not a copy, so a change made through either
    // list reaches the other.
    EXPECT_EQ(f->GetMember(0, "@0", 2), filtered->GetContent()->GetItemModel(1));
    EXPECT_STREQ(f->GetTypeName().text, "LUA_FILTEREDMODELLIST_MODEL");
    for (const char* name : {"LUA_FILTEREDMODELLIST_MODEL", "IMODELLIST_MODEL", "ILIST_MODEL"}) {
        EXPECT_TRUE(f->IsA(TYPE_NAME::Make(name))) << name;
    }
    EXPECT_FALSE(f->IsA(TYPE_NAME::Make("LUA_MODELLIST_MODEL")));
}

// The three arrays run in parallel: names[i] has the type plain[i] on an ordinary list and
// filtered[i] on a filtered one. A filtered list takes its rows from its source, so it offers no
// functions that add, erase or replace single rows.
TEST_F(FilteredLists, AccessObjectsOfferTheFunctionsOfTheirListKind) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1}) MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1}}) "
                  "l = MODEL.lua.l.GET f = MODEL.lua.f.GET"),
              "");
    const char* const names[] = {"size",   "clear",  "push_back", "pop_back",    "insert",
                                 "erase",  "set_at", "get_at",    "ListChanged", "SetContent"};
    const char* const plain[] = {"function", "function", "function", "function", "function",
                                 "function", "function", "function", "function", "nil"};
    const char* const filtered[] = {"function", "nil", "nil",      "nil",      "nil",
                                    "nil",      "nil", "function", "function", "function"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(Run(std::string("return type(l.") + names[i] + ")"), plain[i]);
        EXPECT_EQ(Run(std::string("return type(f.") + names[i] + ")"), filtered[i]);
    }
    // The row functions do nothing to a filtered list, SetContent nothing
    // to a plain one.
    EXPECT_EQ(Run("l.push_back(f, 2) l.SetContent = nil return f:size()"), "1");
    // The opposite mix: SetContent comes from f but is given l, which keeps its row 1.
    EXPECT_EQ(Run("f.SetContent(l, {5, 6}) return join(l)"), "1");
}

// The filtered list starts out on the rows of another list. SetContent gives it rows of its own
// and must not write through to the old source, which still reads 7,8 at the end. A value that is
// not a table of rows, here 'x', leaves the content as it was.
TEST_F(FilteredLists, SetContentReplacesTheRows) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({7, 8}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l}) f = MODEL.lua.f.GET"),
              "");
    EXPECT_EQ(Run("return join(f)"), "7,8");
    EXPECT_EQ(Run("f:SetContent({1, 2, 3}) return join(f)"), "1,2,3");
    EXPECT_EQ(Run("f:SetContent('x') return join(f)"), "1,2,3");
    EXPECT_EQ(Run("return join(MODEL.lua.l.GET)"), "7,8");
}

TEST_F(FilteredLists, SettingsWithoutContentLeaveTheListEmptyWithoutANotice) {
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2}})"), "");
    RANGE_VIEWER viewer;
    viewer.Watch(Find("lua.f"));
    // Assigning settings to a path that already holds a filtered list configures that list instead
    // of making a new one, so the viewer stays attached and would see a notice if one were sent.
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({filter = function() return true end})"), "");
    EXPECT_EQ(Run("return MODEL.lua.f.GET:size()"), "0");
    EXPECT_TRUE(viewer.ranges.empty());
    EXPECT_EQ(viewer.deaths, 0);  // the same list
}

// The source of g is what f shows, 2, 4 and 6, so g.unfiltered has size 3, not 6, and the filter
// of g leaves 4 and 6.
TEST_F(FilteredLists, AFilteredListOverAFilteredListSeesItsShownRows) {
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2, 3, 4, 5, 6}, "
                  "filter = function(row) return row.INT() % 2 == 0 end}) "
                  "MODEL.SET.lua.g = FILTEREDMODELLIST_MODEL({content = MODEL.lua.f, "
                  "filter = function(row) return row.INT() > 2 end})"),
              "");
    EXPECT_EQ(Run("return join(MODEL.lua.g.GET), MODEL.lua.g.unfiltered.size.INT()"), "4,6,3");
    // New content in f reaches g without a call on g: f shows 8 and 10, and both pass the test of
    // being above 2.
    EXPECT_EQ(Run("MODEL.lua.f.GET:SetContent({8, 9, 10}) return join(MODEL.lua.g.GET)"), "8,10");
}

// Orders rows by their int value, highest first.
class DESCENDING : public LIST_ROW_ORDER {
public:
    // The casts are unchecked, so this order suits lists of INT_MODEL rows alone. The strict
    // comparison answers false both ways for equal values, as a sort needs.
    bool Before(IMODEL* a, IMODEL* b) override {
        return static_cast<INT_MODEL*>(a)->Get() > static_cast<INT_MODEL*>(b)->Get();
    }
};

// The source announces one changed row at a time, yet with a sorter a single row may land anywhere
// in the result. The whole result is therefore built again and announced as 0-3, even the second
// time, when the order stays the same.
TEST_F(FilteredLists, WithASorterEveryRefilteringRebuildsAndNotifiesAll) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({3, 1, 4, 2}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l})"),
              "");
    LUA_FILTEREDMODELLIST_MODEL* f = LUA_FILTEREDMODELLIST_MODEL::From(Find("lua.f"));
    ASSERT_NE(f, nullptr);
    // The list takes over the sorter. Setting it does not sort by itself; the order changes with
    // the next notice from the source.
    f->SetSorter(std::unique_ptr<LIST_ROW_ORDER>(new DESCENDING()));
    EXPECT_EQ(Run("return join(MODEL.lua.f.GET)"), "3,1,4,2");  // no re-filtering yet
    RANGE_VIEWER viewer;
    viewer.Watch(f);
    ASSERT_EQ(Run("MODEL.lua.l.GET:ListChanged(1, 1)"), "");
    EXPECT_EQ(Run("return join(MODEL.lua.f.GET)"), "4,3,2,1");
    ASSERT_EQ(Run("MODEL.lua.l.GET:ListChanged(2, 2)"), "");
    EXPECT_EQ(viewer.ranges, std::vector<std::string>({"0-3", "0-3"}));
}

// The filter leaves 1, 3 and 5, so the shown positions 0, 1 and 2 stand for source rows 0, 2 and
// 4. An index set on one list is translated for the other, and a source row that is hidden gives
// -1 on the filtered side.
TEST_F(FilteredLists, CurrentRowsFollowEachOther) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2, 3, 4, 5}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l, "
                  "filter = function(row) return row.INT() % 2 == 1 end})"),
              "");
    ILIST_MODEL* l = List("lua.l");
    ILIST_MODEL* f = List("lua.f");
    ASSERT_TRUE(l != nullptr && f != nullptr);
    f->SetCurrentIndex(1);  // shows 3, the source's row 2
    EXPECT_EQ(l->GetCurrentIndex(), 2);
    EXPECT_EQ(Run("return MODEL.lua.f.current.INT()"), "3");
    l->SetCurrentIndex(4);
    EXPECT_EQ(f->GetCurrentIndex(), 2);
    l->SetCurrentIndex(1);  // 2 is not shown
    EXPECT_EQ(f->GetCurrentIndex(), -1);
    // Leaves the -1 again from the filtered side: shown row 0 is source row 0, and both lists then
    // name the same model as current.
    f->SetCurrentIndex(0);
    EXPECT_EQ(l->GetCurrentIndex(), 0);
    EXPECT_EQ(f->GetCurrentItem(), l->GetItemModel(0));
    // The hook runs after each hand-over to the source.
    struct COUNTER {
        void Count() { ++count; }
        int count = 0;
    } handed;
    LUA_FILTEREDMODELLIST_MODEL* filtered = LUA_FILTEREDMODELLIST_MODEL::From(f);
    ASSERT_NE(filtered, nullptr);
    // The list owns the callback object, but the callback points at handed, a local of this test.
    // One index change must give one call, not a second one when the source reports back.
    filtered->SetCurrentHook(std::unique_ptr<CALLBACK_OBJECT<void()>>(NewCallback(&handed, &COUNTER::Count)));
    f->SetCurrentIndex(2);
    EXPECT_EQ(l->GetCurrentIndex(), 4);
    EXPECT_EQ(handed.count, 1);
}

// The first row shows and the second is hidden until its ok turns true. The member named by
// filtermodel is watched by default; observefiltermodel = false ends that, unless observe names
// the same member, alone or in a table. Watching n is no help, because n does not change.
TEST_F(FilteredLists, TheFilterModelMemberIsWatchedWhileObserved) {
    const struct {
        const char* extra;
        bool refilters;
    } cases[] = {
        {"", true},
        {", observefiltermodel = true", true},
        {", observefiltermodel = false", false},
        {", observefiltermodel = false, observe = 'ok'", true},
        {", observefiltermodel = false, observe = {'n', 'ok'}", true},
        {", observefiltermodel = false, observe = 'n'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({filtermodel = 'ok'") + c.extra +
                      ", content = {{ok = true, n = 1}, {ok = false, n = 2}}})"),
                  "");
        ASSERT_EQ(Run("return MODEL.lua.f.GET:size()"), "1");
        // Goes through unfiltered because the second row is hidden and has no position in the
        // filtered list itself.
        ASSERT_EQ(Run("MODEL.lua.f.unfiltered['@1'].ok(true)"), "");
        // Where ok is not watched the list keeps its old result of one row, although the filter
        // would now accept both.
        EXPECT_EQ(Run("return MODEL.lua.f.GET:size()"), c.refilters ? "2" : "1");
    }
}

// The filter reads limit by itself, but reading does not make the list depend on it. It is observe
// that brings a new pass when the limit goes from 2 to 0, so that 3 becomes 1,2,3.
TEST_F(FilteredLists, ObservedModelsRefilter) {
    ASSERT_EQ(Run("MODEL.SET.lua.limit = INT_MODEL(2) MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2, 3}, "
                  "observe = {MODEL.lua.limit}, filter = function(row) return row.INT() > MODEL.lua.limit.INT() end})"),
              "");
    EXPECT_EQ(Run("return join(MODEL.lua.f.GET)"), "3");
    EXPECT_EQ(Run("MODEL.lua.limit(0) return join(MODEL.lua.f.GET)"), "1,2,3");
    // Through an access object too.
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2, 3}, "
                  "observe = MODEL.lua.limit.GET, filter = function(row) return row.INT() > MODEL.lua.limit.INT() end})"),
              "");
    // limit is still 0 from the step before, so setting it to 1 is a change, and the rows above 1
    // are 2 and 3.
    EXPECT_EQ(Run("MODEL.lua.limit(1) return join(MODEL.lua.f.GET)"), "2,3");
}

// A script value of a list holds its shown rows, while a descriptor holds what is needed to make
// the list again: row descriptors for a plain list, the settings table for a filtered one.
TEST_F(FilteredLists, ValuesAndDescriptors) {
    ASSERT_EQ(Run("settings = {content = {5, 6, 7, 8}, filter = function(row) return row.INT() > 6 end} "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL(settings) MODEL.SET.lua.l = MODELLIST_MODEL({1, 2})"),
              "");
    EXPECT_EQ(Run("local t = MODEL.lua.f.GET() return #t, t[1], t[2]"), "2,7,8");
    EXPECT_EQ(Run("return MODEL.lua.l.GET.getDescriptor"), "nil");  // lists offer no getDescriptor
    const LuaObject plain = types_->GetDescriptor(Find("lua.l"));
    const MODEL_DESCRIPTOR* plainDescriptor = types_->DescriptorOf(plain);
    ASSERT_NE(plainDescriptor, nullptr);
    EXPECT_EQ(plainDescriptor->GetKind(), MODEL_KIND_LIST);
    EXPECT_FALSE(plainDescriptor->IsFiltered(plain));
    const LuaObject rows = static_cast<const LIST_DESCRIPTOR*>(plainDescriptor)->GetTable();
    ASSERT_TRUE(rows.IsTable());
    EXPECT_EQ(rows.GetLength(), 2);
    // Script tables count from 1, so index 2 is the last of the two rows, with the value 2.
    const MODEL_DESCRIPTOR* row = types_->DescriptorOf(rows.RawGetIndex(2));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetKind(), MODEL_KIND_INT);
    EXPECT_EQ(static_cast<const INT_DESCRIPTOR*>(row)->GetValue(), 2);

    const LuaObject filtered = types_->GetDescriptor(Find("lua.f"));
    const MODEL_DESCRIPTOR* filteredDescriptor = types_->DescriptorOf(filtered);
    ASSERT_NE(filteredDescriptor, nullptr);
    EXPECT_TRUE(filteredDescriptor->IsFiltered(filtered));
    // The pointers are equal, so the descriptor refers to the script's own settings table and not
    // to a copy.
    EXPECT_EQ(static_cast<const LIST_DESCRIPTOR*>(filteredDescriptor)->GetTable().GetPointer(),
              Global("settings").GetPointer());

    // A list made in C++ was not built from script values, so it has neither a descriptor nor a
    // script value: both calls answer nil.
    ROW_LIST service(2);
    Publish(&service, "service");
    EXPECT_TRUE(types_->GetDescriptor(&service).IsNil());
    EXPECT_TRUE(types_->ModelValueToScript(&service).IsNil());
    // A copy made from the descriptor shows the same rows.
    LuaObject copy = filtered;
    // Push puts the descriptor on the stack and LuaSetField takes it off again as the global copy,
    // which leaves the stack level.
    copy.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "copy");
    EXPECT_EQ(Run("MODEL.SET.lua.g = copy return join(MODEL.lua.g.GET)"), "7,8");
    // service is a local of this test and must be out of the registry before it is destroyed.
    Unpublish("service");
}

// Shows the rows whose index is in the set.
class INDEX_FILTER : public LIST_ROW_FILTER {
public:
    explicit INDEX_FILTER(ROW_LIST* list) : list_(list) {}
    // Nothing to prepare or to finish: the filter keeps no state from one pass to the next.
    void Begin(int32_t) override {}
    // A filter is handed the model and not its index, so the index is found by comparing pointers
    // in the source. A row that is not in the source is hidden.
    bool Accept(IMODEL* row) override {
        for (int32_t i = 0; i < list_->GetSize(); ++i) {
            if (list_->GetItemModel(i) == row) return shown.count(i) != 0;
        }
        return false;
    }
    void End() override {}
    // Read during a pass, so it has to be filled before Refilter; a later change shows at the next
    // pass.
    std::set<int32_t> shown;

private:
    ROW_LIST* list_;
};

// Shown positions 0 to 3 stand for source rows 1, 3, 5 and 7. The answer is the first shown row at
// or after the source index, so 2 gives position 1, and past the last shown row it is the last
// position, so 9 gives 3. An index of -1 stays -1.
TEST(FilteredListPositions, FindFilteredPosition) {
    ROW_LIST source(10);
    INDEX_FILTER filter(&source);
    filter.shown = {1, 3, 5, 7};
    // Declared after source and filter, so it is destroyed before them and its pointers stay good
    // for as long as it lives.
    FILTERED_LIST_MODEL list(&source);
    EXPECT_EQ(list.GetSize(), 10);  // without a filter every row shows
    list.SetFilter(&filter);
    list.Refilter();
    ASSERT_EQ(list.GetSize(), 4);
    const struct {
        int32_t current;  // the shown current index
        int32_t sourceIndex;
        int32_t position;
    } cases[] = {
        {-1, -1, -1}, {-1, 1, 0}, {-1, 0, 0},  {-1, 2, 1}, {-1, 4, 2}, {-1, 7, 3},
        {-1, 9, 3},   {2, 5, 2},  {2, 7, 3},   {2, 3, 1},  {2, 1, 0},  {0, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.sourceIndex));
        // The current index changes from case to case because the answer must not depend on it:
        // source row 7 is position 3 from -1 and from 2.
        list.GetResult()->SetCurrentIndex(c.current);
        EXPECT_EQ(list.FindFilteredPosition(c.sourceIndex), c.position);
    }
    FILTERED_LIST_MODEL empty(nullptr);
    EXPECT_EQ(empty.FindFilteredPosition(0), -1);
}

// start is the first position whose source row is not below first, end the last position whose
// source row is not above last. When no shown row lies between them, end is start - 1, and start
// tells where a new row would go: 4..4 gives 2 and 1, in front of the row at 5. A first of -1
// stands for the whole result.
TEST(FilteredListPositions, MapSourceRange) {
    ROW_LIST source(10);
    INDEX_FILTER filter(&source);
    filter.shown = {1, 3, 5, 7};
    FILTERED_LIST_MODEL list(&source);
    list.SetFilter(&filter);
    list.Refilter();
    const struct {
        int32_t first;
        int32_t last;
        int32_t start;
        int32_t end;
    } cases[] = {
        {-1, 5, 0, 3},  // the whole result
        {3, 2, 1, 0},   // last below first: start - 1
        {3, 9, 1, 3},   // up to the source's last index: the last position
        {2, 5, 1, 2},
        {2, 4, 1, 1},   // the record at 5 lies past the range
        {4, 4, 2, 1},
        {8, 8, 4, 3},   // past the last shown row: it stays outside
        {0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        // 99 is no possible answer here, so an output that was left unset fails the comparison.
        int32_t start = 99;
        int32_t end = 99;
        list.MapSourceRange(c.first, c.last, &start, &end);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    FILTERED_LIST_MODEL empty(nullptr);
    int32_t start = 99;
    int32_t end = 99;
    // Without a source the result is the empty range 0 and -1, and both outputs are still written.
    empty.MapSourceRange(2, 3, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, -1);
}

// The notices name a single source row, so the filtered list changes its result in place. The
// steps cover the three ways this can go: a row joins at the end, a row joins in the middle, and a
// shown row drops out.
TEST_F(FilteredLists, ARowAddedPastTheLastShownRowKeepsThatRow) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({0, 1, 2, 3}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l, "
                  "filter = function(row) return row.INT() % 2 == 0 end})"),
              "");
    // At first 0 and 2 are shown, from source rows 0 and 2. The new row 4 lies behind both, so its
    // range is empty and the 2 must not be replaced.
    EXPECT_EQ(Run("local g = MODEL.lua.l.GET g:push_back(4) g:ListChanged(4, 4) return join(MODEL.lua.f.GET)"),
              "0,2,4");
    // Source row 1 was hidden and now holds 6, so it goes in between the shown 0 and 2.
    EXPECT_EQ(Run("local g = MODEL.lua.l.GET g:set_at(1, 6) g:ListChanged(1, 1) return join(MODEL.lua.f.GET)"),
              "0,6,2,4");
    // Source row 2 turns from 2 to 5, which is odd, and leaves the result without a replacement.
    EXPECT_EQ(Run("local g = MODEL.lua.l.GET g:set_at(2, 5) g:ListChanged(2, 2) return join(MODEL.lua.f.GET)"),
              "0,6,4");
}

// A filtered list does not keep its source or its observed models alive. When one of them goes,
// the list lets go of it and remains usable.
TEST_F(FilteredLists, DestroyedSourcesAndModelsAreDropped) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l})"),
              "");
    ILIST_MODEL* f = List("lua.f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 2);
    ASSERT_EQ(Run("MODEL.SET.lua.l = nil"), "");
    // The removal alone empties the list; no notice from the script is needed.
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(f->GetMember(0, "unfiltered", 10), nullptr);
    EXPECT_EQ(Run("return MODEL.lua.f.GET:size(), MODEL.lua.f.unfiltered.EXISTS()"), "0,false");

    // An observed model that goes stops re-filtering; its successor under
    // the same path is not watched.
    ASSERT_EQ(Run("calls = 0 MODEL.SET.lua.m = INT_MODEL(0) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2}, observe = MODEL.lua.m, "
                  "filter = function() calls = calls + 1 return true end}) calls = 0 MODEL.lua.m(1)"),
              "");
    // One pass over two rows, which shows that the model was being watched before it is removed
    // below.
    EXPECT_EQ(Run("return calls"), "2");
    ASSERT_EQ(Run("calls = 0 MODEL.SET.lua.m = nil MODEL.SET.lua.m = INT_MODEL(0) MODEL.lua.m(3)"), "");
    // The two rows remain from the last pass, since losing an observed model does not filter
    // again.
    EXPECT_EQ(Run("return calls, MODEL.lua.f.GET:size()"), "0,2");
}

// Rows that come from the list itself would send a change round without end. Such a source is
// refused and the earlier content stays, so f still shows 1,2 and a keeps its own row.
TEST_F(FilteredLists, SourcesThatWouldLoopAreIgnored) {
    ASSERT_EQ(Run("MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {1, 2}}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.f})"),
              "");
    EXPECT_EQ(Run("return join(MODEL.lua.f.GET)"), "1,2");
    // The same over two lists: b already draws on a, so a must not draw on b. The check has to
    // follow the chain of sources, not just compare a list with its direct source.
    ASSERT_EQ(Run("MODEL.SET.lua.a = FILTEREDMODELLIST_MODEL({content = {1}}) "
                  "MODEL.SET.lua.b = FILTEREDMODELLIST_MODEL({content = MODEL.lua.a}) "
                  "MODEL.SET.lua.a = FILTEREDMODELLIST_MODEL({content = MODEL.lua.b})"),
              "");
    EXPECT_EQ(Run("return join(MODEL.lua.a.GET), join(MODEL.lua.b.GET)"), "1,1");
}

// Erasing a row does not announce it, so for a while the filtered list refers to a model that is
// gone. It has to answer null in that time, not a pointer to the destroyed row and not the row
// that moved up.
TEST_F(FilteredLists, AShownRowErasedWithoutNoticeReadsAsNoModel) {
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l})"),
              "");
    ILIST_MODEL* f = List("lua.f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(Run("MODEL.lua.l.GET:erase(0)"), "");
    EXPECT_EQ(f->GetItemModel(0), nullptr);
    EXPECT_EQ(f->GetMember(0, "@0", 2), nullptr);
    // Without arguments the notice covers the whole list; after it, position 0 is the remaining
    // row with the value 2.
    ASSERT_EQ(Run("MODEL.lua.l.GET:ListChanged()"), "");
    EXPECT_EQ(Run("return MODEL.lua.f['@0'].INT()"), "2");
}

// The filter is a script function and may remove the very list that is calling it. The pass has to
// notice this when the call returns and must not touch the list again. The three triggers start a
// pass by different ways: new content, an observed model, and a notice from the source.
TEST_F(FilteredLists, AFilterThatRemovesItsListEndsCleanly) {
    const char* const triggers[] = {
        "MODEL.lua.f.GET:SetContent({3, 4})",
        "MODEL.lua.m(5)",
        "MODEL.lua.l.GET:ListChanged()",
    };
    for (const char* trigger : triggers) {
        SCOPED_TRACE(trigger);
        // armed is false while the list is made, because making it runs the filter as well. It is
        // set to true last, so that the trigger is the first pass that removes the list.
        ASSERT_EQ(Run("MODEL.SET.lua.m = INT_MODEL(0) MODEL.SET.lua.l = MODELLIST_MODEL({1}) armed = false "
                      "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l, observe = MODEL.lua.m, "
                      "filter = function(row, list) if armed then MODEL.SET.lua.f = nil end return true end}) "
                      "armed = true"),
                  "");
        // The filter's return value no longer matters; the script has to run on after the trigger
        // and find the path empty.
        EXPECT_EQ(Run(std::string(trigger) + " return MODEL.lua.f.EXISTS()"), "false");
    }
    // A watched member of one of its own content rows.
    ASSERT_EQ(Run("armed = false MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {{n = 1}}, observe = 'n', "
                  "filter = function(row, list) if armed then MODEL.SET.lua.f = nil end return true end}) "
                  "armed = true"),
              "");
    // Here the model that sends the change belongs to the content of the list, so removing the
    // list takes away the sender while its own notice is still under way.
    EXPECT_EQ(Run("MODEL.lua.f.unfiltered['@0'].n(2) return MODEL.lua.f.EXISTS()"), "false");
    // A watched nested list of a content row.
    ASSERT_EQ(Run("armed = false MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = {{sub = MODELLIST_MODEL({1})}}, "
                  "observe = 'sub', filter = function(row, list) if armed then MODEL.SET.lua.f = nil end "
                  "return true end}) armed = true"),
              "");
    // The same with a nested list as the sender, which goes through the notice of a list instead
    // of that of a value.
    EXPECT_EQ(Run("MODEL.lua.f.unfiltered['@0'].sub.GET:ListChanged() return MODEL.lua.f.EXISTS()"), "false");
}

struct SHOWN_ROWS {
    // The shown values, read at each update.
    void Read() {
        std::string text;
        for (int32_t i = 0; i < list->GetSize(); ++i) {
            IMODEL* row = list->GetItemModel(i);
            // A row without a model is written as -1, so a gap shows up in the text instead of
            // ending the test with a null access.
            text += (i > 0 ? "," : "") + std::to_string(row != nullptr ? static_cast<INT_MODEL*>(row)->Get() : -1);
        }
        // The current index is part of the text, so an update that moves it without changing the
        // rows can be told apart.
        text += " @" + std::to_string(list->GetCurrentIndex());
        seen.push_back(text);
    }
    ILIST_MODEL* list = nullptr;
    std::vector<std::string> seen;
};

TEST_F(FilteredLists, ARegisteredFilteredListDrivesANativeListViewer) {
    // The host comes from the program's service repository; the list is
    // found in the program's model registry as any service's list is.
    ASSERT_EQ(Run("MODEL.SET.lua.l = MODELLIST_MODEL({1, 2, 3, 4}) "
                  "MODEL.SET.lua.f = FILTEREDMODELLIST_MODEL({content = MODEL.lua.l, "
                  "filter = function(row) return row.INT() % 2 == 0 end})"),
              "");
    // The kind and the length 5 of the name go with the lookup. The model found is the list that
    // the script made, reached by the way that native code takes.
    ILIST_MODEL* registered = dynamic_cast<ILIST_MODEL*>(sysModel_->GetRoot()->GetMember(MODEL_KIND_LIST, "lua.f", 5));
    ASSERT_NE(registered, nullptr);
    SHOWN_ROWS shown;
    // Has to be set before the viewer is switched on, since Read uses the pointer without a check.
    shown.list = registered;
    LIST_CALLBACK_VIEWER viewer(NewCallback(&shown, &SHOWN_ROWS::Read));
    // Switched off while it attaches, so that seen holds just the updates from the steps below and
    // nothing from the binding.
    viewer.SetEnabled(false);
    viewer.BindAndAttach(registered);
    viewer.SetEnabled(true);
    // The two push_back calls leave no entry; the notice after them gives one, with 6 added and 7
    // filtered out.
    ASSERT_EQ(Run("local g = MODEL.lua.l.GET g:push_back(6) g:push_back(7) g:ListChanged()"), "");
    registered->SetCurrentIndex(1);
    // A row joins in front of the current one and gives two updates. The rows come first, with the
    // index still at 1, then the index moves to 2 so that it stays on the value 4.
    ASSERT_EQ(Run("MODEL.lua.l.GET:set_at(0, 8) MODEL.lua.l.GET:ListChanged(0, 0)"), "");
    EXPECT_EQ(shown.seen, std::vector<std::string>({"2,4,6 @-1", "2,4,6 @1", "8,2,4,6 @1", "8,2,4,6 @2"}));
    // The source's current row stays at 3 throughout, the row with the value 4, so the correction
    // in the filtered list did not disturb it.
    EXPECT_EQ(Run("return MODEL.lua.l.index.INT()"), "3");
    // The list lives on after this function, so the viewer lets go of it before the locals it
    // reports to are destroyed.
    viewer.Detach();
}

}  // namespace filtered_list_model_test
