// The program's element types: every tag that the UI set-up enters makes
// its class with one reference, with the settings that tell tags of one
// class apart.
#include "tests/ui/lists/container_test_support.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/button/push_button.h"
#include "ui/elements/element_type_table.h"
#include "ui/lists/containers/box.h"
#include "ui/lists/containers/container_element_types.h"
#include "ui/lists/containers/smartscroll.h"
#include "ui/lists/members/member_element_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace element_creators_test {

using namespace container_test;

// Answers yes for each element type, so the layer itself is no reason for a creator to make
// something else. It has no graphics layer behind it.
class ELEMENT_HOLDING_LAYER : public KVUI_LAYER {
public:
    ELEMENT_HOLDING_LAYER() : KVUI_LAYER(nullptr) { SetShowState(1); }
    bool HoldsElements(uint32_t /*type*/) const override { return true; }
};

// Owns what the tests make: the references returned by the creators are collected and given back
// at the end, so a test can use the plain pointers from Make.
class ElementCreatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tags must be in the global type table before Make looks one up.
        EnterContainerElementTypes(nullptr);
        layer_ = new ELEMENT_HOLDING_LAYER();
    }
    // The elements are released before the layer, because they point back to it as their owner.
    void TearDown() override {
        for (DYNAMIC_OBJECT* element : made_) element->Release();
        layer_->Release();
    }
    // Calls the creator entered for the tag. The object is noted before the cast, so it is
    // released even if it turns out to be no COMMON; null is passed on and not noted.
    COMMON* Make(const char* tag) {
        DYNAMIC_OBJECT* object = InvokeTableMethod(GetElementTypeTable(), Atom(tag), *layer_);
        if (object == nullptr) return nullptr;
        made_.push_back(object);
        return dynamic_cast<COMMON*>(object);
    }

    KVUI_LAYER* layer_ = nullptr;
    std::vector<DYNAMIC_OBJECT*> made_;
};

TEST_F(ElementCreatorsTest, EveryTagMakesItsClassWithOneReference) {
    struct CASE {
        const char* tag;
        const char* className;
    };
    // Several tags may lead to one class: TABLE makes a GRID, HBOX and VBOX make a BOX, and DIV,
    // SPACER and USE_LAYER a plain COMMON. The class name alone does not tell these apart, so the
    // later tests look at their settings.
    const CASE cases[] = {
        {"ALIGNER", "ALIGNER"},       {"DIRDISTALIGNER", "ALIGNER"},   {"DYNAMICELEMENT", "DYNAMICELEMENT"},
        {"BUTTON", "BUTTON"},         {"RADIO", "RADIO"},              {"PUSHBUTTON", "PUSHBUTTON"},
        {"CHECKBOX", "CHECKBOX"},     {"CANVAS", "CANVAS"},            {"SLIDER", "SLIDER"},
        {"KEYBUTTON", "KEYBUTTON"},   {"INPUTTEXT", "INPUTTEXT"},      {"BOX", "BOX"},
        {"HBOX", "BOX"},              {"VBOX", "BOX"},                 {"DIV", "COMMON"},
        {"SPACER", "COMMON"},         {"TEXT", "TEXT"},                {"SPRITE", "SPRITE"},
        {"HSMARTSCROLL", "SMARTSCROLL"}, {"VSMARTSCROLL", "SMARTSCROLL"}, {"VSPRITE", "VSPRITE"},
        {"WHEEL", "WHEEL"},           {"GRID", "GRID"},                {"TABLE", "GRID"},
        {"USE_LAYER", "COMMON"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tag);
        COMMON* element = Make(c.tag);
        ASSERT_NE(nullptr, element);
        // The one reference is the creator's, which TearDown gives back. With a second one the
        // element would outlive the test.
        EXPECT_EQ(1u, element->GetRefCount());
        EXPECT_EQ(layer_, element->GetOwnerLayer());
        EXPECT_EQ(std::string(c.className), element->GetClassName());
    }
}

