// The binding elements: user properties and methods of mark-up-defined
// elements, the dynamic element's models and template, and the group that
// follows its element (moves, focus, visibility, pending updates).
#include "ui/lists/members/binding.h"
#include "ui/lists/members/binding2.h"
#include "ui/lists/members/binding_property_route.h"
#include "ui/lists/members/dynamic_element.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/value_models.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/config/core_services_test_support.h"
#include "tests/ui/lists/container_test_support.h"
#include "ui/description/parse_node.h"
#include "ui/elements/focus_manager.h"
#include "ui/elements/layer/property_value.h"
#include "ui/elements/slots.h"
#include "ui/lists/groups/dynamic_model_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace binding_elements_test {
namespace {

using container_test::Atom;
using container_test::MakeLayer;

int32_t IntOf(PROPERTY_VALUE* model) {
    const VARIANT& value = model->GetHeld();
    // A model that holds something other than an int gives -9999, which no test here expects, so
    // the wrong type fails the comparison instead of being read as a number.
    return value.GetType() == VT_INT ? value.GetInt() : -9999;
}

// Records the focus requests of binding elements.
class FOCUS_SCREEN : public ELEMENT_SCREEN {
public:
    ELEMENT_STYLE_SESSION* OpenStyleSession(uint32_t) override { return nullptr; }
    void UpdateMapExclusionArea(COMMON&) override {}
    bool IsInMapExclusionList(const COMMON&) override { return false; }
    void LeaveMapExclusionList(COMMON&) override {}
    // Answered by reference, so the settings have to live as long as the screen.
    const FOCUS_SETTINGS& GetFocusSettings() override { return settings_; }
    void TakeFocusFrom(COMMON& element) override { takenFrom.push_back(&element); }
    void ForgetPressedElement(COMMON&) override {}
    void SetFocusTo(COMMON& element) override { focusedTo.push_back(&element); }

    // Borrowed pointers in the order of the requests; the elements belong to the layer.
    std::vector<COMMON*> takenFrom;
    std::vector<COMMON*> focusedTo;

private:
    FOCUS_SETTINGS settings_;
};

// Sets a text property; the text the call did not take is freed.
template <class ELEMENT>
void SetTextProperty(ELEMENT& element, const char* name, const char* text) {
    VARIANT value = ui_test::Narrow(text);
    element.SetProperty(Atom(name), value);
    value.Clear();
}

class BindingElementsTest : public config_test::CORE_SERVICES_TEST {
protected:
    // The services need the repository, and the models can be published only once the system model
    // is there. The models start at 100, 101 and 102, so a value tells which one it came from.
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        // A fatal failure in a called function ends that function alone, so it is checked here
        // before sysModel_ is used.
        ASSERT_FALSE(HasFatalFailure());
        layer_ = MakeLayer(400, 300);
        for (int i = 0; i < 3; ++i) {
            models_[i].Set(100 + i);
            sysModel_->SetChild(&models_[i], kModelNames[i]);
        }
    }
    void TearDown() override {
        // The system model points at members of this fixture, so the names are withdrawn while
        // both still exist, and the repository goes last.
        for (int i = 0; i < 3; ++i) sysModel_->RemoveChild(kModelNames[i]);
        layer_->Release();
        DestroyRepository();
    }

    // A new element of the layer (the layer holds it).
    template <typename T, typename... ARGS>
    T* Make(ARGS&&... args) {
        T* element = new T(layer_, std::forward<ARGS>(args)...);
        layer_->AddChild(element);
        return element;
    }
    // A group owned by the element with the given children.
    ELEMENT_GROUP* GiveGroup(BINDING& owner, const std::vector<COMMON*>& children,
                             const PARSE_NODE* definition = nullptr) {
        auto* group = new ELEMENT_GROUP(definition, &owner);
        for (COMMON* child : children) {
            // The parent is set before the child enters the group, so the group finds its members
            // already tied to the owner.
            child->SetParent(&owner);
            group->AddChild(child, 0);
        }
        owner.SetGroup(group);
        return group;
    }

    static constexpr const char* kModelNames[3] = {"bindtest_p1", "bindtest_p2", "bindtest_p3"};
    KVUI_LAYER* layer_ = nullptr;
    INT_VALUE_MODEL models_[3];
};

