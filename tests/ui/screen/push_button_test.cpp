// PUSHBUTTON, RADIO and CHECKBOX: radio groups on a shared model, toggles
// with and without a group, the checking sounds, the check box's variable
// and models, its phases, keys and its own phase table.
#include "basic/variant.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/screen/button_test_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/property_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace push_button_test {
namespace {

using button_test::BUTTON_TEST;
using input_test::PlayedEffects;

// Adds helpers for group models to the button fixture. Tests pass in a model they own, and the
// registry keeps only its address under the name.
class PushButtonTest : public BUTTON_TEST {
protected:
    // A push button bound to the model by GROUPMODEL, subscribed.
    PUSHBUTTON* Grouped(IMODEL& model, const char* name, bool radio) {
        // The name is registered before GROUPMODEL refers to it, and the subscription comes last,
        // once the binding has been set.
        registry.models[name] = &model;
        PUSHBUTTON* button = AddPushButton(radio);
        Set(*button, ATOM_BT_GROUPMODEL, Text(name));
        button->SubscribeBindings();
        return button;
    }
    // Reads any model as an integer by way of a variant, which is cleared by hand once the number
    // has been copied out.
    static int32_t IntOf(IMODEL& model) {
        VARIANT value;
        value.LoadFromValue(&model, false);
        const int32_t number = value.AsInt();
        value.Clear();
        return number;
    }
    static bool Checked(const PUSHBUTTON& button) { return button.IsChecked(); }
};

// Three radios with the values 1, 2 and 3 share one integer model, and the one whose value equals
// the model's is checked. A click writes the clicked radio's value, and the others follow from the
// model rather than from each other.
TEST_F(PushButtonTest, RadioButtonsOfOneModelExcludeEachOther) {
    INT_VALUE_MODEL choice;
    choice.Set(1);
    PUSHBUTTON* radios[3];
    for (int32_t i = 0; i < 3; ++i) {
        radios[i] = Grouped(choice, "choice", true);
        Set(*radios[i], ATOM_BT_VALUE, Int(i + 1));
        const std::string n = std::to_string(i + 1);
        GiveLoggingHandler(*radios[i], "ONSELECT", "select " + n);
        GiveLoggingHandler(*radios[i], "ONDESELECT", "deselect " + n);
    }
    // The model already held 1 before any radio was made, so the first radio is checked without a
    // click.
    EXPECT_TRUE(Checked(*radios[0]));
    // Drops whatever the set-up logged, so that the comparison below sees the click alone.
    log.clear();
    Click(*radios[1]);
    EXPECT_EQ(IntOf(choice), 2);
    EXPECT_FALSE(Checked(*radios[0]));
    EXPECT_TRUE(Checked(*radios[1]));
    EXPECT_FALSE(Checked(*radios[2]));
    // Sorted because the test does not fix whether the deselect or the select handler runs first.
    // Radio 3 logs nothing, as its state does not change.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"deselect 1", "select 2"}));
    log.clear();
    Click(*radios[1]);
    EXPECT_EQ(IntOf(choice), 2);
    EXPECT_TRUE(log.empty()) << "releasing the checked radio again changes nothing";

    radios[1]->SetChecked(false);
    EXPECT_TRUE(Checked(*radios[1])) << "a radio button cannot be unchecked by itself";
    EXPECT_EQ(IntOf(choice), 2);
}

// Without a VALUE a radio writes itself into the group model as an object, so the model must be
// able to hold any variant. The stored pointer then tells which radio is checked.
TEST_F(PushButtonTest, RadioButtonsWithoutValuesStoreThemselves) {
    VARIANT_MODEL choice;
    PUSHBUTTON* first = Grouped(choice, "any", true);
    PUSHBUTTON* second = Grouped(choice, "any", true);
    Click(*first);
    VARIANT held;
    choice.GetValue(held);
    EXPECT_EQ(held.GetObject(), first);
    EXPECT_TRUE(Checked(*first));
    EXPECT_FALSE(Checked(*second));
    Click(*second);
    choice.GetValue(held);
    EXPECT_EQ(held.GetObject(), second);
    EXPECT_FALSE(Checked(*first));
    held.Clear();

    // With an integer model the fallback to the element itself does not apply, and the radio's
    // value stays nil.
    INT_VALUE_MODEL typed;
    PUSHBUTTON* typedRadio = Grouped(typed, "typed", true);
    EXPECT_EQ(typedRadio->GetValue().GetType(), VT_NIL) << "an int model cannot hold the element";
}

// Follows a toggle first without a usable group and then with one. The state changes on release
// only, and each change plays its own sound.
TEST_F(PushButtonTest, ATogglesFlipsAtReleaseAndWritesItsGroup) {
    PUSHBUTTON* alone = AddPushButton();
    // The name leads to no object, so this button toggles with no group to write to.
    Set(*alone, ATOM_BT_GROUP, Text("nothing.here"));
    alone->OnPointerDown(11, 11);
    EXPECT_FALSE(Checked(*alone)) << "never on press";
    alone->OnPointerUp(11, 11);
    EXPECT_TRUE(Checked(*alone));
    Click(*alone);
    EXPECT_FALSE(Checked(*alone));
    EXPECT_EQ(PlayedEffects(), (std::vector<std::string>{"effects.ui.checkon", "effects.ui.checkoff"}));

    // With a group model, checking stores the button's VALUE, here 5, and unchecking puts nil
    // back.
    VARIANT_MODEL group;
    PUSHBUTTON* toggle = Grouped(group, "toggle", false);
    Set(*toggle, ATOM_BT_VALUE, Int(5));
    Click(*toggle);
    VARIANT held;
    group.GetValue(held);
    EXPECT_EQ(held.GetType(), VT_INT);
    EXPECT_EQ(held.AsInt(), 5);
    Click(*toggle);
    group.GetValue(held);
    EXPECT_EQ(held.GetType(), VT_NIL) << "unchecking stores nil";
    held.Clear();

    // The toggle clicks above also went through this shared list, so it is emptied before the
    // radio's own sound is checked.
    PlayedEffects().clear();
    Click(*AddPushButton(true));
    EXPECT_EQ(PlayedEffects(), (std::vector<std::string>{"effects.ui.radio"}));
}

// Every entry of the push button's property table, set on a fresh
// button and seen through GetProperty or the button's state.
TEST_F(PushButtonTest, EachPropertyOfTheTableTakesItsValueAndReadsBack) {
    INT_VALUE_MODEL model;
    registry.models["shared"] = &model;
    // Fails the test if the property cannot be read, but still returns the variant, so the row's
    // own check runs as well.
    const auto read = [](PUSHBUTTON& button, uint32_t atom) {
        VARIANT out;
        EXPECT_TRUE(button.GetProperty(atom, out));
        return out;
    };
    // One row for each table entry: the property to set, a function that makes a fresh value for
    // it, and a check of what the button shows afterwards. The value is made by a function so that
    // each row builds it only when its turn comes.
    struct CASE {
        uint32_t atom;
        VARIANT (*value)();
        bool (*holds)(PUSHBUTTON& button, const std::function<VARIANT(PUSHBUTTON&, uint32_t)>& read);
    };
    // The rows stand in the order of the property table, since the loop pairs them by index.
    // Several properties are seen through another one: VAR set to 7 reads back as VALUE 7, and
    // VALUEMODEL leaves its binding under VAR.
    const CASE cases[] = {
        {ATOM_BT_VALUE_UPPER, [] { return Int(5); },
         [](PUSHBUTTON& b, const auto& r) { return r(b, ATOM_BT_VALUE_UPPER).AsInt() == 5 && b.GetValue().AsInt() == 5; }},
        {ATOM_BT_VALUE, [] { return Int(6); }, [](PUSHBUTTON& b, const auto& r) { return r(b, ATOM_BT_VALUE).AsInt() == 6; }},
        {ATOM_BT_VAR, [] { return Int(7); }, [](PUSHBUTTON& b, const auto& r) { return r(b, ATOM_BT_VALUE).AsInt() == 7; }},
        {ATOM_BT_GROUP, [] { return Text("nothing.here"); },
         [](PUSHBUTTON& b, const auto& r) {
             // The GROUPED bit is set even though the name finds no object, and reading the group
             // then gives nil.
             return (b.mode & PUSHBUTTON::GROUPED) != 0 && r(b, ATOM_BT_GROUP).GetType() == VT_NIL;
         }},
        {ATOM_BT_GROUPMODEL, [] { return Text("shared"); },
         [](PUSHBUTTON& b, const auto& r) {
             VARIANT out = r(b, ATOM_BT_GROUPMODEL);
             const bool bound = GetPropertyBindings()->Find(&b, ATOM_BT_GROUPMODEL) != nullptr;
             return bound && out.GetModel() == b.GetGroupModel() && b.GetGroupModel() != nullptr;
         }},
        {ATOM_BT_CHECKED, [] { return Int(1); },
         [](PUSHBUTTON& b, const auto& r) { return b.IsChecked() && r(b, ATOM_BT_CHECKED_LOWER).AsInt() == 1; }},
        {ATOM_BT_CHECKED_LOWER, [] { return Int(1); },
         [](PUSHBUTTON& b, const auto& r) { return r(b, ATOM_BT_CHECKED_LOWER).AsInt() == 1; }},
        {ATOM_BT_ACTIVATEBYARROWS, [] { return Int(1); },
         [](PUSHBUTTON& b, const auto&) { return (b.mode & PUSHBUTTON::ACTIVATEBYARROWS) != 0; }},
        {ATOM_BT_SHOWPRESSED, [] { return VARIANT(); },
         [](PUSHBUTTON& b, const auto&) {
             // SHOWPRESSED is a field of several bits, so the whole masked field is compared. A
             // nil value selects setting 1, not 0.
             return (b.mode & PUSHBUTTON::SHOWPRESSED_MASK) == 1 << PUSHBUTTON::SHOWPRESSED_SHIFT;
         }},
        {ATOM_BT_SHOWPRESSEDCOLORING, [] { return Int(1); },
         [](PUSHBUTTON& b, const auto&) { return (b.mode & PUSHBUTTON::SHOWPRESSEDCOLORING) != 0; }},
        {ATOM_BT_VALUEMODEL, [] { return Text("shared"); },
         [](PUSHBUTTON& b, const auto&) { return GetPropertyBindings()->Find(&b, ATOM_BT_VAR) != nullptr; }},
    };
    const PROPERTY_TABLE<PUSHBUTTON>& table = PUSHBUTTON::Properties();
    // Asserted because the loop indexes the rows by table position. A new table entry needs a new
    // row at the same place.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        EXPECT_EQ(cases[i].atom, table.AtomOf(i));
        // A fresh button for each row keeps one property's effect from satisfying the check of the
        // next.
        PUSHBUTTON* button = AddPushButton();
        EXPECT_TRUE(Set(*button, cases[i].atom, cases[i].value()));
        EXPECT_TRUE(cases[i].holds(*button, read));
    }
}

