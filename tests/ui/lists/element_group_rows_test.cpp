// A group as one row: property writes to its members are placed by the
// group's origin or kept in the member's cells for the next rebuild, and
// removing a property takes its cell out again.
#include "ui/lists/groups/element_group.h"

#include "basic/atom_table.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "graphics/gui.h"
#include "tests/config/core_services_test_support.h"
#include "tests/ui/lists/container_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/description/parse_node.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_attribute_applier.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace element_group_rows_test {
namespace {

using container_test::Atom;

// A style session whose rules are fixed: it drops the bindings of
// `removed`, then writes `cells`, through the writer the running screen's
// session picks for the element.
class FIXED_STYLE_SESSION : public ELEMENT_STYLE_SESSION {
public:
    // Both vectors are taken by reference and not copied, so the screen that owns them has to
    // outlive every session it opens.
    FIXED_STYLE_SESSION(const std::vector<ATTRIBUTE_CELL>& cells, const std::vector<uint32_t>& removed)
        : cells_(cells), removed_(removed) {}
    // Removals run before writes, so an atom found in both lists ends up with the written value.
    // The writer is made for this one element, and that choice sends a row member's values through
    // its group while a plain element takes them directly.
    void ApplyMerged(PARSE_NODE& /*node*/, COMMON& element) override {
        std::unique_ptr<ATTRIBUTE_APPLIER> writer = MakeElementAttributeApplier(nullptr, element);
        for (uint32_t atom : removed_) writer->RemoveBinding(atom);
        for (const ATTRIBUTE_CELL& cell : cells_) writer->ApplyAttribute(cell);
    }

private:
    const std::vector<ATTRIBUTE_CELL>& cells_;
    const std::vector<uint32_t>& removed_;
};

// Stands in as the global element screen for as long as it lives. The constructor installs it and
// remembers the screen that was there before, and the destructor puts that one back, so instances
// have to be destroyed in the reverse order of their creation.
class FIXED_STYLE_SCREEN : public ELEMENT_SCREEN {
public:
    FIXED_STYLE_SCREEN() : previous_(SetElementScreen(this)) {}
    ~FIXED_STYLE_SCREEN() override {
        // The previous screen returns before the cells are emptied, so no style session can be
        // opened from here on half-cleared rules.
        SetElementScreen(previous_);
        for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
    }
    // Each call makes a new session and keeps no pointer to it, so deleting it falls to the
    // caller. Because the session refers to the vectors below, a test can edit them between two
    // restyles and the next one follows the new rules.
    ELEMENT_STYLE_SESSION* OpenStyleSession(uint32_t) override { return new FIXED_STYLE_SESSION(cells, removed); }
    void UpdateMapExclusionArea(COMMON&) override {}
    bool IsInMapExclusionList(const COMMON&) override { return false; }
    void LeaveMapExclusionList(COMMON&) override {}
    const FOCUS_SETTINGS& GetFocusSettings() override { return settings_; }
    void TakeFocusFrom(COMMON&) override {}
    void ForgetPressedElement(COMMON&) override {}

    // The cell is appended empty and then filled in place. Rules are written in the order they
    // were added.
    void AddIntRule(uint32_t atom, int32_t value) {
        cells.emplace_back();
        cells.back().atom = atom;
        cells.back().value.SetInt(value);
    }

    std::vector<ATTRIBUTE_CELL> cells;
    std::vector<uint32_t> removed;

private:
    ELEMENT_SCREEN* previous_;
    FOCUS_SETTINGS settings_;
};

class ElementGroupRowsTest : public config_test::CORE_SERVICES_TEST {
protected:
    // The repository has to exist before the core services are acquired. The check after that
    // stops the setup on a failure, before the global namespace is exchanged.
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        ASSERT_FALSE(HasFatalFailure());
        rootSpace_ = new KVUI_NAMESPACE(nullptr);
        previousSpace_ = SetGlobalUiNamespace(rootSpace_);
    }
    // Double size is a global switch, so it is turned off here to keep a doubled case from
    // changing the numbers of the next test. The old namespace is put back before this one is
    // released, so the global pointer does not refer to a released object.
    void TearDown() override {
        SetUiDoubleSize(false);
        SetGlobalUiNamespace(previousSpace_);
        rootSpace_->Release();
        DestroyRepository();
    }

