// What an element group answers for its elements (index, place, size,
// template, named members and template cells, halved on a double-size
// display), and the members, container and attribute cells it takes.
#include "ui/lists/groups/element_group.h"

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/value_models.h"
#include "graphics/gui.h"
#include "tests/config/core_services_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_node.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/common.h"
#include "ui/lists/groups/group_parameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace element_group_members_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// Answers a size of 30 x 20 and the property "extra" with 7.
class SIZE_OWNER : public ELEMENT_GROUP_OWNER {
public:
    // Gives the place cases their far edges: with the group at 101, 60, right is 101 + 30 = 131
    // and bottom is 60 + 20 = 80.
    SIZE GetGroupSize(ELEMENT_GROUP&) override { return {30, 20}; }
    // Returning false leaves out untouched and tells the group that the owner doesn't know the
    // name either, which is how "no_such_member" ends up unanswered.
    bool GetExtraProperty(ELEMENT_GROUP&, uint32_t property, VARIANT& out) override {
        if (property != Atom("extra")) return false;
        out.SetInt(7);
        return true;
    }
};

class ElementGroupMembersTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        // A fatal assertion inside a called helper leaves only that helper, so this check is what
        // stops SetUp before it builds a namespace on services that failed to start.
        ASSERT_FALSE(HasFatalFailure());
        rootSpace_ = new KVUI_NAMESPACE(nullptr);
        previousSpace_ = SetGlobalUiNamespace(rootSpace_);
    }
    void TearDown() override {
        // The double-size switch is global, so it is turned off here as well, in case a test
        // stopped early while it was on. The previous namespace goes back before the release, so
        // the global pointer never names a released one.
        SetUiDoubleSize(false);
        SetGlobalUiNamespace(previousSpace_);
        rootSpace_->Release();
        DestroyRepository();
    }

    // The answer as text: "-" when not answered, "nil", the integer, the
    // narrow text, or "type N" for other kinds.
    static std::string Answer(ELEMENT_GROUP& group, const char* property) {
        VARIANT out;
        if (!group.GetProperty(Atom(property), out)) return "-";
        std::string text;
        switch (out.GetType()) {
        case VT_NIL: text = "nil"; break;
        case VT_INT: text = std::to_string(out.AsInt()); break;
        case VT_TEXT: text = out.GetText(); break;
        default: text = "type " + std::to_string(out.GetType()); break;
        }
        // The text was copied into a std::string above, so clearing the value here can't take it
        // away from the caller.
        out.Clear();
        return text;
    }
    // Stores compiled code in the value as a raw payload, so each caller clears its cells once the
    // group is gone. A failed compile leaves only this helper: the value stays as it was and the
    // test goes on with the failure recorded.
    void Compile(VARIANT& value, const std::string& text) {
        UI_PARSER parser(nullptr);
        parser.UseText(text.data(), int32_t(text.size()));
        VARIANT_LIST* code = parser.CompileExpressionTail();
        ASSERT_NE(code, nullptr) << text;
        value.Reset(VT_CODE);
        value.SetPayload(reinterpret_cast<uintptr_t>(code));
    }

    KVUI_NAMESPACE* rootSpace_ = nullptr;
    KVUI_NAMESPACE* previousSpace_ = nullptr;
};

