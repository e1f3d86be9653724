/*
 * Checks how an element group counts references, owns its bindings, shows and selects its
 * children, moves them with the layer, resolves names and offers candidates for the focus. Each
 * test builds elements through the fixture, adds them to a group, calls the group and then reads
 * the result back from the elements' state bits, positions or reference counts. The fixture keeps
 * a reference of its own to those elements, so they can still be inspected after the group has let
 * go of them. Two small viewers report through counters in the test when a binding is updated or
 * destroyed.
 */
#include "ui/lists/groups/element_group.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "databind/value_models.h"
#include "basic/variant.h"
#include "ui/elements/common.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A binding that counts its destructions.
class COUNTED_VIEWER : public VIEWER {
public:
    explicit COUNTED_VIEWER(int* deaths) : deaths_(deaths) {}
    // The counter belongs to the test, so it has to outlive whatever owns this viewer.
    ~COUNTED_VIEWER() override { ++*deaths_; }
    // Models are ignored, which leaves the viewer's lifetime as the only thing to observe.
    void SetModel(IMODEL* model) override { (void)model; }
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}

private:
    int* deaths_;
};

// A "VISIBLE" binding whose model says hidden: each update hides the
// element.
class HIDING_BINDING : public COUNTED_VIEWER {
public:
    HIDING_BINDING(COMMON* element, int* deaths, int* updates)
        : COUNTED_VIEWER(deaths), element_(element), updates_(updates) {}
    // The counter tells an element that its binding hid from one that was not shown in the first
    // place.
    void Update() override {
        ++*updates_;
        element_->SetVisible(false);
    }

private:
    // A plain pointer is enough, since the element owns this binding and so outlives it.
    COMMON* element_;
    int* updates_;
};

// Elements without a layer, each held by the test as well.
class ElementGroupTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (COMMON* element : elements_) element->Release();
    }
    // The visibility is set in both cases, so the start state does not depend on the constructor's
    // default. The reference from creation belongs to the fixture, which releases it in its
    // teardown, so tests must not release these elements themselves.
    COMMON* Element(bool shown) {
        COMMON* element = new COMMON(nullptr);
        if (shown) {
            element->SetVisible(true);
        } else {
            element->SetVisible(false);
        }
        elements_.push_back(element);
        return element;
    }
    static bool IsShown(const COMMON* element) { return (element->GetState() & COMMON::SHOWN) != 0; }
    // The bit is defined by the group but stored in the element's state.
    static bool IsRowSelected(const COMMON* element) {
        return (element->GetState() & ELEMENT_GROUP::ROW_SELECTED) != 0;
    }

    std::vector<COMMON*> elements_;
};

// Index -1 means that no row is built. The state is compared as a whole, so a new group must not
// ask for a rebuild either.
TEST_F(ElementGroupTest, StartsShownUnbuiltWithOneReference) {
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    EXPECT_EQ(-1, group->GetIndex());
    EXPECT_EQ(1u, group->GetRefCount());
    EXPECT_EQ(ELEMENT_GROUP::SHOWN, group->GetState());
    group->Release();
}

TEST_F(ElementGroupTest, ReferencesNeverWrapAndTheLastReleaseFreesTheChildren) {
    COMMON* child = Element(true);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->AddChild(child, 0);
    EXPECT_EQ(2u, child->GetRefCount());
    // 1 + 299 = 300 goes past 255. A count held in eight bits would read 44 here, and the releases
    // below would free the group too early.
    for (int i = 0; i < 299; ++i) group->AddRef();
    EXPECT_EQ(300u, group->GetRefCount());
    for (int i = 0; i < 298; ++i) group->Release();
    // At count 2 a release leaves the group alive.
    EXPECT_EQ(2u, group->GetRefCount());
    group->Release();
    EXPECT_EQ(1u, group->GetRefCount());
    EXPECT_EQ(1, group->GetChildCount());
    // The child keeps both references, the fixture's and the group's, until the group's last
    // release.
    EXPECT_EQ(2u, child->GetRefCount());
    group->Release();
    EXPECT_EQ(1u, child->GetRefCount());
}

