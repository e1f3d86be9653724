// Pages of a menu layer made from layer templates: the instances' names,
// sizes and reuse, with the element factory's template builder installed.
#include "ui/screen/layers/menu_layer.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "graphics/gui.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/ui_parser.h"
#include "ui/lists/factory/template_builder.h"
#include "ui/lists/groups/dynamic_model_node.h"
#include "ui/lists/groups/element_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace menu_templates_test {
namespace {

using screen_test::SCREEN_TEST;

// Both templates have a child DIV because the tests below read an instance's element group. Their
// names go into the instance names: the menu "menu" and the template "ROW" give "menu_ROW0".
const char* const kUi =
    "<LAYER_TEMPLATE ROW><DIV label/></LAYER_TEMPLATE>"
    "<LAYER_TEMPLATE TILE><DIV face/></LAYER_TEMPLATE>"
    "<LAYER menu TYPE=\"menu\" X=0 Y=0 W=300 H=100/>";

// Loads kUi into a fresh screen for each test, so instance numbers start from 0 and the cell sizes
// start from the menu's own. The tests then ask the menu for instances directly or through
// PageOf().
class MenuTemplatesTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        // The builder has to be in place before a test asks for an instance, since it is what
        // turns a LAYER_TEMPLATE into a layer.
        screen->GetCssLink()->SetTemplateBuilder(std::make_unique<FACTORY_TEMPLATE_BUILDER>());
        parser_ = std::make_unique<UI_PARSER>(screen->GetGlobal());
        text_ = kUi;
        // The parser is given a pointer and a length, so the text sits in a member rather than in
        // a local of SetUp().
        parser_->UseText(text_.data(), int32_t(text_.size()));
        DEFINITION_LOADER loader(*screen->GetGlobal(), *parser_);
        loader.Run();
    }
    void TearDown() override {
        // The double size is a global switch that CellSizesAreDoubledOnALargeDisplay turns on. It
        // is put back here so that a failed assertion there cannot change the sizes in later
        // tests.
        SetUiDoubleSize(false);
        // The parser was built on the screen's global namespace, so it goes before the base class
        // takes its part down.
        parser_.reset();
        SCREEN_TEST::TearDown();
    }
    // The file's menu, 300 by 100.
    MENU_LAYER* Menu() {
        // Answers null when the name is not found or the layer is of another class, so each test
        // asserts the result before using it.
        auto* menu = dynamic_cast<MENU_LAYER*>(screen->GetGlobal()->FindChild(Atom("menu"), false));
        if (menu != nullptr) menu->GetGraphicLayer()->SetSize(300, 100);
        return menu;
    }
    static std::string NameOf(const KVUI_LAYER* layer) { return layer != nullptr ? layer->GetName() : "none"; }
    static void SetInt(MENU_LAYER& menu, const char* name, int32_t value) {
        VARIANT number;
        number.SetInt(value);
        menu.SetProperty(Atom(name), number);
    }
    // A page of the menu holding one instance of the template.
    static std::unique_ptr<MENU_PAGE_SPEC> PageOf(MENU_LAYER& menu, const char* templateName) {
        // BuildPage() takes an array of names, here of length one. The result is null when the
        // template makes no layer, and the name is cleared on both outcomes.
        VARIANT name;
        name.SetString(templateName);
        std::unique_ptr<MENU_PAGE_SPEC> page = menu.BuildPage(&name, 1);
        name.Clear();
        return page;
    }

private:
    std::unique_ptr<UI_PARSER> parser_;
    std::string text_;
};

