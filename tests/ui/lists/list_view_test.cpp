// List views of a `views` tag: rows collected from a source list model,
// filtered and sorted by expressions or script functions, their script
// face, "auto_refresh", the container's "listmodel", and the container
// and its views made from a "views" node.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/empty_list_model.h"
#include "databind/value_models.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/config/core_services_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/markup/list_view.h"
#include "ui/description/markup/view_functions.h"
#include "ui/description/markup/views_container.h"
#include "ui/description/parse_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace list_view_test {
namespace {

using ui_test::Int;

// Interns the name, so that a name the table does not know yet gets an atom too.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// A list model of integers.
class NUMBERS : public EMPTY_LIST_MODEL {
public:
    explicit NUMBERS(std::vector<int32_t> values) : values(std::move(values)) {}
    int32_t GetSize() override { return int32_t(values.size()); }
    // The index is not checked; callers stay within 0 to GetSize() - 1.
    void GetItemVariant(VARIANT& out, int32_t index) override { out.SetInt(values[size_t(index)]); }
    // Open to the tests. Changing it tells nobody, so a test calls NotifyAllItemsChanged when the
    // viewers should know.
    std::vector<int32_t> values;
};

// A function that counts its life and answers a fixed truth.
class FIXED_FUNCTION : public VIEW_FUNCTION {
public:
    // The counter belongs to the test and must outlive the function, which writes to it when
    // destroyed.
    FIXED_FUNCTION(bool answer, int* destroyed) : answer_(answer), destroyed_(destroyed) {}
    ~FIXED_FUNCTION() override { ++*destroyed_; }

protected:
    // Ignores its arguments, so the same class serves as a filter of one row and as a comparison
    // of two.
    bool Run(const VARIANT*, int32_t) override { return answer_; }

private:
    bool answer_;
    int* destroyed_;
};

// A script function over the rows: keeps the odd ones.
class ODD_FILTER : public DYNAMIC_OBJECT {
public:
    ODD_FILTER() : DYNAMIC_OBJECT(6) {}
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        // Only the call of the object as a function is handled here; other members go to the base
        // class.
        if (member != MEMBER_CALL) return DYNAMIC_OBJECT::CallMethod(member, frame);
        int32_t value = 0;
        frame.GetInt(0, value);
        // The remainder is the truth value: 5 gives 1 and is kept, 4 gives 0 and is dropped. The
        // returned 1 is the number of results pushed.
        frame.stack->PushInt(value % 2);
        return 1;
    }
};

// Reads the rows as a script does, through number atoms as property names, so a check with it
// covers the script face as well as the collected rows.
std::vector<int32_t> Rows(LIST_VIEW& view) {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < view.GetSize(); ++i) {
        VARIANT row;
        EXPECT_TRUE(view.GetProperty(ATOM_TABLE::NumberToAtom(i), row));
        rows.push_back(row.AsInt());
        row.Clear();
    }
    return rows;
}

// A viewer of the view's model that counts its updates.
class COUNTING_VIEWER : public VIEWER {
public:
    // The view's model needs only Update from this viewer; the other answers are empty.
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

// A text value, cleared when it goes.
struct TEXT_ARG {
    explicit TEXT_ARG(const char* text) { value.SetString(text); }
    ~TEXT_ARG() { value.Clear(); }
    // Not copied, so that each text has one owner to clear it. Used as a temporary in a call, it
    // lasts until the call has returned.
    TEXT_ARG(const TEXT_ARG&) = delete;
    TEXT_ARG& operator=(const TEXT_ARG&) = delete;
    VARIANT value;
};

int32_t GetIndex(LIST_VIEW& view, std::vector<int32_t> arguments) {
    VARIANT_ARRAY stack;
    for (int32_t argument : arguments) stack.PushInt(argument);
    // The frame covers the whole stack, from position 0 over all the arguments pushed. The call
    // leaves its one result on top, where it is read below.
    CALL_ARGS frame(&stack, 0, stack.GetCount(), -1);
    EXPECT_EQ(view.CallMethod(Atom("get_index"), frame), 1);
    return stack[stack.GetCount() - 1].AsInt();
}

TEST(ListViewTest, RowsFollowTheSourceThroughFilterAndSort) {
    NUMBERS source({5, 2, 9, 4});
    LIST_VIEW* view = new LIST_VIEW();
    view->SetSource(&source);
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({5, 2, 9, 4}));
    VARIANT length;
    ASSERT_TRUE(view->GetProperty(ATOM_META_LEN, length));
    EXPECT_EQ(length.AsInt(), 4);
    VARIANT row;
    ASSERT_TRUE(view->GetProperty(ATOM_TABLE::NumberToAtom(2), row));
    EXPECT_EQ(row.AsInt(), 9);
    // Four rows have the indexes 0 to 3. Index 4 is answered with false, not with an empty value.
    EXPECT_FALSE(view->GetProperty(ATOM_TABLE::NumberToAtom(4), row));

