// Layer and element templates of a UI file instantiated through the
// screen's CSS_LINK with the element factory's builder installed.
#include "ui/lists/factory/template_builder.h"

#include "basic/atom_table.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/definition_tables.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/lists/groups/element_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace template_instantiation_test {
namespace {

using screen_test::SCREEN_TEST;

// The owner a menu hands over for each layer it makes.
class TEST_GROUP_OWNER : public ELEMENT_GROUP_OWNER {};

// ROW and CELL both hold three elements on two levels but nest them in different places, ROW under
// its second child and CELL under its first, so the tests can tell document order from level
// order. BARE has no children and NUMBERED a numeric TYPE, for the cases without a group or a
// layer. L is the empty layer that instances are put under.
const char* const kTemplates =
    "<LAYER_TEMPLATE ROW X=7><DIV label/><DIV icon><DIV inner/></DIV></LAYER_TEMPLATE>"
    "<LAYER_TEMPLATE BARE/>"
    "<LAYER_TEMPLATE NUMBERED TYPE=3><DIV x/></LAYER_TEMPLATE>"
    "<ELEMENT_TEMPLATE CELL><DIV face><DIV deep/></DIV><DIV back/></ELEMENT_TEMPLATE>"
    "<LAYER L/>";

class TemplateInstantiationTest : public SCREEN_TEST {
protected:
    // The screen has to exist before its link can be fetched, and text_ has to be filled before
    // UseText takes its pointer and length, since a later assignment could move the characters.
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link = screen->GetCssLink();
        ASSERT_NE(link, nullptr);
        link->SetTemplateBuilder(std::make_unique<FACTORY_TEMPLATE_BUILDER>());
        parser_ = std::make_unique<UI_PARSER>(screen->GetGlobal());
        text_ = kTemplates;
        parser_->UseText(text_.data(), int32_t(text_.size()));
        DEFINITION_LOADER loader(*screen->GetGlobal(), *parser_);
        loader.Run();
    }
    // The parser was built on the screen's global, so it goes before the base class takes down its
    // own state.
    void TearDown() override {
        parser_.reset();
        SCREEN_TEST::TearDown();
    }

    // Layer and element templates share this one map, so ROW and CELL are both found here by name
    // alone.
    DEFINITION_MAP::ENTRY* Template(const char* name) {
        return screen->GetGlobal()->GetDefinitions().tables.templates.Find(Atom(name));
    }
    // Null when L was not loaded or is no KVUI_LAYER, so the tests that build on it assert the
    // result first.
    KVUI_LAYER* HostLayer() {
        DYNAMIC_OBJECT* found = screen->GetGlobal()->FindChild(Atom("L"), false);
        return dynamic_cast<KVUI_LAYER*>(found);
    }
    // Neither the index nor the cast is checked here: callers assert the child count first, and
    // the group's children must be COMMON elements.
    static COMMON* Child(const ELEMENT_GROUP& group, int32_t index) {
        return static_cast<COMMON*>(group.GetChild(index).object);
    }

    // Borrowed from the screen; the tests never release it.
    CSS_LINK* link = nullptr;
    // Compared by address with what a group reports as its owner. As a fixture member it outlives
    // TearDown, so a group still alive when a test body ends keeps a valid pointer.
    TEST_GROUP_OWNER owner;

private:
    // Members are destroyed in reverse order, so text_ would go before the parser if TearDown did
    // not reset the parser explicitly.
    std::unique_ptr<UI_PARSER> parser_;
    std::string text_;
};

TEST_F(TemplateInstantiationTest, ALayerTemplateMakesANamedPlacedLayerWithItsElementGroup) {
    KVUI_LAYER* parent = HostLayer();
    ASSERT_NE(parent, nullptr);
    // The numbers are z 30, width 120 and height 40. The layer is filed in the global under
    // menu_ROW0, the name passed in, not under the template's ROW.
    KVUI_OBJECT* made = link->InstantiateLayerTemplate(Atom("ROW"), Atom("menu_ROW0"), parent, 30, 120, 40, &owner);
    ASSERT_NE(made, nullptr);
    auto* layer = dynamic_cast<KVUI_LAYER*>(made);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(screen->GetGlobal()->FindOwnChild(Atom("menu_ROW0")), layer);
    EXPECT_EQ(layer->GetParent(), parent);
    EXPECT_EQ(layer->GetZ(), 30);
    ASSERT_NE(layer->GetGraphicLayer(), nullptr);
    EXPECT_EQ(layer->GetGraphicLayer()->GetSize().width, 120);
    EXPECT_EQ(layer->GetGraphicLayer()->GetSize().height, 40);

    // The template's children are the group's, made in the new layer; the
    // first level is marked as the group's members.
    ELEMENT_GROUP* group = layer->GetElementGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetOwner(), &owner);
    ASSERT_EQ(group->GetChildCount(), 3);
    const struct {
        const char* name;
        bool member;
    } children[] = {{"label", true}, {"icon", true}, {"inner", false}};
    // Children are listed depth first, so inner follows icon although it sits a level deeper. It
    // is in the group's list all the same, but without the GROUP_MEMBER flag.
    for (int32_t i = 0; i < 3; ++i) {
        COMMON* child = Child(*group, i);
        EXPECT_EQ(child->GetNameAtom(), Atom(children[i].name)) << i;
        EXPECT_EQ(child->GetOwnerLayer(), layer) << children[i].name;
        EXPECT_EQ((child->GetDisplay() & COMMON::GROUP_MEMBER) != 0, children[i].member) << children[i].name;
        // Names inside a template stay the instance's own.
        EXPECT_EQ(screen->GetGlobal()->FindOwnChild(Atom(children[i].name)), nullptr) << children[i].name;
    }
    EXPECT_EQ(Child(*group, 2)->GetParent(), Child(*group, 1));

    // Used, and filed under its own tag and name again.
    DEFINITION_MAP::ENTRY* entry = Template("ROW");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(DEFINITION_MAP::IsUsed(*entry));
    EXPECT_EQ(DEFINITION_MAP::Root(*entry)->tag, GetDescriptionAtoms().layerTemplate);
    // The instance was called menu_ROW0, so a root that still says ROW shows that the name passed
    // in does not stick to the template.
    EXPECT_EQ(DEFINITION_MAP::Root(*entry)->name, Atom("ROW"));

    // A second instance is a layer of its own.
    KVUI_OBJECT* second = link->InstantiateLayerTemplate(Atom("ROW"), Atom("menu_ROW1"), parent, 30, 120, 40, &owner);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, made);
    EXPECT_NE(static_cast<KVUI_LAYER*>(second)->GetElementGroup(), group);
}