// An instance is free when no page holds it and it is hidden. The steps take these two conditions
// away one at a time and watch whether the next request gets the old layer or a new one.
TEST_F(MenuTemplatesTest, InstancesAreNamedPerMenuAndReusedOnlyWhenNoPageHoldsThemAndTheyAreHidden) {
    MENU_LAYER* menu = Menu();
    ASSERT_NE(menu, nullptr) << "the factory makes MENU layers";
    KVUI_LAYER* first = menu->GetTemplateInstance(Atom("ROW"), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(NameOf(first), "menu_ROW0");
    EXPECT_EQ(first->GetParent(), menu);
    EXPECT_EQ(first->GetGraphicLayer()->GetSize().width, 300) << "CELLW below 1: the menu's width";
    EXPECT_EQ(first->GetGraphicLayer()->GetSize().height, 100);

    // A page holds the free instance; the next request makes a new one.
    std::unique_ptr<MENU_PAGE_SPEC> page = PageOf(*menu, "ROW");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetGroupPtr()->GetCount(), 1);
    // The page did not make a layer of its own: the instance from the direct request was hidden
    // and in no page, so it was taken.
    EXPECT_EQ(page->GetGroupPtr()->GetLayer(0), first);
    KVUI_LAYER* second = menu->GetTemplateInstance(Atom("ROW"), nullptr);
    EXPECT_EQ(NameOf(second), "menu_ROW1");
    // Released by its page, the first is free again.
    page.reset();
    // Both instances are free at this point, and the one made first is answered.
    EXPECT_EQ(menu->GetTemplateInstance(Atom("ROW"), nullptr), first);
    // A shown instance is not reused.
    first->Show();
    // The first is shown and in no page, so being shown is enough to rule it out. The second is
    // free and is answered instead of a new "menu_ROW2".
    EXPECT_EQ(menu->GetTemplateInstance(Atom("ROW"), nullptr), second);
    first->Hide();

    // A template that makes nothing gives no layer, and the page none.
    EXPECT_EQ(menu->GetTemplateInstance(Atom("NOSUCH"), nullptr), nullptr);
    EXPECT_EQ(PageOf(*menu, "NOSUCH"), nullptr);
    // Two ROW instances exist by now, yet the first TILE gets number 0.
    EXPECT_EQ(NameOf(menu->GetTemplateInstance(Atom("TILE"), nullptr)), "menu_TILE0") << "numbered per template";
}

// Releasing resets the group's index but keeps its child elements, so a later rebuild can use them
// again.
TEST_F(MenuTemplatesTest, HidingAPageReleasesWhatItsLayersGenerated) {
    MENU_LAYER* menu = Menu();
    ASSERT_NE(menu, nullptr);
    std::unique_ptr<MENU_PAGE_SPEC> page = PageOf(*menu, "ROW");
    ASSERT_NE(page, nullptr);
    ELEMENT_GROUP* generated = page->GetGroupPtr()->GetLayer(0)->GetElementGroup();
    ASSERT_NE(generated, nullptr) << "a template with children keeps its element group";
    // Gives the group index 0, so that the -1 after hiding shows a change and not the starting
    // state.
    generated->Rebuild(0, true, false);
    ASSERT_EQ(generated->GetIndex(), 0);
    const int32_t children = generated->GetChildCount();
    page->GetGroupPtr()->Hide();
    EXPECT_EQ(generated->GetIndex(), -1) << "released";
    EXPECT_EQ(generated->GetChildCount(), children) << "the elements stay for the next rebuild";
    EXPECT_FALSE(page->GetGroupPtr()->IsActive());
}

// The doubling applies to a size given by CELLW or CELLH, not to one taken from the menu. With
// CELLW 50 and CELLH 0 the cell is 50 by 100 at first and 100 by 100 after the switch, not 100 by
// 200.
TEST_F(MenuTemplatesTest, CellSizesAreDoubledOnALargeDisplay) {
    MENU_LAYER* menu = Menu();
    ASSERT_NE(menu, nullptr);
    SetInt(*menu, "CELLW", 50);
    SetInt(*menu, "CELLH", 0);
    // The page must stay alive through the test: it keeps the first TILE instance taken, so the
    // request after the switch makes a second one with the new sizes.
    std::unique_ptr<MENU_PAGE_SPEC> held = PageOf(*menu, "TILE");
    ASSERT_NE(held, nullptr);
    const KVLAYER* normal = held->GetGroupPtr()->GetLayer(0)->GetGraphicLayer();
    EXPECT_EQ(normal->GetSize().width, 50);
    EXPECT_EQ(normal->GetSize().height, 100);
    EXPECT_EQ(held->GetGroupPtr()->GetWidth(), 50);
    SetUiDoubleSize(true);
    KVUI_LAYER* large = menu->GetTemplateInstance(Atom("TILE"), nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->GetGraphicLayer()->GetSize().width, 100);
    EXPECT_EQ(large->GetGraphicLayer()->GetSize().height, 100) << "the menu's own height as it is";
}

