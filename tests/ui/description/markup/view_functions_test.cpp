// List view functions (expression and script filters and comparisons), the
// list-model adapter of a view, the views container, and shared values.
#include "basic/atom_table.h"
#include "basic/member_enumerator.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/viewer.h"
#include "databind/empty_list_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/expressions/shared_value.h"
#include "ui/description/markup/view_functions.h"
#include "ui/description/markup/view_list_adapter.h"
#include "ui/description/markup/views_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace view_functions_test {
namespace {

// Counts its refreshes; may run a function over its rows when refreshed,
// as a view does.
class COUNTING_VIEW : public REFRESHABLE_VIEW {
public:
    // Accepting the rows evaluates the filter's expression again, which is how its models come to
    // be watched for the next change. Without a filter the call is just counted.
    void Refresh() override {
        ++refreshes;
        if (filter != nullptr) {
            for (int32_t row : rows) {
                VARIANT value;
                value.SetInt(row);
                filter->Accepts(value);
            }
        }
    }
    int refreshes = 0;
    // Borrowed, not owned; null turns the evaluation in Refresh off.
    VIEW_FUNCTION* filter = nullptr;
    std::vector<int32_t> rows;
};

VARIANT IntValue(int32_t n) {
    VARIANT value;
    value.SetInt(n);
    return value;
}

TEST(ViewExpressionFunctionTest, FiltersAndComparisonsAnswerTheTruthOfTheFirstValueLeft) {
    COUNTING_VIEW view;
    struct FILTER_CASE {
        const char* text;
        int32_t row;
        bool expected;
    };
    // The first value left decides: "0, 1" is false and "1, 0" is true, whatever follows. An empty
    // text leaves no value and rejects each row, and a bare number such as 7 counts as true when
    // it is not zero.
    const FILTER_CASE filters[] = {
        {"$1 > 2", 3, true},   {"$1 > 2", 1, false}, {"", 3, false},    {"", 0, false},
        {"0, 1", 3, false},    {"1, 0", 3, true},    {"$1", 7, true},   {"$1 == 0", 0, true},
    };
    for (const FILTER_CASE& c : filters) {
        VIEW_EXPRESSION_FILTER filter(&view, c.text);
        EXPECT_EQ(filter.Accepts(IntValue(c.row)), c.expected) << c.text << " " << c.row;
    }
    struct COMPARE_CASE {
        const char* text;
        int32_t first;
        int32_t second;
        bool expected;
    };
    // With an empty text neither row precedes the other, so the answer is false even for 1 and 2.
    const COMPARE_CASE comparisons[] = {
        {"$1 < $2", 1, 2, true}, {"$1 < $2", 2, 1, false}, {"$1 > $2", 2, 1, true}, {"", 1, 2, false}};
    for (const COMPARE_CASE& c : comparisons) {
        VIEW_EXPRESSION_COMPARE compare(&view, c.text);
        EXPECT_EQ(compare.Precedes(IntValue(c.first), IntValue(c.second)), c.expected) << c.text;
    }
    // None of these expressions reads a model, so nothing could have asked the view to refresh.
    EXPECT_EQ(view.refreshes, 0);
}

class ViewFunctionModelTest : public viewer_test::ViewerFixture {};

TEST_F(ViewFunctionModelTest, ChangingAModelTheFilterReadRefreshesTheViewOnce) {
    INT_VALUE_MODEL* limit = Publish<INT_VALUE_MODEL>("fv.limit");
    INT_VALUE_MODEL* other = Publish<INT_VALUE_MODEL>("fv.other");
    limit->Set(1);
    COUNTING_VIEW view;
    // $1 is the row and %fv.limit the value of the published model. With the limit at 1, row 1
    // fails (1 > 1) while rows 2 and 3 pass.
    VIEW_EXPRESSION_FILTER filter(&view, "$1 > %fv.limit");
    view.filter = &filter;
    view.rows = {1, 2, 3};
    EXPECT_FALSE(filter.Accepts(IntValue(1)));
    EXPECT_TRUE(filter.Accepts(IntValue(2)));
    EXPECT_TRUE(filter.Accepts(IntValue(3)));
    // Three evaluations read the limit, yet it is listed once; fv.other was published but never
    // read, so it is absent.
    EXPECT_EQ(filter.GetBinding().GetModels(), std::vector<IMODEL*>{limit});

    // One change gives one refresh, not one for each of the three rows that read the model. The
    // refresh runs the filter over the rows again, which the change to 3 below depends on.
    limit->Set(2);
    EXPECT_EQ(view.refreshes, 1);
    other->Set(5);   // never read
    EXPECT_EQ(view.refreshes, 1);
    // The refresh evaluated the rows again: the filter still follows.
    limit->Set(3);
    EXPECT_EQ(view.refreshes, 2);

    // Without a refresh that reads again, nothing is watched any more.
    view.filter = nullptr;
    // The watch left by the previous refresh is still in place, so this change counts as the
    // third. That refresh evaluates nothing, so the watch is not renewed and the change to 5 goes
    // unseen.
    limit->Set(4);
    EXPECT_EQ(view.refreshes, 3);
    limit->Set(5);
    EXPECT_EQ(view.refreshes, 3);
}

// A callable that answers a fixed list of values and records its calls.
class ANSWERING_FUNCTION : public DYNAMIC_OBJECT {
public:
    explicit ANSWERING_FUNCTION(std::vector<int32_t> answers) : DYNAMIC_OBJECT(6), answers_(std::move(answers)) {}
    // Answers the call member alone. It pushes its values on the frame's stack and returns how
    // many there are, which is how the caller learns the number of results.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        arguments = frame.count;
        // -1 marks a call without arguments, which a real first argument of 4 or 5 in the test
        // cannot be mistaken for.
        firstArgument = frame.count > 0 ? frame.GetArg(0).AsInt() : -1;
        for (int32_t answer : answers_) frame.stack->PushInt(answer);
        return int32_t(answers_.size());
    }
    int32_t arguments = -1;
    int32_t firstArgument = -1;

private:
    std::vector<int32_t> answers_;
};