// Compares the push button with the plain button's behaviour, for two sprite names and a name made
// up here. Both must give the same success results and the same type of value read back.
TEST_F(PushButtonTest, NamesOutsideTheTableGoToTheButton) {
    for (const uint32_t atom : {ATOM_BT_ICONSPR, ATOM_BT_SPR, Atom("PUSHBUTTON_TEST_UNKNOWN")}) {
        SCOPED_TRACE(atom);
        PUSHBUTTON* button = AddPushButton();
        PUSHBUTTON* base = AddPushButton();
        VARIANT value = Text("");
        // The qualified call runs the base class's version even though the object is a PUSHBUTTON,
        // which gives the result to compare with. Two buttons are used so that neither call sees
        // the other's change.
        EXPECT_EQ(base->BUTTON::SetProperty(atom, value), button->SetProperty(atom, value));
        value.Clear();
        VARIANT fromButton;
        VARIANT fromBase;
        EXPECT_EQ(base->BUTTON::GetProperty(atom, fromBase), button->GetProperty(atom, fromButton));
        EXPECT_EQ(fromBase.GetType(), fromButton.GetType());
        fromButton.Clear();
        fromBase.Clear();
    }
}

// Gives the check box tests an integer variable named muted, starting at 0, in the screen's global
// namespace.
class CheckboxTest : public PushButtonTest {
protected:
    void SetUp() override {
        PushButtonTest::SetUp();
        // Expressions such as "!muted" are resolved from the layer's namespace, so it has to be
        // the one the variable is added to.
        layer->SetNamespace(screen->GetGlobalNamespace());
        VARIANT zero;
        zero.SetInt(0);
        muted_ = UI_VARIABLE::Create(zero);
        muted_->SetName("muted");
        screen->GetGlobalNamespace()->AddChild(muted_);
    }
    int32_t Muted() { return IntOf(*muted_->GetModel()); }
    // VAR and BOOLMODEL both keep their binding under the upper-case VALUE atom, so this one
    // lookup serves both.
    static bool HasValueBinding(CHECKBOX& box) {
        return GetPropertyBindings()->Find(&box, ATOM_BT_VALUE_UPPER) != nullptr;
    }