TEST_F(TemplateInstantiationTest, LayerTemplatesThatMakeNoLayerOrNoGroup) {
    const struct {
        const char* what;
        const char* templateName;
        bool layer;
    } cases[] = {
        {"a name no template has", "NOSUCH", false},
        {"a numeric TYPE", "NUMBERED", false},
        {"a template without children", "BARE", true},
    };
    int number = 0;
    for (const auto& c : cases) {
        // Each case gets a name of its own, made0 to made2, so no case can find a layer left by
        // another. The parent is null throughout, which does not stop BARE from making its layer.
        const std::string name = "made" + std::to_string(number++);
        KVUI_OBJECT* made = link->InstantiateLayerTemplate(Atom(c.templateName), Atom(name.c_str()), nullptr, 0, 10,
                                                           10, &owner);
        EXPECT_EQ(made != nullptr, c.layer) << c.what;
        if (made != nullptr) {
            // A layer template without children leaves the group null, unlike an element template
            // that fails, which still hands back an empty group.
            EXPECT_EQ(static_cast<KVUI_LAYER*>(made)->GetElementGroup(), nullptr) << c.what;
        }
    }
    // The failed one's tag is back.
    ASSERT_NE(Template("NUMBERED"), nullptr);
    EXPECT_EQ(DEFINITION_MAP::Root(*Template("NUMBERED"))->tag, GetDescriptionAtoms().layerTemplate);

    // No builder is ever installed on this link, so both calls return null, even the element one
    // that otherwise answers with a group.
    CSS_LINK unbuilt(nullptr);
    EXPECT_EQ(unbuilt.InstantiateLayerTemplate(Atom("ROW"), Atom("x"), nullptr, 0, 1, 1, &owner), nullptr);
    EXPECT_EQ(unbuilt.InstantiateElementTemplate(Atom("CELL"), HostLayer(), nullptr, &owner), nullptr);
}

TEST_F(TemplateInstantiationTest, AnElementTemplateMakesAGroupBelowItsOwnerOrAnEmptyOne) {
    KVUI_LAYER* layer = HostLayer();
    ASSERT_NE(layer, nullptr);
    COMMON* holder = new COMMON(layer);
    layer->AddChild(holder);

    // The layer becomes the elements' owner layer, while holder is the parent of the template's
    // first level.
    ELEMENT_GROUP* group = link->InstantiateElementTemplate(Atom("CELL"), layer, holder, &owner);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetOwner(), &owner);
    ASSERT_EQ(group->GetChildCount(), 3);
    EXPECT_EQ(Child(*group, 0)->GetNameAtom(), Atom("face"));
    EXPECT_EQ(Child(*group, 0)->GetParent(), holder);
    EXPECT_EQ(Child(*group, 1)->GetParent(), Child(*group, 0));
    EXPECT_EQ(Child(*group, 2)->GetNameAtom(), Atom("back"));
    EXPECT_EQ(Child(*group, 0)->GetOwnerLayer(), layer);
    EXPECT_TRUE(DEFINITION_MAP::IsUsed(*Template("CELL")));
    // Use is recorded per template: instantiating CELL must not mark BARE.
    EXPECT_FALSE(DEFINITION_MAP::IsUsed(*Template("BARE")));
    // Taken while the group is alive. The count drops by three rather than two on release because
    // deep, though its parent is face, is a child of the layer as well.
    const int32_t withGroup = layer->GetChildCount();
    group->Release();
    // The group's elements leave the layer with it.
    EXPECT_EQ(layer->GetChildCount(), withGroup - 3);

    const struct {
        const char* what;
        const char* templateName;
        KVUI_OBJECT* parent;
    } empty[] = {
        {"no such template", "NOSUCH", layer},
        {"a parent that is no layer", "CELL", holder},
    };
    // Failure still gives a group with the right owner and no children, so a caller needs no null
    // check but has to release it like a filled one.
    for (const auto& c : empty) {
        ELEMENT_GROUP* made = link->InstantiateElementTemplate(Atom(c.templateName), c.parent, holder, &owner);
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(made->GetChildCount(), 0) << c.what;
        EXPECT_EQ(made->GetOwner(), &owner) << c.what;
        made->Release();
    }
}

}  // namespace
}  // namespace template_instantiation_test