// Stricter than the expression functions: the two results {1, 1} are false although the first is
// true, whereas the expression "1, 0" passes.
TEST(ViewScriptFunctionTest, OnlyExactlyOneResultCounts) {
    struct CASE {
        std::vector<int32_t> answers;
        bool expected;
    };
    const CASE cases[] = {{{}, false}, {{1}, true}, {{0}, false}, {{1, 1}, false}};
    for (const CASE& c : cases) {
        ANSWERING_FUNCTION* function = new ANSWERING_FUNCTION(c.answers);
        {
            // The inner scope ends the filter and the comparison before the count is checked again
            // below.
            VIEW_SCRIPT_FILTER filter(function);
            VIEW_SCRIPT_COMPARE compare(function);
            EXPECT_EQ(filter.Accepts(IntValue(4)), c.expected) << c.answers.size();
            EXPECT_EQ(function->arguments, 1);
            EXPECT_EQ(function->firstArgument, 4);
            EXPECT_EQ(compare.Precedes(IntValue(5), IntValue(6)), c.expected) << c.answers.size();
            EXPECT_EQ(function->arguments, 2);
            EXPECT_EQ(function->firstArgument, 5);
            // One reference from the new above, one held by the filter and one by the comparison.
            EXPECT_EQ(function->GetRefCount(), 3u);
        }
        EXPECT_EQ(function->GetRefCount(), 1u);   // each function object let go
        function->Release();
    }
}

// A list of ten rows (index times 10) with a current position and a
// member "m".
class FAKE_LIST : public EMPTY_LIST_MODEL {
public:
    // Ten rows here against the two put into the adapter later, so a size of 2 can come from the
    // adapter alone.
    int32_t GetSize() override { return 10; }
    void GetItemVariant(VARIANT& out, int32_t index) override { out.SetInt(index * 10); }
    int32_t GetCurrentIndex() override { return current; }
    void SetCurrentIndex(int32_t index) override { current = index; }
    // Compares the length as well as the character, because the name comes with a length and need
    // not end there.
    IMODEL* GetMember(int32_t, const char* name, int32_t length) override {
        return length == 1 && name[0] == 'm' ? &member : nullptr;
    }
    int32_t current = 3;
    INT_VALUE_MODEL member;
};

