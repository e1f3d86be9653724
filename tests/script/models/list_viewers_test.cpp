// The list viewer bases: what a model list viewer hears (the list's
// notifications and its current index), how binding moves its inner index
// viewer, their type names, and the callback viewer's enable byte.
#include "basic/type_name.h"
#include "databind/ilist_model.h"
#include "kvcore/interface/callback_object.h"
#include "script/models/list_viewers.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

namespace list_viewers_test {

using script_models_test::ROW_LIST;

// Counts its updates.
class COUNTING_LIST_VIEWER : public MODELLIST_VIEWER {
public:
    // Runs for each update the viewer hears, whether it came from the list or from the list's
    // current index, so a test tells them apart only by making one change at a time.
    void Update() override { ++updates; }
    int updates = 0;
};

// A plain target for NewCallback, which takes an object together with one of its member functions.
struct COUNTER {
    void Count() { ++count; }
    int count = 0;
};

TEST(ListViewers, AModelListViewerHearsTheListAndItsCurrentIndex) {
    ROW_LIST list(3);
    COUNTING_LIST_VIEWER viewer;
    viewer.BindAndAttach(&list);
    EXPECT_EQ(viewer.updates, 2);  // attaching updates through both viewers
    EXPECT_EQ(viewer.GetIndexModel(), list.GetMember(MODEL_KIND_INT, "index", 5));
    // The rows run in order on one list and build on each other: the second moves the index to 1,
    // so the third sets the value it already has and expects no update.
    const struct {
        const char* what;
        void (*change)(ROW_LIST&);
        int updates;
    } cases[] = {
        {"items changed", [](ROW_LIST& l) { l.NotifyItemsChanged(0, -1); }, 1},
        {"current index moved", [](ROW_LIST& l) { l.SetCurrentIndex(1); }, 1},
        {"current index unchanged", [](ROW_LIST& l) { l.SetCurrentIndex(1); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed before each change, so every row is checked against its own updates and not a
        // running total.
        viewer.updates = 0;
        c.change(list);
        EXPECT_EQ(viewer.updates, c.updates);
    }
    // Both changes below are real ones, as the index goes from 1 to 2, so a count of 0 shows that
    // Detach silenced the list and the index.
    viewer.Detach();
    viewer.updates = 0;
    list.NotifyItemsChanged(0, -1);
    list.SetCurrentIndex(2);
    EXPECT_EQ(viewer.updates, 0);
}

TEST(ListViewers, ANewModelMovesTheInnerViewer) {
    ROW_LIST first(2);
    ROW_LIST second(2);
    COUNTING_LIST_VIEWER viewer;
    viewer.BindAndAttach(&first);
    // Rebinding happens while attached. The viewer has to stay attached and take its index viewer
    // along, or it would go on hearing the first list's index.
    viewer.SetModel(&second);
    EXPECT_TRUE(viewer.IsAttached());
    EXPECT_EQ(viewer.GetModel(), &second);
    EXPECT_EQ(viewer.GetIndexModel(), second.GetMember(MODEL_KIND_INT, "index", 5));
    viewer.updates = 0;
    first.SetCurrentIndex(1);
    first.NotifyItemsChanged(0, -1);
    EXPECT_EQ(viewer.updates, 0);
    second.SetCurrentIndex(1);
    EXPECT_EQ(viewer.updates, 1);
    viewer.SetModel(nullptr);
    EXPECT_EQ(viewer.GetModel(), nullptr);
    EXPECT_EQ(viewer.GetIndexModel(), nullptr);
    // The index really moves here, from 1 to 0, so the count staying at 1 proves that binding null
    // also let go of the index.
    second.SetCurrentIndex(0);
    EXPECT_EQ(viewer.updates, 1);
}

TEST(ListViewers, ADestroyedListLeavesTheViewerUnbound) {
    // Declared outside the block so that it outlives the list and is still attached when the list
    // is destroyed. Both pointers must be null afterwards, or they would dangle.
    COUNTING_LIST_VIEWER viewer;
    {
        ROW_LIST list(2);
        viewer.BindAndAttach(&list);
    }
    EXPECT_EQ(viewer.GetModel(), nullptr);
    EXPECT_EQ(viewer.GetIndexModel(), nullptr);
}

TEST(ListViewers, TypeNames) {
    COUNTING_LIST_VIEWER modelList;
    LIST_CALLBACK_VIEWER callback(nullptr);
    EXPECT_STREQ(LIST_VIEWER::GetStaticTypeName().text, "VIEWER_FOR<ILIST_MODEL,VIEWER>");
    EXPECT_STREQ(modelList.GetTypeName().text, "VIEWER_FOR<IMODELLIST_MODEL,VIEWER>");
    EXPECT_EQ(modelList.GetModelKind(), MODEL_KIND_LIST);
    // Both viewers convert to VIEWER in C++ and still answer false for that name, so IsA does not
    // follow the C++ base classes here. The plain viewer further down does answer true for it.
    const struct {
        const VIEWER* viewer;
        const char* name;
        bool is;
    } cases[] = {
        {&modelList, "VIEWER_FOR<IMODELLIST_MODEL,VIEWER>", true},
        {&modelList, "VIEWER_FOR<ILIST_MODEL,VIEWER>", false},
        {&modelList, "VIEWER", false},
        {&callback, "VIEWER", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.viewer->IsA(TYPE_NAME::Make(c.name)), c.is);
    }
    // The plain list viewer asks its base.
    class PLAIN : public LIST_VIEWER {
    public:
        void Update() override {}
    } plain;
    EXPECT_TRUE(plain.IsA(TYPE_NAME::Make("VIEWER")));
    EXPECT_TRUE(plain.IsA(TYPE_NAME::Make("VIEWER_FOR<ILIST_MODEL,VIEWER>")));
    EXPECT_FALSE(plain.IsA(TYPE_NAME::Make("VIEWER_FOR<IMODELLIST_MODEL,VIEWER>")));
}

TEST(ListViewers, ACallbackViewerRunsOnlyWhileEnabled) {
    ROW_LIST list(2);
    // The callbacks keep the address of their counter, so the counters are declared before the
    // viewers and are destroyed after them.
    COUNTER updates;
    COUNTER deaths;
    {
        LIST_CALLBACK_VIEWER viewer(NewCallback(&updates, &COUNTER::Count));
        viewer.SetEnabled(false);
        viewer.BindAndAttach(&list);
        EXPECT_EQ(updates.count, 0);
        // Enabling does not replay what was missed while disabled: the count goes from 0 to 2
        // through the two changes that follow, one for the items and one for the index.
        viewer.SetEnabled(true);
        list.NotifyItemsChanged(0, -1);
        list.SetCurrentIndex(1);
        EXPECT_EQ(updates.count, 2);
    }
    list.NotifyItemsChanged(0, -1);
    EXPECT_EQ(updates.count, 2);
    LIST_CALLBACK_VIEWER watcher(NewCallback(&updates, &COUNTER::Count), NewCallback(&deaths, &COUNTER::Count));
    {
        ROW_LIST gone(1);
        watcher.BindAndAttach(&gone);
    }
    // One call for the list's end, with no second one for its index.
    EXPECT_EQ(deaths.count, 1);
    EXPECT_EQ(watcher.GetModel(), nullptr);
}

}  // namespace list_viewers_test
