// SLIDER: its items and the targets it follows and writes (variable, value
// model, index model), the speed text, the arrows under the pointer with
// their frames, handlers and sounds, the keys with and without MUSTENABLE,
// and a slider without items.
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "databind/value_models.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/screen/button_test_support.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/slider/slider.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace slider_test {
namespace {

using button_test::BUTTON_TEST;
using input_test::PlayedEffects;
using ui_test::Wide;

// Arrows of 10 x 10 pixels with three frames each; the slider's box at
// (10, 10), 40 x 20, so the arrows sit at y 15: the left one from x 10,
// the right one from x 20.
constexpr int32_t LEFT_X = 12;
// Inside the right arrow, which covers x 20 to 29.
constexpr int32_t RIGHT_X = 22;
// Both arrows are centred in the box: 10 + (20 - 10) / 2 = 15, so they cover y 15 to 24.
constexpr int32_t ARROW_Y = 17;
// Still within the box, which ends before x 50, but beyond the right arrow: a point on the slider
// that hits neither arrow.
constexpr int32_t OUTSIDE_X = 45;

class SliderTest : public BUTTON_TEST {
protected:
    SLIDER* AddSlider(const char* items) {
        SLIDER* slider = Place(new SLIDER(layer));
        Set(*slider, InternStatic("SPR"), Text("?|10|30|65535"));
        Set(*slider, InternStatic("SPR2"), Text("?|10|30|65535"));
        // A new element loads its images at its first rebuild: loaded here
        // to be cut into frames.
        for (LAYER_SPRITE* arrow : {slider->GetMainSprite(), slider->GetRightSprite()}) {
            arrow->LoadBitmap();
            // The image is 30 pixels high, so frames of 10 give the three indices 0 to 2 that the
            // frame test reads.
            arrow->SetFrameHeight(10);
        }
        // A null argument leaves VALUE unset, which is how a test gets a slider without items.
        if (items != nullptr) Set(*slider, ATOM_BT_VALUE_UPPER, Text(items));
        return slider;
    }
    // A variable holding the value, given to the slider as VAR.
    static void GiveVariable(SLIDER& slider, VARIANT value) {
        // The variable is made from the value, which is then cleared, so a text passed in is given
        // up by the caller. The object variant adopts the new variable and hands it to the slider.
        VARIANT object;
        object.AdoptObject(UI_VARIABLE::Create(value));
        value.Clear();
        Set(slider, ATOM_BT_VAR, object);
    }
    // The label shown after a rebuild.
    static std::u16string Shown(SLIDER& slider) {
        // The label is refreshed by this call; reading the text alone could show the state before
        // the last change.
        slider.UpdateFocusHighlight();
        return std::u16string(slider.GetText().GetText());
    }
    static int32_t IntOf(IMODEL& model) {
        VARIANT value;
        value.LoadFromValue(&model, false);
        const int32_t number = value.AsInt();
        value.Clear();
        return number;
    }
    // The phase is 0 with no arrow pressed, 1 for the left arrow and 2 for the right one.
    static int32_t Phase(const SLIDER& slider) { return slider.phase; }
};

TEST_F(SliderTest, ItemsComeInPairsOfLabelAndValue) {
    // Nine fields make five items: four full pairs and the lone "Last". "12x" starts with digits
    // but stays text, since the whole field must be a number.
    SLIDER* slider = AddSlider("Off|0|On|1|Red|r|Odd|12x|Last");
    // Held by reference, so the same name shows the new list after VALUE is set again below.
    const auto& items = slider->GetItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[1].isNumber);
    EXPECT_EQ(items[1].number, 1);
    EXPECT_EQ(std::u16string(items[1].label.GetText()), u"On");
    EXPECT_FALSE(items[2].isNumber);
    EXPECT_EQ(std::u16string(items[2].text.GetText()), u"r");
    EXPECT_FALSE(items[3].isNumber) << "a value that is not a whole number is text";
    EXPECT_EQ(std::u16string(items[4].label.GetText()), u"Last");
    EXPECT_TRUE(items[4].text.IsEmpty()) << "a label without its value keeps an empty text";

    // VALUE is given as wide text this time, and a leading minus still makes a number.
    Set(*slider, ATOM_BT_VALUE_UPPER, Wide(u"Weit|-3"));
    ASSERT_EQ(items.size(), 1u) << "a new VALUE replaces the items";
    EXPECT_EQ(items[0].number, -3);
}