    UI_VARIABLE* muted_ = nullptr;   // the namespace holds it
};

// Goes through the negation in both directions: muted 0 shows as checked, and a click that
// unchecks the box writes 1 to muted.
TEST_F(CheckboxTest, ANegatedVariableShowsAndTakesTheOppositeState) {
    CHECKBOX* box = AddCheckbox();
    Set(*box, ATOM_BT_VAR, Text("!muted"));
    box->SubscribeBindings();
    EXPECT_TRUE(Checked(*box)) << "muted 0 shows checked";
    Click(*box);
    EXPECT_FALSE(Checked(*box));
    EXPECT_EQ(Muted(), 1);
    Click(*box);
    EXPECT_TRUE(Checked(*box));
    EXPECT_EQ(Muted(), 0);
    EXPECT_FALSE(Set(*box, ATOM_BT_VALUE, Int(1))) << "the lower-case value is not the check box's";
}

// Every entry of the check box's table, in its order: the value set, then
// what the box shows of it. "!" inverts a bound model.
TEST_F(CheckboxTest, EveryTableEntryTakesItsValue) {
    BOOL_VALUE_MODEL flag;
    registry.models["flag"] = &flag;
    const struct CASE {
        const char* name;
        VARIANT (*value)();
        bool (*holds)(CHECKBOX&);
    } cases[] = {
        {"VALUE", [] { return Int(1); },
         [](CHECKBOX& b) {
             // The row needs both the checked state and the number 1 read back from VALUE.
             VARIANT kept;
             const bool same = b.GetProperty(ATOM_BT_VALUE_UPPER, kept) && kept.AsInt() == 1;
             kept.Clear();
             return Checked(b) && same;
         }},
        {"VAR", [] { return Text("!muted"); }, [](CHECKBOX& b) { return HasValueBinding(b); }},
        {"CHECKED", [] { return Int(1); }, [](CHECKBOX& b) { return Checked(b); }},
        {"BOOLEXPR", [] { return Text("muted"); },
         [](CHECKBOX& b) { return GetPropertyBindings()->Find(&b, ATOM_BT_CHECKED) != nullptr; }},
        {"BOOLMODEL", [] { return Text("!flag"); },
         [](CHECKBOX& b) { return HasValueBinding(b) && (b.mode & PUSHBUTTON::INVERTED) != 0; }},
    };
    const PROPERTY_TABLE<CHECKBOX>& table = CHECKBOX::Properties();
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        CHECKBOX* box = AddCheckbox();
        EXPECT_TRUE(Set(*box, table.AtomOf(i), cases[i].value()));
        EXPECT_TRUE(cases[i].holds(*box));
        // Drops the row's binding so that no earlier box stays tied to muted or flag while the
        // next rows run.
        box->RemoveAllBindings();
    }
    CHECKBOX* box = AddCheckbox();
    EXPECT_TRUE(Set(*box, ATOM_BT_VALUE_UPPER, Int(0)));
    EXPECT_FALSE(Checked(*box)) << "VALUE 0 unchecks";
}