// One group with an owner and a definition and one with neither answer the same table of
// questions. Size needs the owner, so the bare group leaves "W" and "bottom" unanswered, while a
// missing definition still gives an answer, nil.
TEST_F(ElementGroupMembersTest, TheGroupAnswersItsPlaceSizeAndState) {
    SIZE_OWNER owner;
    PARSE_NODE definition{};
    definition.name = Atom("row_template");
    ELEMENT_GROUP* group = new ELEMENT_GROUP(&definition, &owner);
    ELEMENT_GROUP* bare = new ELEMENT_GROUP(nullptr, nullptr);
    // The left edge is odd, so halving drops a remainder: on a double-size display X is 101 / 2 =
    // 50 and right is 131 / 2 = 65.
    group->SetPosition(101, 60, 3);
    // ISFOCUSED is expected to be 3 and not 19, so the 0x10 bit of this state must not reach the
    // answer.
    group->SetFocusState(0x13);
    struct CASE {
        bool doubled;
        const char* property;
        const char* expected;
        bool ownerless;   // asked of the group without owner or definition
    };
    // "-" and "nil" are different results: "-" means GetProperty returned false, "nil" that it
    // returned true with an empty value. The index is nil here because SetIndex runs only after
    // the loop.
    const CASE cases[] = {
        {false, "index", "nil", false},
        {false, "X", "101", false},
        {true, "X", "50", false},
        {true, "left", "50", false},
        {true, "Y", "30", false},
        {false, "top", "60", false},
        {false, "Z", "3", false},
        {false, "W", "30", false},
        {false, "H", "20", false},
        {false, "bottom", "80", false},
        {false, "right", "131", false},
        {true, "right", "65", false},
        {false, "W", "-", true},
        {false, "bottom", "-", true},
        {false, "ISVISIBLE", "1", false},
        {false, "ISFOCUSED", "3", false},
        {false, "ELEMENT_TEMPLATE", "row_template", false},
        {false, "ELEMENT_TEMPLATE", "nil", true},
        {false, "extra", "7", false},
        {false, "listpos", "nil", false},
        {false, "screenX", "-", false},
        {false, "no_such_member", "-", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.property) + (c.doubled ? " doubled" : ""));
        // Set for every row, since the switch is global and doubled and plain rows alternate.
        SetUiDoubleSize(c.doubled);
        EXPECT_EQ(Answer(c.ownerless ? *bare : *group, c.property), c.expected);
    }
    SetUiDoubleSize(false);
    group->SetIndex(4);
    EXPECT_EQ(Answer(*group, "index"), "4");
    group->SetShown(false);
    EXPECT_EQ(Answer(*group, "ISVISIBLE"), "0");
    // Both groups go before the end of the scope, while the owner and the definition on the stack,
    // which the first one was given by address, still exist.
    group->Release();
    bare->Release();
}

TEST_F(ElementGroupMembersTest, NamedMembersAndTemplateCellsAreAnsweredAsTheyStand) {
    ATTRIBUTE_CELL cells[2];
    cells[0].atom = Atom("CAPTION");
    Compile(cells[0].value, "1 + 2");
    cells[0].value.SetMark(true);
    cells[1].atom = Atom("LABEL");
    cells[1].value.SetInt(9);
    PARSE_NODE definition{};
    // The definition only points at the array, so the cells must outlive the group. They are
    // cleared by hand at the end, after the group's release.
    definition.cells = cells;
    definition.cellCount = 2;
    ELEMENT_GROUP* group = new ELEMENT_GROUP(&definition, nullptr);
    VARIANT parameterValue;
    parameterValue.SetInt(3);
    auto parameter = std::make_unique<GROUP_PARAMETER>(Atom("count"), &parameterValue);
    // Taken before the move, which empties the unique_ptr. The pointer is good for as long as the
    // group keeps the parameter.
    GROUP_PARAMETER* model = parameter.get();
    group->AddParameter(std::move(parameter));
    COMMON* member = new COMMON(nullptr);
    member->SetNameAtom(Atom("title"));
    group->AddChild(member, 0);

    VARIANT out;
    // A parameter is answered as the model itself, not as its value 3, so whoever asks can go on
    // to follow it.
    ASSERT_TRUE(group->GetProperty(Atom("count"), out));
    EXPECT_EQ(out.GetType(), VT_MODEL);
    EXPECT_EQ(out.GetModel(), model);
    out.Clear();

    // Compared relative to this count because the group may hold the child too; only the one
    // reference that the answer adds and Clear gives back matters.
    const uint32_t before = member->GetRefCount();
    ASSERT_TRUE(group->GetProperty(Atom("title"), out));
    EXPECT_EQ(out.GetType(), VT_OBJECT);
    EXPECT_EQ(out.GetObject(), member);
    EXPECT_EQ(member->GetRefCount(), before + 1) << "the answer holds a reference";
    out.Clear();
    EXPECT_EQ(member->GetRefCount(), before);

    // The expression cell is handed on with its mark, not run.
    ASSERT_TRUE(group->GetProperty(Atom("CAPTION"), out));
    EXPECT_EQ(out.GetType(), VT_CODE);
    EXPECT_TRUE(out.IsMarked());
    out.Clear();
    EXPECT_EQ(Answer(*group, "LABEL"), "9");

    group->Release();
    member->Release();
    for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
}