    // A text is compiled as an expression in which $1 is the row. 2 is dropped and the rest keep
    // the order of the source: 5, 9, 4.
    EXPECT_TRUE(view->SetProperty(Atom("filter"), TEXT_ARG("$1 > 3").value));
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({5, 9, 4}));
    // For sorting, $1 and $2 are two rows, and true puts the first before the second, so "<" sorts
    // upwards. The filter stays in force.
    EXPECT_TRUE(view->SetProperty(Atom("sort_by"), TEXT_ARG("$1 < $2").value));
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({4, 5, 9}));
    // A name that resolves to nothing keeps the filter.
    EXPECT_TRUE(view->SetProperty(Atom("filter"), [] {
        VARIANT name;
        name.SetAtom(Atom("no_such_filter_anywhere"));
        return name;
    }()));
    // Without the filter, 2 would be back at the front. The setting answers true all the same: the
    // property is known even if its value finds nothing.
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({4, 5, 9}));
    // A script function filters too.
    ODD_FILTER* odd = new ODD_FILTER();
    VARIANT function;
    function.SetObject(odd);
    EXPECT_TRUE(view->SetProperty(Atom("filter"), function));
    // Clearing the variant and releasing the object gives up the test's own references. The filter
    // still works after that, so the view holds one itself.
    function.Clear();
    odd->Release();
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({5, 9}));

    // The source's change collects the rows again.
    source.values = {7, 1, 8};
    source.NotifyAllItemsChanged();
    // Both settings are applied to the new values: 8 is dropped as even, and 7, 1 is sorted to 1,
    // 7.
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({1, 7}));
    EXPECT_FALSE(view->SetProperty(Atom("other"), TEXT_ARG("x").value));
    view->Release();
}

TEST(ListViewTest, SetFunctionReplacesTheOldOneAndRefreshesOnce) {
    NUMBERS source({1, 2, 3});
    LIST_VIEW* view = new LIST_VIEW();
    view->SetSource(&source);
    COUNTING_VIEWER viewer;
    // Added without an immediate update, so the count starts at 0 and the numbers below are those
    // of the refreshes alone.
    view->GetModel()->AddViewer(&viewer, false);
    int destroyed = 0;
    // The second argument chooses the place: false for the filter, true for the comparison. The
    // view takes ownership of the function.
    view->SetFunction(std::make_unique<FIXED_FUNCTION>(true, &destroyed), false);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({1, 2, 3}));
    view->SetFunction(std::make_unique<FIXED_FUNCTION>(false, &destroyed), false);
    // The replaced filter is destroyed at once, not together with the view.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(viewer.updates, 2);
    EXPECT_TRUE(Rows(*view).empty());
    // "refresh" with a filter that accepts nothing leaves it empty.
    VARIANT_ARRAY stack;
    CALL_ARGS frame(&stack, 0, 0, -1);
    // "refresh" takes no arguments and leaves no result, so the call answers 0. The viewers are
    // told even though the rows were empty before and after.
    EXPECT_EQ(view->CallMethod(Atom("refresh"), frame), 0);
    EXPECT_EQ(view->GetSize(), 0);
    EXPECT_EQ(viewer.updates, 3);
    // The viewer lives on the stack, so it leaves the model before the view is released.
    view->GetModel()->RemoveViewer(&viewer);
    view->Release();
    // Releasing the view destroys the filter it still owned, which makes two functions in all.
    EXPECT_EQ(destroyed, 2);
}