TEST_F(SliderTest, ABoolModelShowsItsChoiceAndTakesTheStep) {
    BOOL_VALUE_MODEL flag;
    flag.Set(true);
    registry.models["flag"] = &flag;
    // The bool is matched against the numeric items: true finds the value 1, which is "On" at
    // index 1.
    SLIDER* slider = AddSlider("Off|0|On|1");
    Set(*slider, ATOM_BT_VALUEMODEL, Text("flag"));
    slider->SubscribeBindings();
    EXPECT_EQ(Shown(*slider), u"On");
    // From index 1 of two items a forward step goes to index 2, wraps to 0 and writes that item's
    // value 0 to the model, which reads as false.
    EXPECT_EQ(slider->Step(SLIDER::STEP_FORWARD), 1);
    EXPECT_FALSE(flag.Get()) << "the step wraps around to Off";
    EXPECT_EQ(Shown(*slider), u"Off");
    flag.Set(true);
    EXPECT_EQ(Shown(*slider), u"On") << "a change of the model shows at once";
}

TEST_F(SliderTest, VariablesAndTextModelsFindTheirItem) {
    SLIDER* numbers = AddSlider("Off|0|On|1");
    VARIANT one;
    one.SetInt(1);
    GiveVariable(*numbers, one);
    numbers->SubscribeBindings();
    EXPECT_EQ(Shown(*numbers), u"On");
    // The variable's 1 chose index 1, so a step back reaches index 0 and writes its value 0 into
    // the variable.
    numbers->Step(SLIDER::STEP_BACK);
    EXPECT_EQ(numbers->GetVariable()->GetValue().AsInt(), 0);

    SLIDER* texts = AddSlider("Red|r|Green|g");
    GiveVariable(*texts, Text("g"));
    EXPECT_EQ(Shown(*texts), u"Green") << "a narrow variable matches by its widened text";
    // From "Green", the last item, the step wraps to "Red". The item's text is written as wide
    // text, so the variable that began narrow is read back with GetWText.
    texts->Step(SLIDER::STEP_FORWARD);
    EXPECT_EQ(std::u16string(texts->GetVariable()->GetValue().GetWText()), u"r");

    WSTRING_VALUE_MODEL colour;
    colour.Set(WSTRING::ConstructCopy(u"g"));
    registry.models["colour"] = &colour;
    SLIDER* byModel = AddSlider("Red|r|Green|g");
    Set(*byModel, ATOM_BT_VALUEMODEL, Text("colour"));
    byModel->SubscribeBindings();
    EXPECT_EQ(Shown(*byModel), u"Green");
    // The same wrap with a text model as the target: index 1 goes to 0 and "r" replaces "g".
    byModel->Step(SLIDER::STEP_FORWARD);
    EXPECT_EQ(std::u16string(colour.Get().GetText()), u"r");
}

TEST_F(SliderTest, AValueMatchingNoItemShowsAndReceivesTheFirstItem) {
    INT_VALUE_MODEL level;
    level.Set(5);
    registry.models["level"] = &level;
    SLIDER* slider = AddSlider("Low|5|High|9");
    Set(*slider, ATOM_BT_VALUEMODEL, Text("level"));
    slider->SubscribeBindings();
    EXPECT_EQ(Shown(*slider), u"Low");
    // 7 equals neither 5 nor 9, so the slider falls back to index 0 and corrects its target to 5.
    // Binding a slider can therefore change the model.
    level.Set(7);
    EXPECT_EQ(Shown(*slider), u"Low");
    EXPECT_EQ(level.Get(), 5) << "the model receives item 0's value at its change";
    // After the correction the slider still follows the model: 9 is found at index 1.
    level.Set(9);
    EXPECT_EQ(Shown(*slider), u"High");
}