// Follows the way from an instance's group to its data: the group's owner is a record kept for the
// instance, and that record answers the menu as element and the requested model as item.
TEST_F(MenuTemplatesTest, AnInstanceGroupAnswersItsRecordsModelAndTheMenuAsOwner) {
    MENU_LAYER* menu = Menu();
    ASSERT_NE(menu, nullptr);
    DYNAMIC_MODEL_NODE model;
    KVUI_LAYER* row = menu->GetTemplateInstance(Atom("ROW"), &model);
    ASSERT_NE(row, nullptr);
    ELEMENT_GROUP* group = row->GetElementGroup();
    ASSERT_NE(group, nullptr);
    ELEMENT_GROUP_OWNER* owner = group->GetOwner();
    ASSERT_NE(owner, nullptr) << "the instance's record owns the group";
    EXPECT_EQ(owner->GetOwnerElement(), menu);
    EXPECT_EQ(group->GetContainerObject(), menu);

    DYNAMIC_MODEL_NODE node;
    VARIANT item;
    owner->GetIndexData(0, node, item);
    EXPECT_EQ(item.GetModel(), &model) << "the record's model is the item";
    EXPECT_EQ(node.GetMainModel(), nullptr);
    item.Clear();

    // Reused for another model, the same record answers that one.
    DYNAMIC_MODEL_NODE other;
    // The row is hidden and in no page, so it is reused. The owner pointer stays the same and only
    // the model behind it changes, so the item has to be asked for again.
    ASSERT_EQ(menu->GetTemplateInstance(Atom("ROW"), &other), row);
    EXPECT_EQ(group->GetOwner(), owner);
    owner->GetIndexData(0, node, item);
    EXPECT_EQ(item.GetModel(), &other);
    item.Clear();

    // Without a model the item stays empty.
    KVUI_LAYER* tile = menu->GetTemplateInstance(Atom("TILE"), nullptr);
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(tile->GetElementGroup(), nullptr);
    ASSERT_NE(tile->GetElementGroup()->GetOwner(), nullptr);
    // The item was cleared just before, so VT_NIL means this call put nothing into it.
    tile->GetElementGroup()->GetOwner()->GetIndexData(0, node, item);
    EXPECT_EQ(item.GetType(), VT_NIL);
}

TEST_F(MenuTemplatesTest, AnInstanceThatOutlivesItsMenuForgetsIt) {
    // Made directly instead of through Menu(), so the test holds the reference and can end the
    // menu while the row lives on.
    auto* menu = new MENU_LAYER(false);
    KVUI_LAYER* row = menu->GetTemplateInstance(Atom("ROW"), nullptr);
    ASSERT_NE(row, nullptr);
    DYNAMIC_OBJECT_REF kept;
    // Without this reference the row could go with its menu, and the checks after the release
    // would read a dead object.
    kept.Assign(row);
    ELEMENT_GROUP* group = row->GetElementGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->GetOwner(), nullptr);
    ASSERT_EQ(row->GetParent(), menu);

    menu->Release();
    EXPECT_EQ(row->GetParent(), nullptr);
    EXPECT_EQ(group->GetOwner(), nullptr) << "the record went with the menu";
    EXPECT_EQ(group->GetContainerObject(), nullptr);
    // A group waiting for a rebuild asks its owner: with none, nothing
    // happens.
    group->SetStateBits(ELEMENT_GROUP::REBUILD_NEEDED);
    // The bit set above is still set afterwards, which shows that the rebuild was not carried out.
    group->RelayoutAfterRestyle();
    EXPECT_NE(group->GetState() & ELEMENT_GROUP::REBUILD_NEEDED, 0);
}

}  // namespace
}  // namespace menu_templates_test