class COUNTING_VIEWER : public VIEWER {
public:
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

TEST(ViewListAdapterTest, AnswersRowsAndCountItselfAndForwardsTheRest) {
    // Held by a unique_ptr so that the test can destroy the list while the adapter still exists.
    auto list = std::make_unique<FAKE_LIST>();
    COUNTING_VIEW view;
    VIEW_LIST_ADAPTER adapter(list.get(), &view);
    EXPECT_EQ(view.refreshes, 0);
    // The rows are filled by hand, as the view's refresh does no work here. The values 7 and 8 do
    // not occur in the list, whose row 1 would be 10, so they show whose row is answered.
    adapter.GetRows().AddEmpty()->SetInt(7);
    adapter.GetRows().AddEmpty()->SetInt(8);

    EXPECT_EQ(adapter.GetSize(), 2);
    VARIANT row;
    adapter.GetItemVariant(row, 1);
    EXPECT_EQ(row.AsInt(), 8);
    // An index behind the last row sets the variant to nil, even though it still held 8 from the
    // call before.
    adapter.GetItemVariant(row, 2);
    EXPECT_EQ(row.GetType(), VT_NIL);
    int32_t first = 0;
    int32_t last = 0;
    // The range includes its last index: two rows give 0 to 1, and the return value is the count.
    EXPECT_EQ(adapter.GetItemRange(&first, &last), 2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);

    EXPECT_EQ(adapter.GetCurrentIndex(), 3);
    // The current position has no copy in the adapter: setting it changes the list's own field,
    // just as the 3 above was read from there.
    adapter.SetCurrentIndex(1);
    EXPECT_EQ(list->current, 1);
    EXPECT_EQ(adapter.GetMember(0, "m", 1), &list->member);

    // The underlying list's change refreshes the view; the adapter's own
    // change tells its viewers only.
    COUNTING_VIEWER viewer;
    adapter.AddViewer(&viewer, false);
    list->NotifyAllItemsChanged();
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(viewer.updates, 0);
    adapter.NotifyAllItemsChanged();
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(viewer.updates, 1);
    // The viewer is declared after the adapter and so is destroyed first; it has to leave the
    // adapter while it still exists.
    adapter.RemoveViewer(&viewer);

    // The underlying list may go first.
    list.reset();
    EXPECT_EQ(adapter.GetUnderlying(), nullptr);
    // With the list gone there is no position to forward and -1 is answered, but the adapter's own
    // two rows remain.
    EXPECT_EQ(adapter.GetCurrentIndex(), -1);
    EXPECT_EQ(adapter.GetSize(), 2);
}

// Counts destructor calls, so the test can tell when the last reference to a view went. It
// outlives a single test and is set to 0 at the start of the one that uses it.
int g_viewsDestroyed = 0;

// A view object whose model has the member "size".
class FAKE_VIEW : public DYNAMIC_OBJECT {
public:
    explicit FAKE_VIEW(const char* name) : DYNAMIC_OBJECT(6) {
        SetName(name);
        node_.SetChild(&size, "size");
    }
    // Takes size out of the node in the destructor body, while both members still exist.
    ~FAKE_VIEW() override {
        node_.RemoveChild("size");
        ++g_viewsDestroyed;
    }
    // The node is a member, so the model is good for as long as the view lives and no longer.
    IMODEL* GetModel() override { return &node_; }
    INT_VALUE_MODEL size;

private:
    MODEL_NODE node_;
};

TEST(ViewsContainerTest, ReachesViewsByNameAndPath) {
    g_viewsDestroyed = 0;
    VIEWS_CONTAINER* container = new VIEWS_CONTAINER();
    FAKE_VIEW* v1 = new FAKE_VIEW("v1");
    FAKE_VIEW* v2 = new FAKE_VIEW("v2");
    // Added in reverse, so that the enumeration below cannot match merely by following the order
    // of adding.
    container->AddView(v2);
    container->AddView(v1);
    // One reference belongs to this test and one to the container.
    EXPECT_EQ(v1->GetRefCount(), 2u);

    struct CASE {
        const char* path;
        IMODEL* expected;
    };
    // The part before the dot picks the view and the rest is asked of its model. A name alone
    // gives the view's model itself; an unknown view, an unknown member and an empty path all give
    // null.
    const CASE cases[] = {
        {"v1.size", &v1->size},
        {"v2.size", &v2->size},
        {"v1", v1->GetModel()},
        {"v1.nothing", nullptr},
        {"no_such_view_h109.size", nullptr},
        {"", nullptr},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(container->FindByPath(0, c.path, int32_t(std::strlen(c.path))), c.expected) << c.path;
        // The container's own model must resolve the same paths, so both ways are held to one
        // table.
        EXPECT_EQ(container->GetModel()->GetMember(0, c.path, int32_t(std::strlen(c.path))), c.expected) << c.path;
    }
    // An unknown name is not entered into the atom table.
    EXPECT_EQ(GetGlobalAtomTable()->Find("no_such_view_h109"), 0u);

    VARIANT value;
    EXPECT_TRUE(container->GetProperty(v2->GetNameAtom(), value));
    EXPECT_EQ(value.GetObject(), v2);
    value.Clear();
    // "v9" is interned here, so the name is known to the atom table and still no property, because
    // no view carries it.
    EXPECT_FALSE(container->GetProperty(GetGlobalAtomTable()->Intern("v9", true), value));

    std::vector<std::string> names;
    std::vector<IMODEL*> models;
    std::unique_ptr<MEMBER_ENUMERATOR> views(container->Enumerate());
    for (; views->HasCurrent(); views->Next()) {
        CSTRING name;
        views->GetName(name);
        names.push_back(name.GetText());
        models.push_back(views->GetModel());
    }
    // The enumerator goes before the container is changed below.
    views.reset();
    // Views come in the order of their atoms, and which atom is lower depends on which name was
    // interned first in this process, so the expected order is worked out here.
    const bool v1First = v1->GetNameAtom() < v2->GetNameAtom();
    EXPECT_EQ(names, v1First ? (std::vector<std::string>{"v1", "v2"}) : (std::vector<std::string>{"v2", "v1"}));
    EXPECT_EQ(models.size(), 2u);

    // A view added under a name in use replaces the old one, which loses
    // its reference.
    FAKE_VIEW* replacement = new FAKE_VIEW("v1");
    // Without this release the old view would survive its replacement and the destroyed count
    // would stay 0. From the AddView below on, v1 must not be used.
    v1->Release();   // the container's reference is the last
    container->AddView(replacement);
    EXPECT_EQ(g_viewsDestroyed, 1);
    EXPECT_EQ(container->GetViewCount(), 2);
    // The length 7 covers "v1.size"; the path now leads to the member of the new view.
    EXPECT_EQ(container->FindByPath(0, "v1.size", 7), &replacement->size);
    replacement->Release();
    v2->Release();
    container->Release();
    // The replaced v1, its replacement and v2. The last two lose their final reference with the
    // container, as the test has already given up its own.
    EXPECT_EQ(g_viewsDestroyed, 3);
}

// Evaluates the cells with null for the last two arguments, so it suits expressions that stand on
// their own, like the constants used here. An expression that leaves nothing reads as "nil".
std::string RunCells(const VARIANT_LIST* cells) {
    VARIANT result;
    EvaluateExpression(result, cells, nullptr, nullptr);
    std::string text = result.GetType() == VT_NIL ? "nil" : std::to_string(result.AsInt());
    result.Clear();
    return text;
}

TEST(SharedValueTest, CodeIsSharedAndOtherValuesCopied) {
    VARIANT text;
    text.SetString("6 * 7");
    SHARED_CELLS compiled = CompileValueText(text);
    // Cleared before the code is run, which shows that the compiled cells do not lean on the
    // source text.
    text.Clear();
    ASSERT_NE(compiled.Get(), nullptr);
    EXPECT_EQ(RunCells(compiled.Get()), "42");

    VARIANT wide;
    wide.SetWString(u"2 + 3");
    SHARED_CELLS fromWide = CompileValueText(wide);
    wide.Clear();
    EXPECT_EQ(RunCells(fromWide.Get()), "5");
    VARIANT number;
    number.SetInt(5);
    // A value that is not text has nothing to compile and gives an empty holder.
    EXPECT_EQ(CompileValueText(number).Get(), nullptr);

    // Compiled code is shared as it is.
    VARIANT_LIST* code = const_cast<VARIANT_LIST*>(compiled.Get())->Share();
    VARIANT codeValue;
    codeValue.Reset(VT_CODE);
    // The share taken above passes to codeValue, so clearing codeValue later gives it back.
    codeValue.SetPayload(reinterpret_cast<uintptr_t>(code));
    SHARED_CELLS holder;
    SetSharedValue(holder, codeValue);
    EXPECT_EQ(holder.Get(), code);
    // Held by compiled, by codeValue and by holder; the same pointer in holder shows that no copy
    // was made.
    EXPECT_EQ(code->shares, 3u);
    codeValue.Clear();
    EXPECT_EQ(code->shares, 2u);

    // Another value replaces it in a one-cell array of its own.
    SetSharedValue(holder, number);
    // Storing the number made holder let go of the code, which leaves compiled as its one owner.
    EXPECT_EQ(code->shares, 1u);
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(holder.Get()->count, 1u);
    EXPECT_EQ(holder.Get()->GetItems()[0].AsInt(), 5);
    // The one-cell array can be evaluated like compiled code: its constant 5 is the result.
    EXPECT_EQ(RunCells(holder.Get()), "5");
}

}  // namespace
}  // namespace view_functions_test