    // The member's cells as "atom=int" (or "atom:type") in their order.
    static std::vector<std::string> Cells(const ELEMENT_GROUP& group, int32_t member) {
        std::vector<std::string> out;
        const ATTRIBUTE_CELL* cells = group.GetChildCells(member);
        // The cell pointer carries no length. The count comes from the member's own entry in the
        // group.
        for (int32_t i = 0; i < group.GetChild(member).attributeCount; ++i) {
            const VARIANT& value = cells[i].value;
            out.push_back(std::to_string(cells[i].atom) + (value.GetType() == VT_INT
                                                               ? "=" + std::to_string(value.GetInt())
                                                               : ":" + std::to_string(value.GetType())));
        }
        return out;
    }
    // Two marker numbers keep the failures apart: -9999 means the object has no such property, and
    // -8888 means it has one that is not an integer. Neither is a value the tests write.
    static int32_t Stored(PROPERTY_OBJECT& object, uint32_t atom) {
        VARIANT out;
        if (!object.GetProperty(atom, out)) return -9999;
        const int32_t value = out.GetType() == VT_INT ? out.GetInt() : -8888;
        out.Clear();
        return value;
    }

    KVUI_NAMESPACE* rootSpace_ = nullptr;
    KVUI_NAMESPACE* previousSpace_ = nullptr;
};