TEST_F(ElementCreatorsTest, RadioAndPushButtonDifferOnlyInTheirMode) {
    auto* radio = dynamic_cast<PUSHBUTTON*>(Make("RADIO"));
    auto* push = dynamic_cast<PUSHBUTTON*>(Make("PUSHBUTTON"));
    ASSERT_NE(nullptr, radio);
    ASSERT_NE(nullptr, push);
    // The two modes differ in the lowest bit: 0x03 is 0x02 with bit 0 set.
    EXPECT_EQ(0x03, radio->mode);
    EXPECT_EQ(0x02, push->mode);
    for (PUSHBUTTON* button : {radio, push}) {
        // A button's value is the button itself. The value must not add to the reference count, or
        // the button would keep itself alive; so the count is still 1.
        ASSERT_EQ(VT_OBJECT, button->GetValue().GetType());
        EXPECT_EQ(button, button->GetValue().GetObject());
        EXPECT_EQ(1u, button->GetRefCount());
    }
}

TEST_F(ElementCreatorsTest, BoxTagsDifferOnlyInTheirOrientation) {
    auto* box = dynamic_cast<BOX*>(Make("BOX"));
    auto* hbox = dynamic_cast<BOX*>(Make("HBOX"));
    auto* vbox = dynamic_cast<BOX*>(Make("VBOX"));
    ASSERT_NE(nullptr, box);
    ASSERT_NE(nullptr, hbox);
    ASSERT_NE(nullptr, vbox);
    EXPECT_EQ(BOX::HORIZONTAL, box->GetOrientation());
    EXPECT_EQ(BOX::HORIZONTAL, hbox->GetOrientation());
    EXPECT_EQ(BOX::VERTICAL, vbox->GetOrientation());
    // The plain BOX is the measure for the other two: state, display and the defined flag must
    // agree with it, which leaves the orientation as the difference.
    for (BOX* b : {hbox, vbox}) {
        EXPECT_EQ(box->GetState(), b->GetState());
        EXPECT_EQ(box->GetDisplay(), b->GetDisplay());
        EXPECT_EQ(box->HasFlags(COMMON::DEFINED_ELEMENT), b->HasFlags(COMMON::DEFINED_ELEMENT));
        EXPECT_EQ(0, b->GetPadding(BOX::PADDING_LEFT) + b->GetPadding(BOX::PADDING_TOP) +
                         b->GetPadding(BOX::PADDING_RIGHT) + b->GetPadding(BOX::PADDING_BOTTOM));
        EXPECT_FALSE(b->IsReversed());
        EXPECT_TRUE(b->GetRecords().empty());
    }
    // The loop shows merely that the boxes agree on the flag; this line settles that it is set.
    EXPECT_TRUE(box->HasFlags(COMMON::DEFINED_ELEMENT));
}

TEST_F(ElementCreatorsTest, TagSettingsBeyondTheClass) {
    COMMON* slider = Make("SLIDER");
    COMMON* aligner = Make("ALIGNER");
    COMMON* dynamic = Make("DYNAMICELEMENT");
    auto* key = dynamic_cast<KEYBUTTON*>(Make("KEYBUTTON"));
    auto* vertical = dynamic_cast<SMARTSCROLL*>(Make("VSMARTSCROLL"));
    auto* horizontal = dynamic_cast<SMARTSCROLL*>(Make("HSMARTSCROLL"));
    ASSERT_NE(nullptr, slider);
    ASSERT_NE(nullptr, aligner);
    ASSERT_NE(nullptr, dynamic);
    ASSERT_NE(nullptr, key);
    ASSERT_NE(nullptr, vertical);
    ASSERT_NE(nullptr, horizontal);
    // Both elements come from the same set-up, but the slider's display bits include USEFOCUS and
    // the aligner's do not.
    EXPECT_NE(0u, slider->GetDisplay() & COMMON::USEFOCUS);
    EXPECT_EQ(0u, aligner->GetDisplay() & COMMON::USEFOCUS);
    // The flag comes with the DYNAMICELEMENT tag: a DIV made on the same layer lacks it, as the
    // next line shows.
    EXPECT_TRUE(dynamic->HasFlags(0x10000));
    EXPECT_FALSE(Make("DIV")->HasFlags(0x10000));
    // Both indices start at -1 and not at 0, so an unset one cannot be taken for the first entry.
    EXPECT_EQ(-1, key->keyIndex);
    EXPECT_EQ(-1, key->rightToLeftKeyIndex);
    // HSMARTSCROLL and VSMARTSCROLL make the same class, so the direction has to be set by the
    // tag.
    EXPECT_TRUE(vertical->IsVertical());
    EXPECT_FALSE(horizontal->IsVertical());
}

}  // namespace element_creators_test