// The two ways of binding differ on an unknown name: VAR leaves the existing binding in place,
// while BOOLMODEL removes it.
TEST_F(CheckboxTest, UnknownModelsAndVariablesTreatTheBindingDifferently) {
    BOOL_VALUE_MODEL flag;
    registry.models["flag"] = &flag;
    CHECKBOX* box = AddCheckbox();
    Set(*box, ATOM_BT_BOOLMODEL, Text("flag"));
    EXPECT_TRUE(HasValueBinding(*box));
    Set(*box, ATOM_BT_VAR, Text("nosuchvariable"));
    EXPECT_TRUE(HasValueBinding(*box)) << "a variable that is not there changes nothing";
    Set(*box, ATOM_BT_BOOLMODEL, Text("no.such.model"));
    EXPECT_FALSE(HasValueBinding(*box));
}

// Phase 1 checks the box, phase 2 unchecks and disables it, and phase 0 unchecks and enables it.
// The order of the calls matters, because phase 1 is tried on a disabled box to show that it does
// not enable it.
TEST_F(CheckboxTest, ThePhaseChecksDisablesAndEnables) {
    CHECKBOX* box = AddCheckbox();
    box->SetPhase(1);
    EXPECT_TRUE(Checked(*box));
    box->SetPhase(2);
    EXPECT_FALSE(Checked(*box));
    EXPECT_FALSE(box->IsEnabled());
    box->SetPhase(1);
    EXPECT_TRUE(Checked(*box));
    EXPECT_FALSE(box->IsEnabled()) << "checking leaves the enabled flag alone";
    box->SetPhase(0);
    EXPECT_FALSE(Checked(*box));
    EXPECT_TRUE(box->IsEnabled());
}