// The origin is (6, 8, 3). At normal size X becomes 40 + 6 = 46. Doubled, X and Y are halved
// before the origin is added: 40 / 2 + 6 = 26, 40 / 2 + 8 = 28, and 41 / 2 drops its remainder and
// also gives 28. Z is not halved, so 5 + 3 = 8, and W is no place at all and passes through as 40.
TEST_F(ElementGroupRowsTest, PlacementWritesTakeTheOriginAndOthersGoStraightToTheMember) {
    const struct {
        const char* what;
        uint32_t atom;
        int32_t value;
        bool doubled;
        int32_t handed;
    } cases[] = {
        {"X", ATOM_EL_X, 40, false, 46},        {"X doubled", ATOM_EL_X, 40, true, 26},
        {"Y doubled", ATOM_EL_Y, 40, true, 28}, {"Y doubled odd", ATOM_EL_Y, 41, true, 28},
        {"Z doubled", ATOM_EL_Z, 5, true, 8},   {"W doubled", ATOM_EL_W, 40, true, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUiDoubleSize(c.doubled);
        ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
        group->SetPosition(6, 8, 3);
        // A bare property object stores the number exactly as the group hands it over. An element
        // would scale it again in double size, which the next test covers.
        auto* member = new PROPERTY_OBJECT();
        group->AddChild(member, 0);
        VARIANT value;
        value.SetInt(c.value);
        EXPECT_TRUE(group->WriteRowAttribute(member, c.atom, value));
        EXPECT_EQ(Stored(*member, c.atom), c.handed);
        // A placed value must not stay in the cells as well, and it must not request a rebuild,
        // since the member already has it.
        EXPECT_EQ(group->GetChild(0).attributeCount, 0) << "nothing kept";
        EXPECT_EQ(group->GetState() & ELEMENT_GROUP::REBUILD_NEEDED, 0);
        group->Release();
        member->Release();
    }
}

// Shows why the group halves: the element doubles what it receives. 40 is halved to 20, the origin
// makes it 26, and the element stores 52. The origin is therefore doubled along with the place.
TEST_F(ElementGroupRowsTest, AnElementMemberDoublesTheHalvedPlaceAgain) {
    SetUiDoubleSize(true);
    KVUI_LAYER* layer = container_test::MakeLayer(400, 300);
    auto* element = new COMMON(layer);
    layer->AddChild(element);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->AddChild(element, 0);
    // The position is set after the member joined, and the write below still counts it.
    group->SetPosition(6, 0, 0);
    VARIANT value;
    value.SetInt(40);
    EXPECT_TRUE(group->WriteRowAttribute(element, ATOM_EL_X, value));
    EXPECT_EQ(element->x, 2 * (20 + 6));
    // The element is not released here, because the layer it was added to holds it. The group goes
    // first and gives up only its own hold.
    group->Release();
    layer->Release();
}

// Follows the cells of two members through insert, replace and remove. The expected lists rest on
// the cells being sorted by atom number, with VISIBLE lowest, then X, HUEMODEL and ALPHAMODEL.
TEST_F(ElementGroupRowsTest, KeptWritesReplaceOrInsertInOrderAndRemovingTakesTheCellOut) {
    ATTRIBUTE_CELL first[1];
    first[0].atom = ATOM_EL_X;
    first[0].value.SetInt(1);
    ATTRIBUTE_CELL second[2];
    second[0].atom = ATOM_EL_X;
    second[0].value.SetInt(2);
    second[1].atom = ATOM_EL_HUEMODEL;
    second[1].value.SetInt(3);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    auto* a = new PROPERTY_OBJECT();
    auto* b = new PROPERTY_OBJECT();
    group->AddChild(a, 0, first, 1);
    // The member starts with two cells from this array and later has four, so the group keeps its
    // cells in storage of its own and the local array stays as it was.
    group->AddChild(b, 0, second, 2);
    const std::string x = std::to_string(ATOM_EL_X);
    const std::string visible = std::to_string(ATOM_EL_VISIBLE);
    const std::string hue = std::to_string(ATOM_EL_HUEMODEL);
    const std::string alpha = std::to_string(ATOM_EL_ALPHAMODEL);

    // A model attribute with a plain value is kept, and not handed over.
    VARIANT value;
    value.SetInt(9);
    EXPECT_TRUE(group->WriteRowAttribute(b, ATOM_EL_ALPHAMODEL, value));
    // The marker for a missing property shows that the object did not see the write.
    EXPECT_EQ(Stored(*b, ATOM_EL_ALPHAMODEL), -9999);
    EXPECT_EQ(Cells(*group, 1), (std::vector<std::string>{x + "=2", hue + "=3", alpha + "=9"}));
    EXPECT_NE(group->GetState() & ELEMENT_GROUP::REBUILD_NEEDED, 0) << "the row changed";
    // Only a kept VISIBLE sets this flag. Other kept atoms leave the member to be shown and hidden
    // with its group.
    EXPECT_EQ(group->GetChild(1).flags & ELEMENT_GROUP::CHILD_KEEPS_VISIBILITY, 0);

    // VISIBLE goes before the larger atoms and marks the member.
    value.SetInt(0);
    EXPECT_TRUE(group->WriteRowAttribute(b, ATOM_EL_VISIBLE, value));
    EXPECT_EQ(Cells(*group, 1), (std::vector<std::string>{visible + "=0", x + "=2", hue + "=3", alpha + "=9"}));
    // The flag tells the group to leave this member alone when the row is shown, as otherwise
    // showing it would override the kept value.
    EXPECT_NE(group->GetChild(1).flags & ELEMENT_GROUP::CHILD_KEEPS_VISIBILITY, 0);
    EXPECT_EQ(Cells(*group, 0), (std::vector<std::string>{x + "=1"})) << "the other member's cells stay";

    // A bound value of any property is kept; an equal atom is replaced.
    value.SetString("some.model", VT_MODEL_PATH);
    // Here the type of the value decides and not the atom. An integer X would be placed at once,
    // but a model path cannot be added to an origin, so it has to wait in the cells. The member
    // already had X, so its list stays at one entry.
    EXPECT_TRUE(group->WriteRowAttribute(a, ATOM_EL_X, value));
    value.Clear();
    EXPECT_EQ(Cells(*group, 0), (std::vector<std::string>{x + ":" + std::to_string(VT_MODEL_PATH)}));
    EXPECT_EQ(Stored(*a, ATOM_EL_X), -9999);

    // The result tells whether a cell was really taken out, so the same call a second time answers
    // false.
    EXPECT_TRUE(group->RemoveRowAttribute(b, ATOM_EL_HUEMODEL));
    EXPECT_FALSE(group->RemoveRowAttribute(b, ATOM_EL_HUEMODEL)) << "already gone";
    EXPECT_EQ(Cells(*group, 1), (std::vector<std::string>{visible + "=0", x + "=2", alpha + "=9"}));

    // An object that was not added to the group is refused by both calls. Both real members hold a
    // cell for X at this point, so the second refusal shows that the lookup goes by the object and
    // not by the atom alone.
    auto* stranger = new PROPERTY_OBJECT();
    value.SetInt(1);
    EXPECT_FALSE(group->WriteRowAttribute(stranger, ATOM_EL_VISIBLE, value));
    EXPECT_FALSE(group->RemoveRowAttribute(stranger, ATOM_EL_X));
    stranger->Release();
    group->Release();
    a->Release();
    b->Release();
    // The local cells still own their values and are cleared by hand, separately from the group's.
    for (ATTRIBUTE_CELL& cell : first) cell.value.Clear();
    for (ATTRIBUTE_CELL& cell : second) cell.value.Clear();
}

// A kept value has to survive two things: rebuilding an index that is already built, and hiding
// and showing the group.
TEST_F(ElementGroupRowsTest, AKeptVisibilityHoldsThroughTheNextRebuild) {
    KVUI_LAYER* layer = container_test::MakeLayer(400, 300);
    auto* element = new COMMON(layer);
    layer->AddChild(element);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->AddChild(element, 0);
    // Builds index 0 first, so that the later call with the same index has work to do only because
    // the kept write marked the row as changed.
    group->Rebuild(0, false, false);
    ASSERT_TRUE(element->IsVisible());

    VARIANT hidden;
    hidden.SetInt(0);
    ASSERT_TRUE(group->WriteRowAttribute(element, ATOM_EL_VISIBLE, hidden));
    EXPECT_TRUE(element->IsVisible()) << "kept for the rebuild";
    group->Rebuild(0, false, false);
    EXPECT_FALSE(element->IsVisible()) << "the same index is rebuilt: the row changed";
    EXPECT_EQ(group->GetState() & ELEMENT_GROUP::REBUILD_NEEDED, 0);
    group->SetShown(false);
    // Showing a group normally shows its members too. This one stays hidden because its kept
    // VISIBLE marked it.
    group->SetShown(true);
    EXPECT_FALSE(element->IsVisible()) << "showing the group does not show it";

    ASSERT_TRUE(group->RemoveRowAttribute(element, ATOM_EL_VISIBLE));
    EXPECT_EQ(group->GetChild(0).attributeCount, 0);
    group->Release();
    layer->Release();
}

// Restyles a row member and a plain element with the same rules to show that only the member's
// values pass through the group. The rules hide the element and put X at 40.
TEST_F(ElementGroupRowsTest, ARestyleWritesARowMemberThroughItsRow) {
    KVUI_LAYER* layer = container_test::MakeLayer(400, 300);
    PARSE_NODE memberNode{};
    PARSE_NODE plainNode{};
    auto* member = new COMMON(layer);
    auto* plain = new COMMON(layer);
    layer->AddChild(member);
    layer->AddChild(plain);
    // The fixed session ignores what the node contains, so empty nodes are enough.
    member->SetDescriptionNode(&memberNode);
    plain->SetDescriptionNode(&plainNode);
    ELEMENT_GROUP* group = new ELEMENT_GROUP(nullptr, nullptr);
    group->SetPosition(6, 0, 0);
    group->AddChild(member, 0);
    group->Rebuild(0, false, false);
    ASSERT_TRUE(member->IsVisible());

    FIXED_STYLE_SCREEN screen;
    screen.AddIntRule(ATOM_EL_VISIBLE, 0);
    screen.AddIntRule(ATOM_EL_X, 40);
    member->RestyleElementTree(1);
    plain->RestyleElementTree(1);

    // The plain element takes both at once; the member's place gets the
    // row's origin and its visibility waits in the row's cells.
    EXPECT_FALSE(plain->IsVisible());
    EXPECT_EQ(plain->x, 40);
    // The row's origin is added: 40 + 6 = 46. Nothing is halved at normal size.
    EXPECT_EQ(member->x, 46);
    EXPECT_TRUE(member->IsVisible()) << "kept for the rebuild";
    // X is missing from the cells because it was placed at once. Only the visibility waits.
    EXPECT_EQ(Cells(*group, 0), (std::vector<std::string>{std::to_string(ATOM_EL_VISIBLE) + "=0"}));
    EXPECT_NE(group->GetState() & ELEMENT_GROUP::REBUILD_NEEDED, 0);
    group->Rebuild(0, false, false);
    EXPECT_FALSE(member->IsVisible());
    group->SetShown(false);
    group->SetShown(true);
    EXPECT_FALSE(member->IsVisible()) << "the styled visibility survives showing the row";

    // A rule switched off drops the member's kept value.
    screen.cells.clear();
    // With no rules left to write, the restyle only drops the VISIBLE binding. For a row member
    // that takes the kept cell out, so the count falls back to zero.
    screen.removed.push_back(ATOM_EL_VISIBLE);
    member->RestyleElementTree(3);
    EXPECT_EQ(group->GetChild(0).attributeCount, 0);

    // The row forgets itself on the member it lets go.
    DYNAMIC_OBJECT_REF hold(member);
    group->Release();
    ASSERT_NE(member->GetAttachment(), nullptr);
    // The attachment itself stays on the member and only its link to the row is cleared. A stale
    // link would lead a later restyle into a group that no longer exists.
    EXPECT_EQ(member->GetAttachment()->rowGroup, nullptr);
    layer->Release();
}

}  // namespace
}  // namespace element_group_rows_test