TEST_F(SliderTest, AnIndexModelFollowsAndReceivesTheIndex) {
    INT_VALUE_MODEL index;
    index.Set(2);
    registry.models["index"] = &index;
    // The items' own values are texts, yet the model receives numbers: an index model deals in
    // positions and ignores the values.
    SLIDER* slider = AddSlider("A|a|B|b|C|c");
    Set(*slider, InternStatic("INDEXMODEL"), Text("index"));
    slider->SubscribeBindings();
    EXPECT_EQ(Shown(*slider), u"C");
    // Index 2 is the last of three, so forward wraps to 0, and the step back from there wraps to 2
    // again.
    slider->Step(SLIDER::STEP_FORWARD);
    EXPECT_EQ(index.Get(), 0);
    slider->Step(SLIDER::STEP_BACK);
    EXPECT_EQ(index.Get(), 2);
    // A number names no model, so setting one drops the link that was there.
    Set(*slider, InternStatic("INDEXMODEL"), Int(3));
    EXPECT_EQ(slider->GetIndexModel(), nullptr);
}

TEST_F(SliderTest, SpeedModeShowsTheVariableWithItsUnit) {
    // A row with a unitText passes SPEEDUNIT as text, the others pass the unit number. "x" can't
    // be read as a number and ends up with kilometres, like unit 1.
    const struct {
        const char* what;
        const char* unitText;
        int32_t unit;
        const char16_t* shown;
    } cases[] = {
        {"miles", nullptr, 2, u"50 miles/h"},
        {"kilometres", nullptr, 1, u"50 kilometres/h"},
        {"not a number", "x", 0, u"50 kilometres/h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SLIDER* slider = Place(new SLIDER(layer));
        Set(*slider, InternStatic("TYPE"), Text("SPEED"));
        Set(*slider, InternStatic("SPR"), Text("?|10|30|65535"));
        // In speed mode the labels "a" and "b" are dropped because 50 and 70 are numbers, while
        // "c" is kept for its text value "none". The shown number comes from the variable.
        Set(*slider, ATOM_BT_VALUE_UPPER, Text("a|50|b|70|c|none"));
        VARIANT fifty;
        fifty.SetInt(50);
        GiveVariable(*slider, fifty);
        Set(*slider, InternStatic("SPEEDUNIT"), c.unitText != nullptr ? Text(c.unitText) : Int(c.unit));
        EXPECT_EQ(Shown(*slider), c.shown);
        EXPECT_TRUE(slider->GetItems()[0].label.IsEmpty()) << "a numeric item has no label";
        EXPECT_EQ(std::u16string(slider->GetItems()[2].label.GetText()), u"c");
    }
}

TEST_F(SliderTest, ReleasingThePressedArrowSteps) {
    // The values run one ahead of the indices: 2 is item B at index 1, so a step back selects
    // index 0 and writes 1.
    INT_VALUE_MODEL choice;
    choice.Set(2);
    registry.models["choice"] = &choice;
    SLIDER* slider = AddSlider("A|1|B|2|C|3");
    Set(*slider, ATOM_BT_VALUEMODEL, Text("choice"));
    GiveLoggingHandler(*slider, "ONCLICK", "click");
    GiveLoggingHandler(*slider, "ONSELECT", "select");
    GiveLoggingHandler(*slider, "ONRELEASE", "release");
    slider->UpdateFocusHighlight();

    EXPECT_EQ(slider->OnPointerDown(LEFT_X, ARROW_Y), 1);
    EXPECT_EQ(Phase(*slider), 1);
    EXPECT_TRUE(PlayedEffects().empty()) << "without sound_on_click the release sounds";
    // The step, the sound and the ONSELECT and ONRELEASE handlers belong to the release; the press
    // has only run ONCLICK and set the phase.
    EXPECT_EQ(slider->OnPointerUp(LEFT_X, ARROW_Y), 1);
    EXPECT_EQ(choice.Get(), 1);
    EXPECT_EQ(Phase(*slider), 0);
    EXPECT_EQ(slider->lastStep, SLIDER::STEP_BACK);
    EXPECT_EQ(PlayedEffects(), (std::vector<std::string>{"effects.ui.button"}));
    EXPECT_EQ(log, (std::vector<std::string>{"click", "select", "release"}));

    log.clear();
    // A step needs press and release on the same arrow. Released on the other one, the slider
    // still takes the event and resets its phase, but runs neither ONSELECT nor ONRELEASE.
    slider->OnPointerDown(RIGHT_X, ARROW_Y);
    EXPECT_EQ(Phase(*slider), 2);
    EXPECT_EQ(slider->OnPointerUp(LEFT_X, ARROW_Y), 1) << "a release on the other arrow";
    EXPECT_EQ(Phase(*slider), 0);
    EXPECT_EQ(choice.Get(), 1) << "no step";
    EXPECT_EQ(log, (std::vector<std::string>{"click"}));

    slider->OnPointerDown(RIGHT_X, ARROW_Y);
    // While pressed, the phase follows the pointer from arrow to arrow, 2 to 1 here, and leaving
    // both keeps the last one.
    slider->OnPointerMove(LEFT_X, ARROW_Y);
    EXPECT_EQ(Phase(*slider), 1) << "moving onto the other arrow presses it";
    slider->OnPointerMove(OUTSIDE_X, ARROW_Y);
    EXPECT_EQ(Phase(*slider), 1) << "elsewhere the phase stays";
    // The position plays no part in a cancel: (0, 0) lies outside the box and the phase is still
    // reset.
    EXPECT_EQ(slider->OnPointerCancel(0, 0), 1);
    EXPECT_EQ(Phase(*slider), 0);

    // The press before the moves has logged a click, which must go before the log can show that
    // this press adds none.
    log.clear();
    EXPECT_EQ(slider->OnPointerDown(OUTSIDE_X, ARROW_Y), 0) << "a press beside the arrows falls through";
    EXPECT_TRUE(log.empty());
}

TEST_F(SliderTest, ArrowFramesFollowTheirPrecedence) {
    INT_VALUE_MODEL choice;
    registry.models["choice"] = &choice;
    SLIDER* slider = AddSlider("A|0|B|1|C|2");
    Set(*slider, ATOM_BT_VALUEMODEL, Text("choice"));
    // An empty variant is enough to switch NONCYCLIC on.
    Set(*slider, InternStatic("NONCYCLIC"), VARIANT());
    GiveLoggingHandler(*slider, "ONCLICK", "click");
    slider->UpdateFocusHighlight();
    // The frames are chosen during this call, so each change of choice or phase below needs
    // another one before a frame is read. Frame 0 is the normal arrow, 1 the pressed and 2 the
    // unavailable one.
    slider->SyncGraphicNode();
    EXPECT_EQ(slider->GetMainSprite()->GetFrameIndex(), 2) << "the first item: no way back";
    EXPECT_EQ(slider->GetRightSprite()->GetFrameIndex(), 0);

    // The press is taken and ONCLICK runs although the arrow can't step. As the phase stays 0, the
    // release that follows finds nothing pressed and answers 0.
    EXPECT_EQ(slider->OnPointerDown(LEFT_X, ARROW_Y), 1);
    EXPECT_EQ(Phase(*slider), 0) << "the unavailable arrow is not pressed";
    EXPECT_EQ(log, (std::vector<std::string>{"click"}));
    EXPECT_EQ(slider->OnPointerUp(LEFT_X, ARROW_Y), 0);
    EXPECT_EQ(choice.Get(), 0);

    slider->OnPointerDown(RIGHT_X, ARROW_Y);
    slider->SyncGraphicNode();
    EXPECT_EQ(slider->GetRightSprite()->GetFrameIndex(), 1) << "pressed";
    // Cancelled instead of released, so the press leaves the choice at the first item.
    slider->OnPointerCancel(0, 0);

    choice.Set(2);
    slider->SyncGraphicNode();
    EXPECT_EQ(slider->GetMainSprite()->GetFrameIndex(), 0);
    EXPECT_EQ(slider->GetRightSprite()->GetFrameIndex(), 2) << "the last item: no way on";

    // Key 1 steps forward: from index 2 it wraps to 0, although the right arrow is unavailable to
    // the pointer there.
    EXPECT_EQ(slider->OnKeyDown(1, 0), 1);
    EXPECT_EQ(choice.Get(), 0) << "keys wrap around also when not cyclic";

    // The middle item has a neighbour on both sides, so neither arrow is unavailable and the
    // refused press is due to Disable alone.
    choice.Set(1);
    slider->Disable();
    slider->SyncGraphicNode();
    EXPECT_EQ(slider->GetMainSprite()->GetFrameIndex(), 0);
    EXPECT_EQ(slider->OnPointerDown(LEFT_X, ARROW_Y), 0) << "a disabled slider takes no press";
}

TEST_F(SliderTest, KeysStepUnlessTheWheelIsLocked) {
    // Each row starts from the value 1. Key 0 steps back to 0, keys 1 and 4 step forward to 2, and
    // key 2 isn't taken. With the lock, keys 0 and 1 answer 0 and change nothing, while key 4
    // still steps.
    const struct {
        bool locked;
        uint32_t key;
        int32_t answer;
        int32_t after;
    } cases[] = {
        {false, 0, 1, 0}, {false, 1, 1, 2}, {false, 4, 1, 2}, {false, 2, 0, 1},
        {true, 0, 0, 1},  {true, 1, 0, 1},  {true, 4, 1, 2},
    };
    INT_VALUE_MODEL choice;
    registry.models["choice"] = &choice;
    bool configured = false;
    for (const auto& c : cases) {
        SCOPED_TRACE("locked " + std::to_string(c.locked) + " key " + std::to_string(c.key));
        // The setting stays in force once added, so the unlocked rows must come first in the
        // table.
        if (c.locked && !configured) {
            AddConfigText("[screen]\ndo_not_move_sliders_with_wheel=1\n", 72);
            configured = true;
        }
        SLIDER* slider = AddSlider("A|0|B|1|C|2");
        Set(*slider, ATOM_BT_VALUEMODEL, Text("choice"));
        // Starting in the middle keeps wrapping out of the result: 0 can only mean back and 2 only
        // forward.
        choice.Set(1);
        EXPECT_EQ(slider->OnKeyDown(c.key, 0), c.answer);
        EXPECT_EQ(choice.Get(), c.after);
        // Unbinds this row's slider, so that it doesn't react when the next row sets the shared
        // model.
        Set(*slider, ATOM_BT_VALUEMODEL, Int(0));
    }
}

TEST_F(SliderTest, MustEnableWaitsForAReleasedSpace) {
    INT_VALUE_MODEL choice;
    registry.models["choice"] = &choice;
    SLIDER* slider = AddSlider("A|0|B|1|C|2");
    Set(*slider, ATOM_BT_VALUEMODEL, Text("choice"));
    Set(*slider, InternStatic("MUSTENABLE"), Int(1));
    // Until it is activated the slider leaves the keys to others, by answering 0; pressing key 4
    // doesn't activate it either.
    EXPECT_EQ(slider->OnKeyDown(1, 0), 0);
    EXPECT_EQ(slider->OnKeyDown(4, 0), 0);
    EXPECT_EQ(choice.Get(), 0) << "not yet activated";
    // The release of key 4 activates the slider without a step: the choice is still 0, and key 1
    // then moves it to 1.
    EXPECT_EQ(slider->OnKeyUp(4, 0), 1);
    EXPECT_EQ(slider->OnKeyDown(1, 0), 1);
    EXPECT_EQ(choice.Get(), 1);
    // In the active state pressing key 4 steps like key 1, from 1 to 2, and its release ends the
    // activation. One full stroke therefore steps once and then locks the keys again.
    EXPECT_EQ(slider->OnKeyDown(4, 0), 1);
    EXPECT_EQ(choice.Get(), 2);
    EXPECT_EQ(slider->OnKeyUp(4, 0), 1) << "the next released space deactivates";
    EXPECT_EQ(slider->OnKeyDown(0, 0), 0);
    EXPECT_EQ(choice.Get(), 2);

    Set(*slider, InternStatic("MUSTENABLE"), Int(0));
    EXPECT_EQ(slider->OnKeyUp(4, 0), 0) << "without MUSTENABLE the release is not taken";
}

TEST_F(SliderTest, ASliderWithoutItemsDoesNothing) {
    INT_VALUE_MODEL choice;
    // With items, an unmatched value is replaced by that of item 0. Here there is none, so the 3
    // must survive binding, refresh, keys and pointer.
    choice.Set(3);
    registry.models["choice"] = &choice;
    SLIDER* slider = AddSlider(nullptr);
    Set(*slider, ATOM_BT_VALUEMODEL, Text("choice"));
    slider->SubscribeBindings();
    slider->UpdateFocusHighlight();
    GiveLoggingHandler(*slider, "ONSELECT", "select");
    for (uint32_t key : {0u, 1u, 4u}) EXPECT_EQ(slider->OnKeyDown(key, 0), 0);
    EXPECT_EQ(slider->Step(SLIDER::STEP_FORWARD), 0);
    EXPECT_EQ(slider->OnPointerDown(LEFT_X, ARROW_Y), 0);
    EXPECT_EQ(slider->OnPointerUp(LEFT_X, ARROW_Y), 0);
    // The index is 0 even with an empty list, so it can't be used on GetItems without checking the
    // size.
    EXPECT_EQ(slider->GetCurrentIndex(), 0);
    EXPECT_EQ(choice.Get(), 3);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(PlayedEffects().empty());
}

// Every entry of the slider's property table, set on a new slider (no
// images, no items) and seen in its state.
TEST_F(SliderTest, EachPropertyOfTheTableTakesItsValue) {
    INT_VALUE_MODEL level;
    INT_VALUE_MODEL index;
    registry.models["level"] = &level;
    registry.models["index"] = &index;
    // The value is a function so that each row makes its variant only when it is set; holds then
    // looks for the effect in the slider.
    struct CASE {
        const char* name;
        VARIANT (*value)();
        bool (*holds)(SLIDER& slider);
    };
    // The rows stand in the order of the property table, since the loop compares names by
    // position. For ALIGN and VALIGN only the answer of Set is checked, as their holds accepts any
    // state. SPR and BMP fill the same sprite, as do SPR2 and BMP2.
    const CASE cases[] = {
        {"VALUE", [] { return Text("A|1|B|2"); }, [](SLIDER& s) { return s.GetItems().size() == 2; }},
        {"ALIGN", [] { return Text("RIGHT"); }, [](SLIDER&) { return true; }},
        {"VALIGN", [] { return Text("TOP"); }, [](SLIDER&) { return true; }},
        {"SPR", [] { return Text("?|10|30|65535"); }, [](SLIDER& s) { return s.GetMainSprite() != nullptr; }},
        {"BMP", [] { return Text("?|10|30|65535"); }, [](SLIDER& s) { return s.GetMainSprite() != nullptr; }},
        {"SPR2", [] { return Text("?|10|30|65535"); }, [](SLIDER& s) { return s.GetRightSprite() != nullptr; }},
        {"BMP2", [] { return Text("?|10|30|65535"); }, [](SLIDER& s) { return s.GetRightSprite() != nullptr; }},
        {"VAR",
         [] {
             VARIANT zero;
             zero.SetInt(0);
             VARIANT object;
             object.AdoptObject(UI_VARIABLE::Create(zero));
             return object;
         },
         [](SLIDER& s) { return s.GetVariable() != nullptr; }},
        {"TYPE", [] { return Text("SPEED"); }, [](SLIDER& s) { return s.sliderType == SLIDER::TYPE_SPEED; }},
        {"SPEEDUNIT", [] { return Int(2); }, [](SLIDER& s) { return s.speedUnit == 2; }},
        {"MUSTENABLE", [] { return Int(1); }, [](SLIDER& s) { return (s.sliderFlags & SLIDER::MUSTENABLE) != 0; }},
        {"NONCYCLIC", [] { return VARIANT(); }, [](SLIDER& s) { return (s.sliderFlags & SLIDER::NONCYCLIC) != 0; }},
        {"VALUEMODEL", [] { return Text("level"); }, [](SLIDER& s) { return s.GetValueModel() != nullptr; }},
        {"INDEXMODEL", [] { return Text("index"); }, [](SLIDER& s) { return s.GetIndexModel() != nullptr; }},
    };
    const PROPERTY_TABLE<SLIDER>& table = SLIDER::Properties();
    // A property added to the table without a row here stops the test, and the check keeps
    // cases[i] within bounds in the loop.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        // An entry with id 0 has no fixed id to compare; for the others the name must resolve to
        // exactly that id.
        if (table.At(i).fixedId != 0) {
            EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        }
        // A new slider for each row, so that a state left by an earlier property can't satisfy the
        // check.
        SLIDER* slider = Place(new SLIDER(layer));
        EXPECT_TRUE(Set(*slider, Atom(cases[i].name), cases[i].value()));
        EXPECT_TRUE(cases[i].holds(*slider));
    }
    SLIDER* slider = Place(new SLIDER(layer));
    Set(*slider, Atom("VALUEMODEL"), Text("level"));
    EXPECT_EQ(&level, slider->GetValueModel());
    // Set while the narrow name is still bound, so the null shows that the wide text removes the
    // old link and doesn't merely fail to make a new one.
    Set(*slider, Atom("VALUEMODEL"), Wide(u"level"));
    EXPECT_EQ(nullptr, slider->GetValueModel()) << "a wide text names no model here";
}

}  // namespace
}  // namespace slider_test