TEST_F(CheckboxTest, KeysTapTheBox) {
    // Key 4 toggles the box either way, while keys 0 and 1 do so only once ACTIVATEBYARROWS is
    // set. OnKeyDown must report the key as taken in just the cases where the box changes.
    const struct {
        bool arrows;
        uint32_t key;
        bool toggles;
    } cases[] = {{false, 4, true}, {false, 0, false}, {false, 1, false}, {true, 0, true}, {true, 1, true}, {true, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("arrows " + std::to_string(c.arrows) + " key " + std::to_string(c.key));
        CHECKBOX* box = AddCheckbox();
        if (c.arrows) Set(*box, ATOM_BT_ACTIVATEBYARROWS, Int(1));
        EXPECT_EQ(box->OnKeyDown(c.key, 0) != 0, c.toggles);
        EXPECT_EQ(Checked(*box), c.toggles);
    }
}

// The number of sprite frames decides which states get a phase of their own. With two frames only
// the checked state counts, so a disabled and checked box shows 1. With three, disabled takes
// phase 2 whether or not the box is checked. With no sprite, checked adds 1 and disabled adds 2,
// so both together give 3.
TEST_F(CheckboxTest, ThePhaseTableOfTheCheckBox) {
    const struct {
        const char* what;
        int32_t frames;
        bool disabled;
        bool checked;
        bool focused;
        bool bitmapFocus;
        int32_t phase;
    } cases[] = {
        {"two frames, disabled and checked", 2, true, true, false, false, 1},
        {"three frames, disabled", 3, true, false, false, false, 2},
        {"eight frames, focused and checked", 8, false, true, true, true, 7},
        {"three frames, enabled and unchecked", 3, false, false, false, false, 0},
        {"three frames, enabled and checked", 3, false, true, false, false, 1},
        {"four frames, disabled", 4, true, true, false, false, 2},
        {"four frames, focused with bitmap focus", 4, false, true, true, true, 3},
        {"six frames, disabled and unchecked", 6, true, false, false, false, 2},
        {"six frames with bitmap focus, disabled and checked", 6, true, true, false, true, 5},
        {"six frames with bitmap focus, focused and unchecked", 6, false, false, true, true, 3},
        // SHOWPRESSED is off for a check box: without bitmap focus six
        // frames are read like no sprite.
        {"six frames, disabled and checked", 6, true, true, false, false, 3},
        {"no sprite, disabled and checked", 0, true, true, false, false, 3},
        {"no sprite, enabled and checked", 0, false, true, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHECKBOX* box = AddCheckbox();
        // A count of 0 stands for a box that is given no sprite at all.
        if (c.frames > 0) GiveFrames(*box, c.frames);
        // The state bits are set directly, without a click, so each row reaches its combination
        // without sounds or handlers. For a check box, PRESSED is the checked state.
        if (c.checked) box->SetStateBits(COMMON::PRESSED);
        if (c.focused) box->SetStateBits(COMMON::FOCUSED);
        if (c.disabled) box->Disable();
        // Set in every row, also to false, so that no row inherits the setting of the one before
        // it.
        SetBitmapFocus(c.bitmapFocus);
        // Computes the phase once all the inputs of the row are in place.
        box->UpdatePhase();
        EXPECT_EQ(box->phase, c.phase);
    }
}

}  // namespace
}  // namespace push_button_test