TEST_F(ElementGroupMembersTest, CellsBecomeBindingsOrPropertiesOfTheTarget) {
    INT_VALUE_MODEL width;
    width.Set(12);
    INT_VALUE_MODEL height;
    height.Set(34);
    ATTRIBUTE_CELL cells[4];
    cells[0].atom = Atom("SKIPPED");
    cells[0].value.SetInt(1);
    cells[1].atom = Atom("PLAIN");
    cells[1].value.SetInt(5);
    cells[2].atom = Atom("WIDE");
    cells[2].value.SetPointer(&width);
    cells[3].atom = Atom("TALL");
    Compile(cells[3].value, "2 * 3");

    // Each pass gets a new group and target but the same cells, so applying them must leave them
    // fit for a second use.
    for (bool subscribe : {false, true}) {
        SCOPED_TRACE(subscribe ? "subscribed" : "not subscribed");
        ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
        auto* target = new PROPERTY_OBJECT();
        // The arguments are four cells in the array, starting at cell 1. The result is 4 although
        // only cells 1 to 3 are applied, so it is not the number of cells applied.
        EXPECT_EQ(group->ApplyCells(target, cells, 4, 1, subscribe), 4);
        VARIANT out;
        EXPECT_FALSE(target->GetProperty(Atom("SKIPPED"), out)) << "cells before the first stay out";
        ASSERT_TRUE(target->GetProperty(Atom("PLAIN"), out));
        EXPECT_EQ(out.AsInt(), 5);
        out.Clear();
        // The plain integer is written straight to the target and needs no binding. The model
        // pointer and the compiled expression make one each, attached only if the caller
        // subscribes.
        ASSERT_EQ(group->GetBindingCount(), 2) << "the model and the expression";
        for (int32_t i = 0; i < group->GetBindingCount(); ++i) {
            EXPECT_EQ(group->GetBinding(i)->IsAttached(), subscribe);
        }
        // A subscribed binding delivers the model's present value, 12, at once and then follows
        // each Set, here to 13.
        if (subscribe) {
            ASSERT_TRUE(target->GetProperty(Atom("WIDE"), out));
            EXPECT_EQ(out.AsInt(), 12);
            out.Clear();
            width.Set(13);
            ASSERT_TRUE(target->GetProperty(Atom("WIDE"), out));
            EXPECT_EQ(out.AsInt(), 13);
            out.Clear();
        }
        // The group goes first and takes its bindings along while the target they write to is
        // still alive.
        group->Release();
        target->Release();
    }
    for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
}

TEST_F(ElementGroupMembersTest, MembersAreHeldAndOnlyElementsTakeTheContainer) {
    PARSE_NODE node{};
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->SetIndex(2);
    COMMON* element = new COMMON(nullptr);
    auto* value = new PROPERTY_OBJECT();
    ELEMENT_GROUP_MEMBER_CONTEXT first;
    ELEMENT_GROUP_MEMBER_CONTEXT second;
    // AddMember fills the context it is handed: the group, the node, the member's position (0,
    // then 1) and the group's index as the row. SetIndex(2) therefore has to come before these
    // calls.
    group->AddMember(first, &node, element);
    group->AddMember(second, &node, value);
    // One reference belongs to the test and one to the group; after the group's release the count
    // is back to 1.
    EXPECT_EQ(element->GetRefCount(), 2u);
    EXPECT_EQ(second.group, group);
    EXPECT_EQ(second.node, &node);
    EXPECT_EQ(first.entry, 0);
    EXPECT_EQ(second.entry, 1);
    EXPECT_EQ(second.row, 2);

    COMMON* container = new COMMON(nullptr);
    // The element learns its container through listOwner in its attachment. The plain property
    // object among the members must be passed over without harm.
    group->SetContainer(container);
    ASSERT_NE(element->GetAttachment(), nullptr);
    EXPECT_EQ(element->GetAttachment()->listOwner, container);
    container->Release();

    group->Release();
    EXPECT_EQ(element->GetRefCount(), 1u);
    element->Release();
    value->Release();
}

}  // namespace
}  // namespace element_group_members_test