// The answer tells whether a name may become a user property, and pass whether it goes on to the
// element. That makes three kinds: VISIBLE is for the element alone, X is for both, and title
// stays with the user properties.
TEST(BindingPropertyRoute, ElementOnlySharedAndUserNames) {
    const struct {
        const char* name;
        bool keep;
        bool pass;
    } cases[] = {
        {"VISIBLE", false, true}, {"ONDROP", false, true},  {"SELECT", true, true},
        {"X", true, true},        {"NOSTRESS", true, true}, {"title", true, false},
        {"ONTAP", true, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so a call that leaves it unwritten fails.
        bool pass = !c.pass;
        EXPECT_EQ(BindingPropertyRoute(Atom(c.name), &pass), c.keep) << c.name;
        EXPECT_EQ(pass, c.pass) << c.name;
    }
}

// The group's index serves as a marker: a rebuild sets it to 0, so a 7 that is still there proves
// that no rebuild took place.
TEST_F(BindingElementsTest, AnUndeclaredPropertyRebuildsABuiltGroupOnceAndThenOnlyUpdates) {
    auto* element = Make<BINDING2>(nullptr);
    ELEMENT_GROUP* group = GiveGroup(*element, {});
    group->Rebuild(7, true, false);
    ASSERT_EQ(group->GetIndex(), 7);

    EXPECT_TRUE(element->SetProperty(Atom("title"), container_test::Int(5)));
    PROPERTY_VALUE* model = element->FindUserProperty(Atom("title"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(IntOf(model), 5);
    EXPECT_EQ(group->GetIndex(), 0) << "a new user property rebuilds the group";

    // Marked again, because after the first rebuild a second one could not be told from none.
    group->SetIndex(7);
    EXPECT_TRUE(element->SetProperty(Atom("title"), container_test::Int(6)));
    // The same model object has to stay, since a template binding refers to the model and not to
    // the value in it.
    EXPECT_EQ(element->FindUserProperty(Atom("title")), model);
    EXPECT_EQ(IntOf(model), 6);
    EXPECT_EQ(group->GetIndex(), 7) << "a known one is only updated";

    // Read back as the model itself, for the template's bindings.
    VARIANT read;
    ASSERT_TRUE(element->GetProperty(Atom("title"), read));
    EXPECT_EQ(read.GetType(), VT_MODEL);
    EXPECT_EQ(read.GetModel(), model);
}

// The element takes X in both rounds and moves to 40. The model beside it appears only in the
// round whose definition lists X among its cells.
TEST_F(BindingElementsTest, ASharedNameIsAUserPropertyOnlyWhereTheDefinitionDeclaresIt) {
    ATTRIBUTE_CELL declaresX[1];
    declaresX[0].atom = Atom("X");
    declaresX[0].value.SetInt(0);
    PARSE_NODE definition{};
    definition.cells = declaresX;
    definition.cellCount = 1;
    for (bool declared : {true, false}) {
        auto* element = Make<BINDING2>(nullptr);
        GiveGroup(*element, {}, declared ? &definition : nullptr);
        EXPECT_TRUE(element->SetProperty(Atom("X"), container_test::Int(40))) << declared;
        EXPECT_EQ(element->x, 40) << declared;
        PROPERTY_VALUE* model = element->FindUserProperty(Atom("X"));
        ASSERT_EQ(model != nullptr, declared);
        if (model != nullptr) {
            EXPECT_EQ(IntOf(model), 40);
        }
        // VISIBLE is never a user property; SELECT only when declared.
        element->SetProperty(Atom("VISIBLE"), container_test::Int(1));
        // The definition lists nothing but X, so SELECT counts as undeclared in both rounds.
        element->SetProperty(Atom("SELECT"), container_test::Int(1));
        EXPECT_EQ(element->FindUserProperty(Atom("VISIBLE")), nullptr);
        EXPECT_EQ(element->FindUserProperty(Atom("SELECT")), nullptr);
    }
    declaresX[0].value.Clear();
}

// The number of arguments decides the form: several are packed into a list, a single one is stored
// as it is, and none gives an empty list.
TEST_F(BindingElementsTest, AUserMethodStoresItsArguments) {
    auto* element = Make<BINDING2>(nullptr);
    VARIANT_ARRAY stack;
    stack.PushInt(3);
    stack.PushInt(4);
    // The window starts at item 0 and covers two items. The later ones start at 1 with one item,
    // which is the 4, and at 2 with none.
    CALL_ARGS two(&stack, 0, 2, -1);
    EXPECT_EQ(element->CallMethod(Atom("onpair"), two), 0);
    PROPERTY_VALUE* pair = element->FindUserProperty(Atom("onpair"));
    ASSERT_NE(pair, nullptr);
    const VARIANT& packed = pair->GetHeld();
    ASSERT_EQ(packed.GetType(), VT_LIST);
    ASSERT_EQ(packed.GetList()->count, 2u);
    EXPECT_EQ(packed.GetList()->GetItems()[0].GetInt(), 3);
    EXPECT_EQ(packed.GetList()->GetItems()[1].GetInt(), 4);

    CALL_ARGS one(&stack, 1, 1, -1);
    EXPECT_EQ(element->CallMethod(Atom("onone"), one), 0);
    EXPECT_EQ(IntOf(element->FindUserProperty(Atom("onone"))), 4);

    CALL_ARGS none(&stack, 2, 0, -1);
    EXPECT_EQ(element->CallMethod(Atom("onnone"), none), 0);
    const VARIANT& empty = element->FindUserProperty(Atom("onnone"))->GetHeld();
    ASSERT_EQ(empty.GetType(), VT_LIST);
    // Compared by address: a call without arguments stores the shared empty list instead of
    // allocating one.
    EXPECT_EQ(empty.GetList(), VARIANT_LIST::GetEmpty());
}

// An entry with a name and an equals sign becomes a named model, the one without becomes the main
// model, wherever it stands in the text. The result waits in the pending node until a layout pass
// takes it into use.
TEST_F(BindingElementsTest, TheModelListNamesTheMainAndTheNamedModels) {
    auto* element = Make<DYNAMICELEMENT>();
    SetTextProperty(*element, "MODEL", "a=bindtest_p1 bindtest_p2 b=bindtest_p3");
    DYNAMIC_MODEL_NODE* node = element->GetPendingModelNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(element->IsModelChanged());
    EXPECT_EQ(node->GetMainModel(), &models_[1]);
    EXPECT_EQ(node->FindNamedModel("a", 1), &models_[0]);
    EXPECT_EQ(node->FindNamedModel("b", 1), &models_[2]);

    // A path that names no model is skipped.
    SetTextProperty(*element, "MODEL", "a=bindtest_none bindtest_p2");
    node = element->GetPendingModelNode();
    EXPECT_EQ(node->GetMainModel(), &models_[1]);
    EXPECT_EQ(node->GetNamedCount(), 0);
}

TEST_F(BindingElementsTest, AModelListValueNeedsATextFirstAndMayGiveTheItemIndex) {
    auto* element = Make<DYNAMICELEMENT>();
    // Builds the list value by hand. The text is moved into the first item, and the value returned
    // carries the list as its payload, so clearing that value is the test's task.
    auto listOf = [](VARIANT first, int32_t second) {
        VARIANT_LIST* list = VARIANT_LIST::Allocate(2);
        list->GetItems()[0].MoveAssign(first);
        list->GetItems()[1].SetInt(second);
        VARIANT value;
        value.Reset(VT_LIST);
        value.SetPayload(reinterpret_cast<uintptr_t>(list));
        return value;
    };
    // Without a text in front the whole value is ignored, and no pending node is made.
    VARIANT notText = listOf(container_test::Int(1), 4);
    element->SetProperty(Atom("MODEL"), notText);
    EXPECT_EQ(element->GetPendingModelNode(), nullptr);
    EXPECT_FALSE(element->IsModelChanged());

    // The text is read like a plain MODEL text, and the number behind it becomes the item index.
    VARIANT withIndex = listOf(ui_test::Narrow("bindtest_p3"), 4);
    element->SetProperty(Atom("MODEL"), withIndex);
    ASSERT_NE(element->GetPendingModelNode(), nullptr);
    EXPECT_EQ(element->GetPendingModelNode()->GetMainModel(), &models_[2]);
    EXPECT_EQ(element->GetItemIndex(), 4);
    notText.Clear();
    withIndex.Clear();
}

TEST_F(BindingElementsTest, TheLayoutPassBuildsTheTemplateAndAModelChangeOnlyRefreshesIt) {
    auto* element = Make<DYNAMICELEMENT>();
    std::vector<uint32_t> built;
    // Stands in for the making of a real template and notes each call, so the test can tell a new
    // build from a refresh.
    element->SetGroupMaker([&](DYNAMICELEMENT& owner, uint32_t templateAtom) {
        built.push_back(templateAtom);
        return new ELEMENT_GROUP(nullptr, &owner);
    });
    element->SyncGraphicNode();
    EXPECT_EQ(element->GetGroup(), nullptr) << "no template, no group";

    SetTextProperty(*element, "ELEMENT_TEMPLATE", "ROW_A");
    // Setting the template only notes the work; the group is made in the next layout pass.
    EXPECT_TRUE(element->IsRebuildPending());
    element->SyncGraphicNode();
    ASSERT_EQ(built, std::vector<uint32_t>{Atom("ROW_A")});
    ELEMENT_GROUP* group = element->GetGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetIndex(), 0);

    // A marker again: the refresh resets the index to 0, while the unchanged group pointer and the
    // single build show that the template was not made anew.
    group->SetIndex(9);
    SetTextProperty(*element, "MODEL", "bindtest_p1");
    element->SyncGraphicNode();
    EXPECT_EQ(element->GetGroup(), group) << "the group is kept";
    EXPECT_EQ(built.size(), 1u);
    EXPECT_EQ(group->GetIndex(), 0) << "and refreshed";
    // The pass moves the pending node into use, which leaves the pending place empty.
    ASSERT_NE(element->GetModelNode(), nullptr);
    EXPECT_EQ(element->GetModelNode()->GetMainModel(), &models_[0]);
    EXPECT_EQ(element->GetPendingModelNode(), nullptr);

    // Hidden, a new template drops the group; shown, the next pass builds it.
    element->Hide();
    SetTextProperty(*element, "ELEMENT_TEMPLATE", "ROW_B");
    EXPECT_EQ(element->GetGroup(), nullptr);
    element->Show();
    // Being shown does not make setting a template build at once either: the old group is gone and
    // the new one waits for the pass.
    SetTextProperty(*element, "ELEMENT_TEMPLATE", "ROW_C");
    EXPECT_EQ(element->GetGroup(), nullptr);
    element->SyncGraphicNode();
    EXPECT_EQ(built.back(), Atom("ROW_C"));
    EXPECT_NE(element->GetGroup(), nullptr);
}

// The phase is set before any group exists, so the member can have it only from the element when
// the group is taken over. Phase 2 proves the transfer, and 0 covers the default.
TEST_F(BindingElementsTest, ANewTemplateGroupTakesTheElementsPhase) {
    for (int32_t phase : {0, 2}) {
        SCOPED_TRACE(phase);
        auto* element = Make<DYNAMICELEMENT>();
        VARIANT value;
        value.SetInt(phase);
        element->SetProperty(Atom("PHASE"), value);
        // Filled in by the maker, which runs during the layout pass below and not where it is
        // installed.
        COMMON* member = nullptr;
        element->SetGroupMaker([&](DYNAMICELEMENT& owner, uint32_t) {
            auto* group = new ELEMENT_GROUP(nullptr, &owner);
            member = Make<COMMON>();
            member->SetParent(&owner);
            member->AttachTo(&owner);
            group->AddChild(member, 0);
            return group;
        });
        SetTextProperty(*element, "ELEMENT_TEMPLATE", "ROW_A");
        element->SyncGraphicNode();
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->phase, phase);
    }
}

// Instantiate makes the group at once, without waiting for a layout pass, and then asks for one
// through the element's state and the layer.
TEST_F(BindingElementsTest, InstantiatingPlacesTheTemplateAtTheElementAndAsksForALayout) {
    auto* element = Make<DYNAMICELEMENT>();
    element->SetPosition(30, 40);
    COMMON* member = nullptr;
    int32_t made = 0;
    element->SetGroupMaker([&](DYNAMICELEMENT& owner, uint32_t) {
        ++made;
        auto* group = new ELEMENT_GROUP(nullptr, &owner);
        member = Make<COMMON>();
        member->SetPosition(5, 6);
        member->SetParent(&owner);
        group->AddChild(member, 0);
        return group;
    });
    // Without a template nothing is made.
    element->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    element->Instantiate();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(element->GetGroup(), nullptr);
    EXPECT_EQ(element->GetState() & COMMON::LAYOUT_DIRTY, 0u);

    SetTextProperty(*element, "ELEMENT_TEMPLATE", "ROW_A");
    // Setting the template may already have asked for a layout, so these marks are wiped to show
    // what Instantiate does by itself.
    element->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    layer_->ClearRelayoutPending();
    element->Instantiate();
    ELEMENT_GROUP* group = element->GetGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(group->GetX(), 30);
    EXPECT_EQ(group->GetY(), 40);
    // The member was placed at (5, 6) relative to its group, and the element stands at (30, 40),
    // which gives (35, 46).
    EXPECT_EQ(member->x, 35) << "members stand relative to the element";
    EXPECT_EQ(member->y, 46);
    EXPECT_NE(element->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    EXPECT_TRUE(layer_->IsRelayoutPending());

    // A template that makes no group keeps the one there is.
    element->SetGroupMaker([](DYNAMICELEMENT&, uint32_t) { return nullptr; });
    // A maker that answers null must not cost the element its working group.
    element->Instantiate();
    EXPECT_EQ(element->GetGroup(), group);
}

TEST_F(BindingElementsTest, TheBodyInterfaceHandsOnTheModelsInUseOrLeavesTheContext) {
    auto* element = Make<DYNAMICELEMENT>();
    // Prepared by the template table: left alone while the element has no
    // models in use, even with a MODEL that waits for the layout pass.
    DYNAMIC_MODEL_NODE context;
    // The context starts with a model that the element's MODEL text does not name, so a context
    // left alone can be told from one filled by the element.
    context.SetMainModel(&models_[2]);
    context.SetNamedModel(CSTRING::ConstructLiteral("c"), &models_[2]);
    VARIANT item;
    element->GetIndexData(0, context, item);
    EXPECT_EQ(context.GetMainModel(), &models_[2]);
    SetTextProperty(*element, "MODEL", "bindtest_p1 a=bindtest_p2");
    element->GetIndexData(0, context, item);
    EXPECT_EQ(context.GetMainModel(), &models_[2]);
    EXPECT_EQ(context.FindNamedModel("c", 1), &models_[2]);

    // In use, the models replace what the context held.
    element->SyncGraphicNode();
    element->GetIndexData(0, context, item);
    EXPECT_EQ(context.GetMainModel(), &models_[0]);
    EXPECT_EQ(context.FindNamedModel("a", 1), &models_[1]);
    EXPECT_EQ(context.FindNamedModel("c", 1), nullptr);
    EXPECT_EQ(item.GetType(), VT_NIL) << "the dynamic element has no row item";
}

// A move reaches the members as a difference: the element goes from (0, 0) to (5, 7), so (10, 10)
// becomes (15, 17) and (20, 30) becomes (25, 37).
TEST_F(BindingElementsTest, TheGroupMovesWithItsElement) {
    auto* element = Make<BINDING2>(nullptr);
    auto* first = Make<COMMON>();
    auto* second = Make<COMMON>();
    first->SetPosition(10, 10);
    second->SetPosition(20, 30);
    ELEMENT_GROUP* group = GiveGroup(*element, {first, second});
    element->SetPosition(5, 7);
    EXPECT_EQ(group->GetX(), 5);
    EXPECT_EQ(group->GetY(), 7);
    EXPECT_EQ(first->x, 15);
    EXPECT_EQ(first->y, 17);
    EXPECT_EQ(second->x, 25);
    EXPECT_EQ(second->y, 37);
}

TEST_F(BindingElementsTest, TheFocusGoesToTheFirstFocusableChildOrNowhere) {
    FOCUS_SCREEN screen;
    // The screen is shared by all elements and this one is local, so the previous one is put back
    // before the test ends.
    ELEMENT_SCREEN* previous = SetElementScreen(&screen);
    auto* element = Make<BINDING2>(nullptr);
    auto* plain = Make<COMMON>();
    GiveGroup(*element, {plain});
    // Without a focusable child the element does not keep the focus for itself: it asks the screen
    // to take it away and stays without the FOCUSED bit.
    element->ShowFocus();
    EXPECT_TRUE(screen.focusedTo.empty());
    ASSERT_EQ(screen.takenFrom.size(), 1u);
    EXPECT_EQ(screen.takenFrom[0], element);
    EXPECT_EQ(element->GetState() & COMMON::FOCUSED, 0u);

    auto* other = Make<BINDING2>(nullptr);
    auto* focusable = Make<COMMON>();
    focusable->SetDisplayBits(COMMON::USEFOCUS);
    // A plain child stands in front, so the search has to go past it to reach the focusable one.
    GiveGroup(*other, {Make<COMMON>(), focusable});
    other->ShowFocus();
    ASSERT_EQ(screen.focusedTo.size(), 1u);
    EXPECT_EQ(screen.focusedTo[0], focusable);
    SetElementScreen(previous);
}

TEST_F(BindingElementsTest, HidingReleasesTheGroupsChildrenAndShowingRebuildsThem) {
    auto* element = Make<BINDING2>(nullptr);
    auto* child = Make<COMMON>();
    ELEMENT_GROUP* group = GiveGroup(*element, {child});
    element->SubscribeBindings();
    EXPECT_EQ(group->GetIndex(), 0);
    element->Hide();
    // An index of -1 marks a group whose children are released, and showing brings it back to 0.
    EXPECT_EQ(group->GetIndex(), -1);
    EXPECT_FALSE(child->IsVisible());
    element->Show();
    EXPECT_EQ(group->GetIndex(), 0);
    EXPECT_TRUE(child->IsVisible());
}

// The question travels inward: the outer element asks its group, there the inner one asks its own,
// and that one finds the leaf.
TEST_F(BindingElementsTest, APendingUpdateIsSeenThroughNestedBindingElements) {
    auto* outer = Make<BINDING2>(nullptr);
    auto* inner = Make<BINDING2>(nullptr);
    auto* leaf = Make<COMMON>();
    GiveGroup(*inner, {leaf});
    GiveGroup(*outer, {inner});
    // The elements may be marked from their set-up, so they are cleaned first; otherwise the group
    // would report work before the leaf asks for any.
    leaf->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    inner->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    EXPECT_FALSE(outer->GroupNeedsUpdate());
    leaf->MarkLayoutDirty();
    EXPECT_TRUE(inner->GroupNeedsUpdate());
    EXPECT_TRUE(outer->GroupNeedsUpdate());
    EXPECT_FALSE(Make<BINDING2>(nullptr)->GroupNeedsUpdate()) << "no group";
}

TEST_F(BindingElementsTest, TheOriginFollowsTheElementAndEachMemberMovesOnce) {
    auto* element = Make<BINDING2>(nullptr);
    element->SetPosition(30, 40);
    auto* first = Make<COMMON>();
    first->SetParent(element);
    first->SetDisplayBits(COMMON::GROUP_MEMBER);
    first->SetPosition(1, 2);
    // The second follows the first (LEFT keeps it 5 to the right of it).
    auto* follower = Make<COMMON>();
    follower->SetParent(first);
    follower->AttachToElement(first);
    // Tells the first member of its follower. This opens two ways for a move to reach the
    // follower, from the group and from the member it is attached to.
    first->OnChildAdded(follower);
    follower->SetProperty(Atom("LEFT"), container_test::Int(5));
    // The first member's x of 1 plus the distance of 5.
    ASSERT_EQ(follower->x, 6);
    auto* group = new ELEMENT_GROUP(nullptr, element);
    group->AddChild(first, 0);
    group->AddChild(follower, 0);

    element->SetGroup(group);
    EXPECT_EQ(group->GetX(), 30);
    EXPECT_EQ(group->GetY(), 40);
    EXPECT_EQ(group->GetZ(), element->z);
    EXPECT_EQ(first->x, 31) << "taking the group moves it to the element";
    EXPECT_EQ(follower->x, 36);

    element->SetPosition(35, 40);
    EXPECT_EQ(group->GetX(), 35);
    EXPECT_EQ(first->x, 36);
    // The element moved by 5, so 36 becomes 41; a second shift through the attachment would have
    // made it 46.
    EXPECT_EQ(follower->x, 41) << "moved once, not also by the member it follows";
    EXPECT_EQ(first->y, 42);

    // Members keep their own z and are moved by the difference of 4, so the old value is noted
    // before the change.
    const int32_t firstZ = first->z;
    element->SetProperty(Atom("Z"), container_test::Int(element->z + 4));
    EXPECT_EQ(group->GetZ(), element->z);
    EXPECT_EQ(first->z, firstZ + 4) << "a change of Z alone moves the members too";
    EXPECT_EQ(first->x, 36);
}

TEST_F(BindingElementsTest, TheElementUsesFocusOnlyThroughAnAbleMemberThatUsesIt) {
    // The first case meets every condition and each of the others breaks a single one, so a
    // failure names the condition that was not respected.
    const struct {
        const char* what;
        bool ownUseFocus;
        bool memberUsesFocus;
        bool memberEnabled;
        bool memberVisible;
        bool expected;
    } cases[] = {
        {"all", true, true, true, true, true},
        {"element without USEFOCUS", false, true, true, true, false},
        {"member without USEFOCUS", true, false, true, true, false},
        {"member disabled", true, true, false, true, false},
        {"member hidden", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* element = Make<BINDING2>(nullptr);
        auto* member = Make<COMMON>();
        if (c.ownUseFocus) element->SetDisplayBits(COMMON::USEFOCUS);
        if (c.memberUsesFocus) member->SetDisplayBits(COMMON::USEFOCUS);
        member->SetEnabled(c.memberEnabled);
        if (!c.memberVisible) member->Hide();
        // The plain member comes first and does not use the focus, so the answer cannot rest on
        // the first child alone.
        GiveGroup(*element, {Make<COMMON>(), member});
        EXPECT_EQ(element->UsesFocus(), c.expected);
    }
}

// Unlike the hiding of a BINDING2, which takes the group's index to -1, this keeps the group at
// index 0 and only clears its SHOWN bit and its subscriptions.
TEST_F(BindingElementsTest, HidingADynamicElementOnlyHidesAndUnsubscribesItsGroup) {
    auto* element = Make<DYNAMICELEMENT>();
    ATTRIBUTE_CELL width;
    width.atom = Atom("W");
    // The pointer to the model binds W to it: the member's width starts as the model's 100 and
    // follows later changes.
    width.value.SetPointer(&models_[0]);
    COMMON* member = nullptr;
    element->SetGroupMaker([&](DYNAMICELEMENT& owner, uint32_t) {
        auto* group = new ELEMENT_GROUP(nullptr, &owner);
        member = Make<COMMON>();
        member->SetParent(&owner);
        // The member's W follows the first model while subscribed.
        group->AddChild(member, 0, &width, 1);
        return group;
    });
    SetTextProperty(*element, "ELEMENT_TEMPLATE", "ROW_A");
    element->SyncGraphicNode();
    ELEMENT_GROUP* group = element->GetGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(member->IsVisible());
    EXPECT_EQ(member->w, 100);

    element->Hide();
    EXPECT_EQ(element->GetGroup(), group);
    EXPECT_EQ(group->GetIndex(), 0) << "not torn down";
    EXPECT_EQ(group->GetState() & ELEMENT_GROUP::SHOWN, 0);
    EXPECT_FALSE(member->IsVisible());
    // The model changes while the group is hidden, and the member keeps its old width of 100
    // because nobody listens.
    models_[0].Set(55);
    EXPECT_EQ(member->w, 100) << "unsubscribed";

    element->Show();
    EXPECT_NE(group->GetState() & ELEMENT_GROUP::SHOWN, 0);
    EXPECT_EQ(group->GetIndex(), 0);
    EXPECT_TRUE(member->IsVisible());
    // A new value after the showing proves that the subscription is back, as the width follows it
    // to 56.
    models_[0].Set(56);
    EXPECT_EQ(member->w, 56) << "subscribed again";
    width.value.Clear();
}

}  // namespace
}  // namespace binding_elements_test