// The index decides whether there is anything to release. At -1 the call does nothing. At 4 it
// destroys the two bindings and sets the index back to -1, so the next call does nothing again.
// The child stays in the group throughout.
TEST_F(ElementGroupTest, ReleaseChildrenOnlyOnceForABuiltIndex) {
    int deaths = 0;
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->AddChild(Element(true), 0);
    group->AddBinding(new COUNTED_VIEWER(&deaths));
    group->AddBinding(new COUNTED_VIEWER(&deaths));
    // Nothing is built yet: nothing to release.
    group->ReleaseChildren();
    EXPECT_EQ(2, group->GetBindingCount());
    group->SetIndex(4);
    group->ReleaseChildren();
    EXPECT_EQ(-1, group->GetIndex());
    EXPECT_EQ(0, group->GetBindingCount());
    EXPECT_EQ(2, deaths);
    // Added after the index went back to -1, this binding outlasts the next call and is destroyed
    // only with the group, which brings the count to 3.
    group->AddBinding(new COUNTED_VIEWER(&deaths));
    group->ReleaseChildren();
    EXPECT_EQ(1, group->GetBindingCount());
    EXPECT_EQ(1, group->GetChildCount());
    group->Release();
    EXPECT_EQ(3, deaths);
}

// Without the flag a hidden child is shown with the group. With it, a child stays as it was,
// hidden or shown. Hiding the group takes no notice of the flag and hides every child.
TEST_F(ElementGroupTest, ShowingLeavesChildrenThatKeepTheirVisibility) {
    struct Case {
        bool startsShown;
        uint16_t flags;
        bool shownAfterShow;
    };
    const Case cases[] = {
        {false, 0, true},
        {false, ELEMENT_GROUP::CHILD_KEEPS_VISIBILITY, false},
        {true, ELEMENT_GROUP::CHILD_KEEPS_VISIBILITY, true},
        {true, 0, true},
    };
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    std::vector<COMMON*> children;
    for (const Case& c : cases) {
        children.push_back(Element(c.startsShown));
        group->AddChild(children.back(), c.flags);
    }
    // The group already starts shown, and the call still has to reach the children: the first case
    // goes from hidden to shown.
    group->SetShown(true);
    for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(cases[i].shownAfterShow, IsShown(children[i])) << i;
    group->SetShown(false);
    EXPECT_EQ(0, group->GetState() & ELEMENT_GROUP::SHOWN);
    for (COMMON* child : children) EXPECT_FALSE(IsShown(child));
    group->Release();
}

// After showing a child the group updates its VISIBLE binding, so the binding has the last word.
// Hiding does not consult it.
TEST_F(ElementGroupTest, ShowingLetsAVisibleBindingDecide) {
    int deaths = 0;
    int updates = 0;
    COMMON* bound = Element(false);
    bound->SetBinding(std::make_unique<HIDING_BINDING>(bound, &deaths, &updates),
                      GetGlobalAtomTable()->Intern("VISIBLE", false));
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->AddChild(bound, 0);
    group->SetShown(true);
    EXPECT_EQ(1, updates);
    EXPECT_FALSE(IsShown(bound));
    // Shown by hand, so that the hiding below has something to change.
    bound->SetVisible(true);
    group->SetShown(false);
    EXPECT_EQ(1, updates);
    EXPECT_FALSE(IsShown(bound));
    // The binding points at counters that are local to this test, while the element lives until
    // the teardown. Left in place, the binding would count its destruction in a variable that is
    // gone.
    bound->RemoveAllBindings();
    EXPECT_EQ(1, deaths);
    group->Release();
}

TEST_F(ElementGroupTest, SelectionWithoutHandlerMarksEveryChild) {
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    COMMON* first = Element(true);
    COMMON* second = Element(true);
    // One element starts with the bit set, to show that selecting does not toggle it and that
    // deselecting still clears it.
    second->SetStateBits(ELEMENT_GROUP::ROW_SELECTED);
    group->AddChild(first, 0);
    group->AddChild(second, 0);
    // A member that is not an element has no such state, so the group has to pass over it.
    DYNAMIC_OBJECT* notElement = new DYNAMIC_OBJECT(7);
    group->AddChild(notElement, 0);
    notElement->Release();
    group->SetSelected(true);
    EXPECT_TRUE(IsRowSelected(first));
    EXPECT_TRUE(IsRowSelected(second));
    group->SetSelected(false);
    EXPECT_FALSE(IsRowSelected(first));
    EXPECT_FALSE(IsRowSelected(second));
    group->Release();
}