TEST(ListViewTest, GetIndexFindsAnEqualRowOrAnswersMinusOne) {
    NUMBERS source({5, 2, 9, 2});
    LIST_VIEW* view = new LIST_VIEW();
    view->SetSource(&source);
    struct Case {
        std::vector<int32_t> arguments;
        int32_t index;
    };
    // 2 stands at positions 1 and 3, and the first is answered. Exactly one argument is expected:
    // two arguments, or none, give -1 just like a value that is not there, even when the first of
    // the two would be found.
    const Case cases[] = {{{2}, 1}, {{9}, 2}, {{7}, -1}, {{2, 9}, -1}, {{}, -1}};
    for (const Case& c : cases) EXPECT_EQ(GetIndex(*view, c.arguments), c.index) << c.arguments.size();
    view->Release();
}

// std::sort is undefined for a comparison that claims a < b and b < a at once, and may run out of
// its range. A comparison comes from a description or a script, so the view has to bear such a
// one.
TEST(ListViewTest, AComparisonThatIsNoOrderStaysInRange) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 100; ++i) values.push_back(i % 7);
    NUMBERS source(values);
    LIST_VIEW* view = new LIST_VIEW();
    view->SetSource(&source);
    int destroyed = 0;
    // "Always before": no strict weak ordering.
    view->SetFunction(std::make_unique<FIXED_FUNCTION>(true, &destroyed), true);
    // Only the number of rows is checked, as no particular order can be expected from this
    // comparison.
    EXPECT_EQ(view->GetSize(), 100);
    view->Release();
}

// A list of integers that counts the viewers it takes and lets go.
class COUNTING_SOURCE : public NUMBERS {
public:
    using NUMBERS::NUMBERS;
    // Counts and then hands on to the base class, so that the viewers are still told of changes.
    void AddViewer(VIEWER* viewer, bool updateNow) override {
        ++added;
        NUMBERS::AddViewer(viewer, updateNow);
    }
    void RemoveViewer(VIEWER* viewer) override {
        ++removed;
        NUMBERS::RemoveViewer(viewer);
    }
    int added = 0;
    int removed = 0;
};

TEST(ListViewTest, AutoRefreshOffKeepsTheRowsAndOnSubscribesOnce) {
    COUNTING_SOURCE source({3, 1});
    LIST_VIEW* view = new LIST_VIEW();
    view->SetSource(&source);
    EXPECT_TRUE(view->IsAutoRefresh());
    // Taken as the starting point, so the checks count only the subscriptions that switching adds.
    const int addedAtFirst = source.added;

    EXPECT_TRUE(view->SetProperty(Atom("auto_refresh"), Int(0)));
    EXPECT_FALSE(view->IsAutoRefresh());
    // Switching off takes the view off the source's viewers once; the rows already collected stay.
    EXPECT_EQ(source.removed, 1);
    source.values = {4, 5, 6};
    source.NotifyAllItemsChanged();
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({3, 1})) << "no refresh while off";
    // The same value again changes nothing.
    EXPECT_TRUE(view->SetProperty(Atom("auto_refresh"), Int(0)));
    EXPECT_EQ(source.removed, 1);
    EXPECT_EQ(source.added, addedAtFirst);

    EXPECT_TRUE(view->SetProperty(Atom("auto_refresh"), Int(1)));
    EXPECT_EQ(source.added, addedAtFirst + 1);
    // 7 is as true as the 1 before it, so no second subscription is made. Truth is compared, not
    // the number.
    EXPECT_TRUE(view->SetProperty(Atom("auto_refresh"), Int(7)));
    EXPECT_EQ(source.added, addedAtFirst + 1) << "the same truth again";
    source.values = {8};
    source.NotifyAllItemsChanged();
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({8}));

    // A source taken while off is not watched; "refresh" still collects.
    view->SetAutoRefresh(false);
    NUMBERS other({2, 9});
    // The rows are collected once when the source is set, even with the refresh off, which is why
    // 2, 9 is seen below and not an empty view.
    view->SetSource(&other);
    other.values = {7};
    other.NotifyAllItemsChanged();
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({2, 9}));
    VARIANT_ARRAY stack;
    CALL_ARGS frame(&stack, 0, 0, -1);
    EXPECT_EQ(view->CallMethod(Atom("refresh"), frame), 0);
    EXPECT_EQ(Rows(*view), std::vector<int32_t>({7}));
    view->Release();
}

TEST(ListViewTest, ASourceThatDiesWhileNotWatchedIsForgotten) {
    LIST_VIEW* view = new LIST_VIEW();
    {
        // The block ends the source's life while the view lives on.
        NUMBERS source({1, 2});
        view->SetSource(&source);
        // The view no longer follows the source's changes, yet it must still learn of its end;
        // otherwise GetSource would answer a dangling pointer.
        view->SetAutoRefresh(false);
        EXPECT_EQ(view->GetSource(), static_cast<ILIST_MODEL*>(&source));
    }
    EXPECT_EQ(view->GetSource(), nullptr);
    // Switching on would now subscribe to the source and "refresh" would read it. With none left,
    // both must do nothing.
    view->SetAutoRefresh(true);
    VARIANT_ARRAY stack;
    CALL_ARGS frame(&stack, 0, 0, -1);
    EXPECT_EQ(view->CallMethod(Atom("refresh"), frame), 0);
    view->Release();
}

class ListViewsContainerTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, so the pointer is checked first. The name goes
        // while the repository still exists.
        if (sysModel_ != nullptr) sysModel_->RemoveChild("lvnumbers");
        DestroyRepository();
    }
};

TEST_F(ListViewsContainerTest, ListModelGivesEveryViewItsSource) {
    ASSERT_FALSE(HasFatalFailure());
    NUMBERS numbers({3, 1});
    sysModel_->SetChild(&numbers, "lvnumbers");
    VIEWS_CONTAINER* container = new VIEWS_CONTAINER();
    LIST_VIEW* first = new LIST_VIEW();
    first->SetName("first");
    LIST_VIEW* second = new LIST_VIEW();
    second->SetName("second");
    container->AddView(first);
    container->AddView(second);
    // The text is a model path. It is looked up once, and the model found is handed to the views
    // already added.
    EXPECT_TRUE(container->SetProperty(Atom("listmodel"), TEXT_ARG("lvnumbers").value));
    EXPECT_EQ(first->GetSource(), static_cast<ILIST_MODEL*>(&numbers));
    EXPECT_EQ(Rows(*second), std::vector<int32_t>({3, 1}));
    // Other values are taken and change nothing.
    VARIANT number;
    number.SetInt(4);
    EXPECT_TRUE(container->SetProperty(Atom("listmodel"), number));
    EXPECT_EQ(second->GetSource(), static_cast<ILIST_MODEL*>(&numbers));
    // AddView leaves the test's own references with the test, so the two views are released here
    // as well as the container.
    first->Release();
    second->Release();
    container->Release();
}