// The elements have no layer, so the far edge starts at 0 and a 20 wide element 10 pixels from it
// sits at 0 - 10 - 20 = -30. Growing by 200 moves it to 170. The near edge at a quarter is 0.25 *
// 200 = 50 counted from the origin at 10, which gives 60.
TEST_F(ElementGroupTest, LayerAnchorsMoveOnlyTheGroupMembersFromTheGroupsOrigin) {
    struct Case {
        const char* what;
        uint32_t mode;
        double value;
        bool member;
        int32_t x;   // after the layer grew from 0 to 200 wide
    };
    const Case cases[] = {
        {"right edge in pixels", COMMON::MODE_FAR_ANCHOR, 10, true, -30 + 200},
        {"left edge at a quarter", COMMON::MODE_NEAR_ANCHOR, 0.25, true, 10 + 50},
        {"not a member", COMMON::MODE_FAR_ANCHOR, 10, false, -30},
    };
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->SetPosition(10, 0, 0);
    std::vector<COMMON*> children;
    for (const Case& c : cases) {
        COMMON* element = Element(true);
        VARIANT width;
        width.SetInt(20);
        VARIANT edge;
        // The type of the value carries its meaning: an integer is a distance in pixels and a
        // double a share of the layer. 10 survives the cast and is passed as an integer, while
        // 0.25 is cut to 0 and so goes in as a double.
        if (c.value == int32_t(c.value)) {
            edge.SetInt(int32_t(c.value));
        } else {
            edge.SetDouble(c.value);
        }
        element->SetAxisGeometry(edge, c.mode);
        element->SetAxisGeometry(width, COMMON::MODE_SIZE);
        edge.Clear();
        // The bit decides and not the place in the child list. The third element is added to the
        // group as well, but without the bit it stays at -30.
        if (c.member) element->SetDisplayBits(COMMON::GROUP_MEMBER);
        group->AddChild(element, 0);
        children.push_back(element);
    }
    std::vector<int32_t> before;
    for (COMMON* element : children) before.push_back(element->x);
    group->ApplyLayerAnchors(200, 100, 200, 0);
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(cases[i].x, children[i]->x) << cases[i].what << " was at " << before[i];
    }
    group->Release();
}

// While the frame is open it finds children by their name. Once switched to a model map it answers
// only from that map, even for a child that is still in the group.
TEST_F(ElementGroupTest, AFinishedScopeFrameAnswersOnlyItsModelMap) {
    const uint32_t kid = GetGlobalAtomTable()->Intern("groupFrameKid", false);
    const uint32_t mapped = GetGlobalAtomTable()->Intern("groupFrameMapped", false);
    COMMON* child = Element(true);
    child->SetNameAtom(kid);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->AddChild(child, 0);
    INT_VALUE_MODEL model;
    {
        // The frame refers to the group, so the inner block ends it before the group is released.
        GROUP_SCOPE_FRAME frame(*group);
        EXPECT_EQ(frame.ResolveName(kid), child);
        frame.SwitchToModelMap({{mapped, &model}});
        EXPECT_EQ(frame.ResolveName(kid), nullptr);
        VARIANT out;
        ASSERT_TRUE(frame.GetValue(mapped, out));
        EXPECT_EQ(out.GetType(), VT_MODEL);
        EXPECT_EQ(out.GetModel(), &model);
        VARIANT untouched;
        untouched.SetInt(9);
        // A miss must leave the caller's value alone, so the 9 has to remain.
        EXPECT_FALSE(frame.GetValue(kid, untouched));
        EXPECT_EQ(untouched.AsInt(), 9);
        out.Clear();
    }
    group->Release();
}

}  // namespace

namespace {

TEST_F(ElementGroupTest, FocusCandidatesAreTheMembersThatUseAndCanTakeTheFocus) {
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    // Gives an element what a candidate needs: it is shown, enabled and marked as using the focus.
    // The cases below each take one thing away.
    auto focusable = [this]() {
        COMMON* element = Element(true);
        element->Enable();
        element->SetDisplayBits(COMMON::USEFOCUS);
        return element;
    };
    COMMON* first = focusable();
    COMMON* notUsing = focusable();
    notUsing->ClearDisplayBits(COMMON::USEFOCUS);
    COMMON* keysOff = focusable();
    keysOff->SetStateBits(COMMON::KEYS_DISABLED);
    DYNAMIC_OBJECT* plain = new DYNAMIC_OBJECT(6);
    COMMON* last = focusable();
    for (DYNAMIC_OBJECT* member : std::vector<DYNAMIC_OBJECT*>{first, notUsing, keysOff, plain, last}) {
        group->AddChild(member, 0);
    }
    plain->Release();   // the group holds it

    // Starts with an element that must not be found, so a leftover entry would make the comparison
    // fail.
    std::vector<COMMON*> found{keysOff};   // emptied first
    EXPECT_TRUE(group->CollectFocusCandidates(found));
    // Candidates come in the order in which they joined the group.
    EXPECT_EQ(found, (std::vector<COMMON*>{first, last}));
    // The two remaining candidates drop out for different reasons, one by being disabled and one
    // by no longer using the focus. With none left the result is false and the list is emptied.
    first->Disable();
    last->ClearDisplayBits(COMMON::USEFOCUS);
    EXPECT_FALSE(group->CollectFocusCandidates(found));
    EXPECT_TRUE(found.empty());
    group->Release();
}

}  // namespace