// A flat node tree: a "views" root and its children, each child a leaf.
struct VIEWS_NODES {
    struct CHILD {
        const char* tag;
        const char* name;   // null: unnamed
        std::vector<std::pair<const char*, const char*>> texts;
    };
    // Lays the tree out as one array: the root at 0 and child i at i + 1. With three children the
    // root has 3 descendants, the parent distances are 1, 2 and 3, and the sibling mark is set on
    // the first two only. Both vectors get their full size at the start, so a node is never moved.
    VIEWS_NODES(const char* name, const char* listModel, const std::vector<CHILD>& children)
        : nodes(children.size() + 1), cells(children.size() + 1) {
        nodes[0].tag = Atom("views");
        nodes[0].name = name != nullptr ? Atom(name) : 0;
        nodes[0].descendants = uint16_t(children.size());
        if (listModel != nullptr) Fill(0, {{"listmodel", listModel}});
        for (size_t i = 0; i < children.size(); ++i) {
            PARSE_NODE& node = nodes[i + 1];
            node.tag = Atom(children[i].tag);
            node.name = children[i].name != nullptr ? Atom(children[i].name) : 0;
            node.SetParentDistance(uint32_t(i + 1));
            node.SetNextSibling(i + 1 < children.size());
            Fill(i + 1, children[i].texts);
        }
    }
    ~VIEWS_NODES() {
        // The nodes only point at the cells. Their texts are cleared here, so the tree must stay
        // until the container has been made from it.
        for (std::vector<ATTRIBUTE_CELL>& row : cells) {
            for (ATTRIBUTE_CELL& cell : row) cell.value.Clear();
        }
    }
    void Fill(size_t index, const std::vector<std::pair<const char*, const char*>>& texts) {
        for (const auto& text : texts) {
            cells[index].push_back(ATTRIBUTE_CELL{VARIANT(), Atom(text.first)});
            cells[index].back().value.SetString(text.second);
        }
        // Taken after the loop, since a push may move the cells. A node without texts gets a count
        // of 0.
        nodes[index].cells = cells[index].data();
        nodes[index].cellCount = uint32_t(cells[index].size());
    }
    std::vector<PARSE_NODE> nodes;
    std::vector<std::vector<ATTRIBUTE_CELL>> cells;
};

// A missing view fails the check and gives an empty list, so the test goes on instead of reading
// through a null pointer.
std::vector<int32_t> RowsOf(VIEWS_CONTAINER& container, const char* name) {
    auto* view = dynamic_cast<LIST_VIEW*>(container.FindView(Atom(name)));
    EXPECT_NE(view, nullptr) << name;
    return view != nullptr ? Rows(*view) : std::vector<int32_t>();
}

TEST_F(ListViewsContainerTest, AViewsNodeMakesANamedViewOfEachNamedViewChild) {
    ASSERT_FALSE(HasFatalFailure());
    NUMBERS numbers({3, 8, 1, 6});
    sysModel_->SetChild(&numbers, "lvnumbers");
    VIEWS_NODES tree("lvviews", "lvnumbers",
                     {{"view", "ascending", {{"sort_by", "$1 < $2"}}},
                      {"item", "notaview", {}},
                      {"view", nullptr, {{"filter", "$1 > 2"}}},
                      {"view", "large", {{"filter", "$1 > 2"}, {"sort_by", "$1 > $2"}, {"auto_refresh", ""}}}});
    // The reference keeps the container alive; the pointer cast from it below is only borrowed.
    DYNAMIC_OBJECT_REF made = CreateViewsContainer(tree.nodes[0]);
    auto* container = dynamic_cast<VIEWS_CONTAINER*>(made.Get());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetNameAtom(), Atom("lvviews"));
    EXPECT_EQ(container->GetSource(), static_cast<ILIST_MODEL*>(&numbers));
    // Of the four children three have the tag "view", and one of those has no name, so two views
    // are made.
    EXPECT_EQ(container->GetViewCount(), 2);
    EXPECT_EQ(container->FindView(Atom("notaview")), nullptr);
    EXPECT_EQ(RowsOf(*container, "ascending"), std::vector<int32_t>({1, 3, 6, 8}));
    // The filter leaves 3, 8, 6 and ">" sorts them downwards.
    EXPECT_EQ(RowsOf(*container, "large"), std::vector<int32_t>({8, 6, 3}));
    auto* large = dynamic_cast<LIST_VIEW*>(container->FindView(Atom("large")));
    ASSERT_NE(large, nullptr);
    EXPECT_NE(large->GetFilter(), nullptr);
    EXPECT_NE(large->GetComparison(), nullptr);
    EXPECT_FALSE(large->IsAutoRefresh()) << "an empty text is false";
    // The views follow the source as their settings say.
    numbers.values = {2, 9};
    numbers.NotifyAllItemsChanged();
    EXPECT_EQ(RowsOf(*container, "ascending"), std::vector<int32_t>({2, 9}));
    // "ascending" follows the change, while "large" was made with the refresh off and keeps the
    // rows collected before it.
    EXPECT_EQ(RowsOf(*container, "large"), std::vector<int32_t>({8, 6, 3}));
    // Model paths reach a view's rows through the container.
    auto* list = dynamic_cast<ILIST_MODEL*>(container->GetModel()->GetMember(0, "ascending", 9));
    ASSERT_NE(list, nullptr);
    // The member found by name is the live list of the view's rows: it has the two entries of the
    // changed source.
    EXPECT_EQ(list->GetSize(), 2);

    // Without a name: no container at all.
    VIEWS_NODES unnamed(nullptr, "lvnumbers", {{"view", "ascending", {}}});
    // The unnamed root gives an empty reference, although it has a list model and a named view.
    EXPECT_EQ(CreateViewsContainer(unnamed.nodes[0]).Get(), nullptr);
    // Without a list model the views are empty, not missing.
    VIEWS_NODES sourceless("lvempty", nullptr, {{"view", "all", {}}});
    DYNAMIC_OBJECT_REF empty = CreateViewsContainer(sourceless.nodes[0]);
    auto* emptyContainer = dynamic_cast<VIEWS_CONTAINER*>(empty.Get());
    ASSERT_NE(emptyContainer, nullptr);
    EXPECT_EQ(emptyContainer->GetViewCount(), 1);
    EXPECT_TRUE(RowsOf(*emptyContainer, "all").empty());
}

// A list whose rows are its own models.
class MODEL_ROWS : public EMPTY_LIST_MODEL {
public:
    explicit MODEL_ROWS(int32_t count) : cells(size_t(count)) {}
    int32_t GetSize() override { return int32_t(cells.size()); }
    // The row points at a cell inside this list and does not copy it, so a collected row is valid
    // only as long as the list. The cells are never added to or removed, so the pointers hold
    // until then.
    void GetItemVariant(VARIANT& out, int32_t index) override { out.SetPointer(&cells[size_t(index)]); }
    std::vector<INT_VALUE_MODEL> cells;
};

// The container and its views forget a source that dies; the views stay,
// and let go of rows that were the dead list's models.
TEST_F(ListViewsContainerTest, ASourceThatDiesIsForgottenByTheContainerAndItsViews) {
    ASSERT_FALSE(HasFatalFailure());
    auto numbers = std::make_unique<MODEL_ROWS>(2);
    sysModel_->SetChild(numbers.get(), "lvnumbers");
    // One view follows its source and one does not, because the two could learn of the source's
    // end by different ways.
    VIEWS_NODES tree("lvviews", "lvnumbers", {{"view", "watched", {}}, {"view", "still", {{"auto_refresh", ""}}}});
    DYNAMIC_OBJECT_REF made = CreateViewsContainer(tree.nodes[0]);
    auto* container = dynamic_cast<VIEWS_CONTAINER*>(made.Get());
    ASSERT_NE(container, nullptr);
    auto* still = dynamic_cast<LIST_VIEW*>(container->FindView(Atom("still")));
    ASSERT_NE(still, nullptr);
    // The rows must have been collected before the source dies; otherwise the size of 0 below
    // would prove nothing.
    EXPECT_EQ(still->GetSize(), 2);
    // The name is removed first, so that the registry does not keep a pointer to the destroyed
    // list.
    sysModel_->RemoveChild("lvnumbers");
    numbers.reset();
    EXPECT_EQ(container->GetSource(), nullptr);
    for (const char* name : {"watched", "still"}) {
        auto* view = dynamic_cast<LIST_VIEW*>(container->FindView(Atom(name)));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetSource(), nullptr) << name;
        // A view with the refresh off normally keeps its rows. Here it must drop them too, as they
        // point at cells that died with the list.
        EXPECT_EQ(view->GetSize(), 0) << name;
        // Refreshing without a source must leave the view empty and not touch the dead list.
        view->Refresh();
    }
}

}  // namespace
}  // namespace list_view_test
