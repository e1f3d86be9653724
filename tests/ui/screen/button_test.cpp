// BUTTON: its sounds and handlers, the click action, the auto-repeat on a
// main thread the test drives, the long click and tooltip, the phase from
// its state, its properties and its hit test.
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/screen/button_test_support.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace button_behaviour_test {
namespace {

using button_test::BUTTON_TEST;
using input_test::PlayedEffects;

// A command of two optional arguments that records each call's arguments.
class RECORDING_COMMAND : public CALL_FUNCTOR {
public:
    explicit RECORDING_COMMAND(std::vector<std::string>* calls) : calls_(calls) {}
    // No argument is required and two are allowed, so "cmd", "cmd go" and "cmd a $i" all fit this
    // signature.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 0;
    }
    // Builds one string per call: a text argument adds its text, an atom argument adds "atom:" and
    // its number, each followed by a blank, and other types add nothing. A call without arguments
    // still logs an empty string, so the size of the log is the number of calls.
    int32_t Invoke(CALL_ARGS& args) override {
        std::string call;
        for (int32_t i = 0; i < args.count; ++i) {
            VARIANT value;
            args.GetValue(i, value);
            if (value.GetType() == VT_ATOM) call += "atom:" + std::to_string(value.GetAtom()) + " ";
            if (value.GetType() == VT_TEXT) call += std::string(value.GetText()) + " ";
            value.Clear();
        }
        calls_->push_back(call);
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    std::vector<std::string>* calls_;
};

// Adds to BUTTON_TEST a command named "cmd" for the click action, and a click handler that can
// spend time on the test's clock. What the command receives goes to calls; what the handlers
// report goes to the log of the base.
class ButtonTest : public BUTTON_TEST {
protected:
    void SetUp() override {
        BUTTON_TEST::SetUp();
        command_ = std::make_unique<CALL_MODEL>(std::make_unique<RECORDING_COMMAND>(&calls));
        registry.models["cmd"] = command_.get();
    }
    void TearDown() override {
        // The base goes first: what it takes down may still refer to the command, which the
        // registry knows only by raw pointer, so command_ has to live until then.
        BUTTON_TEST::TearDown();
        command_.reset();
    }
    std::string Tooltip() { return Input().GetTooltipTextModel().Get().ToNarrow().GetText(); }
    // ONCLICK logs the clock's time and takes clickCost ms.
    void LogClicksWithTime(COMMON& button, uint64_t cost) {
        // Kept in a member and read at each click, so a test can change the cost between firings
        // while the handler stays in place.
        clickCost = cost;
        script_fakes::RECORDING_CALLABLE* function = MakeFunction("");
        function->log = nullptr;
        // Logs the time at which the click began, then moves the clock on by the cost, so to the
        // button the handler seems to have run that long. With a cost of 0 the entries are just
        // the times of the clicks.
        function->action = [this](CALL_ARGS& frame) {
            log.push_back(std::to_string(thread.now));
            thread.now += clickCost;
            frame.stack->PushInt(1);
            return 1;
        };
        VARIANT value;
        value.SetObject(function);
        button.SetAttr(ATOM_UI_ONCLICK, value);
        value.Clear();
        function->Release();
    }

    std::vector<std::string> calls;
    uint64_t clickCost = 0;

private:
    std::unique_ptr<CALL_MODEL> command_;
};

// The counts are running totals for one click: 1 and 1 means that the sound came at the press and
// the release added none. The expected handler log is the same in every row, since the setting and
// NOSOUND affect the sound and not the handlers.
TEST_F(ButtonTest, AClickSoundsOnceAtPressOrReleaseByTheSettingAndNeverWithNoSound) {
    const struct {
        const char* what;
        bool soundOnClick;
        bool noSound;
        size_t afterPress;
        size_t afterRelease;
    } cases[] = {
        {"at release by default", false, false, 0, 1},
        {"no sound at all", false, true, 0, 0},
        {"at press with sound_on_click", true, false, 1, 1},
        {"no sound with sound_on_click", true, true, 0, 0},
    };
    bool configured = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The config line stays in force for the rest of the test, so it is added once, at the
        // first row that wants it, and the rows for the default have to come before that one.
        if (c.soundOnClick && !configured) {
            AddConfigText("[sound]\nsound_on_click=1\n", 71);
            configured = true;
        }
        PlayedEffects().clear();
        log.clear();
        BUTTON* button = AddButton();
        // An empty value is enough: the attribute silences the button by being there.
        if (c.noSound) Set(*button, ATOM_EL_NOSOUND, VARIANT());
        GiveLoggingHandler(*button, "ONCLICK", "click");
        GiveLoggingHandler(*button, "ONRELEASE", "release");
        EXPECT_EQ(button->OnPointerDown(11, 11), 1);
        EXPECT_EQ(PlayedEffects().size(), c.afterPress);
        EXPECT_TRUE((button->GetState() & COMMON::PRESSED) != 0);
        EXPECT_EQ(button->OnPointerUp(11, 11), 1);
        EXPECT_EQ(PlayedEffects().size(), c.afterRelease);
        if (c.afterRelease == 1) {
            EXPECT_EQ(PlayedEffects()[0], "effects.ui.button");
        }
        EXPECT_EQ(log, (std::vector<std::string>{"click", "release"}));
        EXPECT_FALSE((button->GetState() & COMMON::PRESSED) != 0);
    }
}

// By default the sound belongs to the release, so a silent cancel also shows that it does not take
// the release path: leave and deselect run, release does not.
TEST_F(ButtonTest, ACancelLeavesSilentlyAndANoStressReleaseIsRefused) {
    BUTTON* button = AddButton();
    GiveLoggingHandler(*button, "ONMOUSELEAVE", "leave");
    GiveLoggingHandler(*button, "ONRELEASE", "release");
    GiveLoggingHandler(*button, "ONDESELECT", "deselect");
    button->OnPointerDown(11, 11);
    EXPECT_EQ(button->OnPointerCancel(11, 11), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"leave", "deselect"}));
    EXPECT_FALSE((button->GetState() & COMMON::PRESSED) != 0);
    EXPECT_TRUE(PlayedEffects().empty());

    // The same button is pressed again, which works because the cancel cleared PRESSED. With the
    // attribute and the switch both set, the release returns 0 and skips its handler and its
    // sound, but still deselects.
    log.clear();
    Set(*button, ATOM_EL_NOSTRESS, Int(1));
    SetNoStressSwitch(true);
    button->OnPointerDown(11, 11);
    EXPECT_EQ(button->OnPointerUp(11, 11), 0);
    SetNoStressSwitch(false);
    EXPECT_EQ(log, (std::vector<std::string>{"deselect"})) << "no release handler";
    EXPECT_TRUE(PlayedEffects().empty());
}

// afterPress tells at which end of the click the action runs. The total after the release must be
// 1 for each kind, so no button may run it at both ends.
TEST_F(ButtonTest, TheClickActionCallsItsCommandOncePerClick) {
    enum KIND { PLAIN, PLAIN_REPEATING, TOGGLE, RADIO_BUTTON, CHECK_BOX };
    const struct {
        const char* what;
        KIND kind;
        size_t afterPress;
    } cases[] = {
        {"a button at release", PLAIN, 0},
        {"a repeating button at press", PLAIN_REPEATING, 1},
        {"a push button at release", TOGGLE, 0},
        {"a radio button at release", RADIO_BUTTON, 0},
        {"a check box at press", CHECK_BOX, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        BUTTON* button = c.kind == TOGGLE         ? AddPushButton()
                         : c.kind == RADIO_BUTTON ? AddPushButton(true)
                         : c.kind == CHECK_BOX    ? AddCheckbox()
                                                  : AddButton();
        // A repeat delay moves the action to the press, since that is where a repeating button
        // begins to click.
        if (c.kind == PLAIN_REPEATING) Set(*button, ATOM_BT_REPEAT_DELAY, Int(500));
        // Blanks around the text are dropped and the rest is split at blanks: the command's name,
        // the plain text a, and $i, which arrives as the atom ATOM_INDEX and not as text.
        Set(*button, ATOM_BT_CLICKMODEL, Text("  cmd a $i\t"));
        button->OnPointerDown(11, 11);
        EXPECT_EQ(calls.size(), c.afterPress);
        button->OnPointerUp(11, 11);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], "a atom:" + std::to_string(ATOM_INDEX) + " ");
    }
    calls.clear();
    // A name that the registry does not have is no error: the click goes through and no command is
    // called.
    BUTTON* unknown = AddButton();
    Set(*unknown, ATOM_BT_CLICKMODEL, Text("nothing a"));
    Click(*unknown);
    EXPECT_TRUE(calls.empty());
}

// The clock starts at 1000. The press clicks at once and arms a timer for the delay. Its firing at
// 1500 clicks nothing and puts the periodic timer in its place, so the first repeat is at 1500 +
// 100 = 1600. The gap after the press is therefore delay plus interval, and the run to 2000 gives
// five repeats.
TEST_F(ButtonTest, AHeldButtonRepeatsOnTheIntervalOnceTheDelayIsOver) {
    BUTTON* button = AddButton();
    Set(*button, ATOM_BT_REPEAT_DELAY, Int(500));
    Set(*button, ATOM_BT_REPEAT_INTERVAL, Int(100));
    LogClicksWithTime(*button, 0);
    button->OnPointerDown(11, 11);
    EXPECT_EQ(thread.LiveSpec().period, 500u);
    EXPECT_EQ(thread.LiveSpec().flags, 3u);
    thread.RunUntil(1000 + 500);
    EXPECT_EQ(thread.LiveSpec().period, 100u) << "the first firing only starts the periodic timer";
    EXPECT_EQ(thread.LiveSpec().flags, 0x2Bu);
    thread.RunUntil(1000 + 1000);
    EXPECT_EQ(log, (std::vector<std::string>{"1000", "1600", "1700", "1800", "1900", "2000"}));
    button->OnPointerUp(11, 11);
    EXPECT_EQ(thread.TimerCount(), 0) << "the release drops the timer";
    EXPECT_FALSE(button->IsRepeating());
}

// A click costs 120 ms here and the interval is 100, so the button cannot keep up. The limit per
// firing keeps missed periods from holding the thread for ever longer, and carrying the rest means
// that no repeat is lost.
TEST_F(ButtonTest, ALateFiringCatchesUpForAtMost300MsAndCarriesTheRest) {
    BUTTON* button = AddButton();
    Set(*button, ATOM_BT_REPEAT_DELAY, Int(500));
    Set(*button, ATOM_BT_REPEAT_INTERVAL, Int(100));
    LogClicksWithTime(*button, 120);
    button->OnPointerDown(11, 11);   // at 1000, taking 120 ms: the delay runs from 1120
    thread.RunUntil(1620);
    log.clear();
    const int32_t repaintsBefore = thread.repaints;
    // Five periods are due at 2120. Catch-up repeats begin at 2120, 2240 and 2360; the third ends
    // at 2480, 360 ms in, so the 300 ms are used up. The regular repeat then runs until 2600. Four
    // of the five have run and one is carried.
    thread.BlockFor(500);   // the interval's grid started at 1620: five periods by 2120
    EXPECT_EQ(log.size(), 4u) << "three catch-up repeats in 300 ms, then the one that always runs";
    EXPECT_EQ(thread.repaints - repaintsBefore, 1) << "catch-up repeats do not repaint";
    // The repeats took 480 ms: the next firing, at once, reports the four
    // periods that passed meanwhile.
    log.clear();
    // Clicks are free from now on, so the 300 ms cannot cut the count. The clock stands at 2600,
    // and since 2120 the grid points 2220, 2320, 2420 and 2520 have passed: four periods, and the
    // carried one makes five.
    clickCost = 0;
    thread.BlockFor(0);
    EXPECT_EQ(log.size(), 5u) << "the carried repeat runs with the next firing's four";
}

// The pointer is not released here, so the firing after Disable has to end the repeat itself,
// without a click. The delay is over at 1200, so by 1300 the periodic timer has taken over. The
// log is cleared after Disable and thus shows only what the run to 1400 adds.
TEST_F(ButtonTest, DisablingTheButtonDropsItsRepeatAtTheNextFiring) {
    BUTTON* button = AddButton();
    Set(*button, ATOM_BT_REPEAT_DELAY, Int(200));
    LogClicksWithTime(*button, 0);
    button->OnPointerDown(11, 11);
    thread.RunUntil(1300);
    button->Disable();
    log.clear();
    thread.RunUntil(1400);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(thread.TimerCount(), 0);
    EXPECT_FALSE(button->IsRepeating());
}

// suppressed tells the caller whether the long click has used up the press. At 1 the button is
// already let go and its release handler has not run. At 0 it is still pressed and the normal
// release is yet to come, which the last block of the loop plays out.
TEST_F(ButtonTest, ALongClickRunsItsHandlerOrShowsTheTooltip) {
    enum SETUP { HANDLER, HANDLER_KEEPS_PRESSED, TOOLTIP_ONLY };
    const struct {
        const char* what;
        SETUP setup;
        int32_t answer;
        uint8_t suppressed;
        std::vector<std::string> logged;
        bool pressedAfter;
    } cases[] = {
        {"the handler instead of the release", HANDLER, 1, 1, {"long"}, false},
        {"the handler, the button stays pressed", HANDLER_KEEPS_PRESSED, 1, 0, {"long"}, true},
        {"the tooltip and no handler", TOOLTIP_ONLY, 1, 1, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The tooltip model is shared by the rows, so it goes back to 0 before each; otherwise an
        // old 1 could pass the check below.
        Input().GetTooltipTypeModel().Set(0);
        BUTTON* button = AddButton();
        GiveLoggingHandler(*button, "ONRELEASE", "release");
        if (c.setup != TOOLTIP_ONLY) GiveLoggingHandler(*button, "ONLONGCLICK", "long");
        if (c.setup == HANDLER_KEEPS_PRESSED) Set(*button, ATOM_BT_NORELEASEONLONGCLICK, Int(1));
        // This row has no long-click handler: the tooltip text alone makes the long click count,
        // and the release handler still stays silent.
        if (c.setup == TOOLTIP_ONLY) {
            VARIANT tip;
            tip.SetWString(u"Help");
            button->SetAttr(GetTooltipAttributeAtom(false), tip);
            tip.Clear();
        }
        button->OnPointerDown(11, 11);
        // Neither 0 nor 1, so the check fails if OnLongClick does not write its answer.
        uint8_t suppressed = 7;
        EXPECT_EQ(button->OnLongClick(&suppressed, 0), c.answer);
        EXPECT_EQ(suppressed, c.suppressed);
        EXPECT_EQ(log, c.logged);
        EXPECT_EQ((button->GetState() & COMMON::PRESSED) != 0, c.pressedAfter);
        if (c.setup == TOOLTIP_ONLY) {
            EXPECT_EQ(Tooltip(), "Help");
            EXPECT_EQ(Input().GetTooltipTypeModel().Get(), 1);
        }
        if (c.setup == HANDLER_KEEPS_PRESSED) {
            button->OnPointerUp(11, 11);
            EXPECT_EQ(log, (std::vector<std::string>{"long", "release"}));
        }
    }
}

// The frame count changes the answer as much as the state does: a disabled button shows phase 2
// with four frames but 0 with two, and a chosen pressed one reaches 4 on five frames. A disabled
// owner layer gives the same 2 as a disabled button.
TEST_F(ButtonTest, ThePhaseFollowsTheStateAndTheFrameCount) {
    const struct {
        const char* what;
        int32_t frames;
        uint32_t state;
        bool disabled;
        bool bitmapFocus;
        bool layerDisabled;
        int32_t phase;
    } cases[] = {
        {"five frames, chosen and pressed", 5, COMMON::SELECTED | COMMON::SELECTABLE | COMMON::PRESSED, false, false,
         false, 4},
        {"four frames, pressed", 4, COMMON::PRESSED, false, false, false, 1},
        {"four frames, disabled", 4, 0, true, false, false, 2},
        {"two frames never show above 1", 2, 0, true, false, false, 0},
        {"six frames, focused with bitmap focus", 6, COMMON::FOCUSED, false, true, false, 1},
        {"the owner layer disabled", 4, 0, false, false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BUTTON* button = AddButton();
        GiveFrames(*button, c.frames);
        ASSERT_EQ(button->GetMainSprite()->GetFrameCount(), c.frames);
        button->SetStateBits(c.state);
        if (c.disabled) button->Disable();
        // Focus mode and layer state are not the button's own and would last into the next row, so
        // every row sets both, also to off.
        SetBitmapFocus(c.bitmapFocus);
        layer->SetDisabledState(c.layerDisabled ? 1 : 0);
        button->UpdatePhase();
        EXPECT_EQ(button->phase, c.phase);
    }
    layer->SetDisabledState(0);
}

// The frame shows the phase; the mapped phase is what the look reads
// (the text colours under CLICKED_COLORING).
TEST_F(ButtonTest, TheMappedPhaseOfAPhaseByFramesFocusAndHighlightOnly) {
    // Phase 4 maps to 1 on five frames and stays 4 on four or six. Phase 0 maps to the focused
    // state only if the button is focused, bitmap focus is on and focusPhase is not 0.
    // PRESSED_HILITE_ONLY turns both mappings off, and a phase of 2 passes through unchanged.
    const struct {
        const char* what;
        int32_t frames;
        int32_t p;
        bool focused;
        bool bitmapFocus;
        int16_t focusPhase;
        bool hiliteOnly;
        int32_t mapped;
    } cases[] = {
        {"4 on five frames", 5, 4, false, false, 0, false, 1},
        {"4 on six frames", 6, 4, false, false, 0, false, 4},
        {"4 on four frames", 4, 4, false, false, 0, false, 4},
        {"4 on five frames, highlight only", 5, 4, false, false, 0, true, 4},
        {"base phase, focused with bitmap focus and FOCUSPHASE", 6, 0, true, true, 2, false, 3},
        {"base phase, focused with bitmap focus, highlight only", 6, 0, true, true, 2, true, 0},
        {"base phase, focused without FOCUSPHASE", 6, 0, true, true, 0, false, 0},
        {"base phase, focused without bitmap focus", 6, 0, true, false, 2, false, 0},
        {"base phase, not focused", 6, 0, false, true, 2, false, 0},
        {"not the base phase, focused with bitmap focus", 6, 2, true, true, 2, false, 2},
    };
    // Differs from the focusPhase of 2 in the rows, so the expected 3 shows that the mapped value
    // comes from here and that focusPhase only switches the mapping on.
    link.focus.focusedButtonState = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BUTTON* button = AddButton();
        GiveFrames(*button, c.frames);
        if (c.focused) button->SetStateBits(COMMON::FOCUSED);
        SetBitmapFocus(c.bitmapFocus);
        button->focusPhase = c.focusPhase;
        if (c.hiliteOnly) button->iconFlags |= BUTTON::PRESSED_HILITE_ONLY;
        EXPECT_EQ(button->MapPhase(c.p), c.mapped);
    }
}

TEST_F(ButtonTest, AChosenPressedFiveFrameButtonShowsFrame4WithThePressedTextColours) {
    BUTTON* button = AddButton();
    GiveFrames(*button, 5);
    button->SetStateBits(COMMON::SELECTED | COMMON::SELECTABLE | COMMON::PRESSED);
    button->buttonFlags |= BUTTON::CLICKED_COLORING;
    // Takes the state through to the sprite: it works out the phase and sets the frame. The frame
    // stays 4 while the colour index is 1, because on five frames phase 4 is mapped to 1 for the
    // look alone.
    button->SyncGraphicNode();
    EXPECT_EQ(button->phase, 4);
    EXPECT_EQ(button->GetMainSprite()->GetFrameIndex(), 4);
    EXPECT_EQ(button->PhaseColourIndex(), 1);
}

TEST_F(ButtonTest, TheFontSizeIsTheOwnThenTheFontTypesThenTheLayersStyle) {
    // Only fontType sets HAS_SIZE. plainType shows that a font type without that flag is passed
    // over and the search goes on to the layer's style. The test holds a reference to both until
    // its end.
    auto* fontType = new FONTTYPE_OBJECT();
    fontType->flags = FONTTYPE_OBJECT::HAS_SIZE;
    fontType->fontSize = 17;
    auto* plainType = new FONTTYPE_OBJECT();
    const struct {
        const char* what;
        int32_t own;          // 0: none
        FONTTYPE_OBJECT* type;
        int32_t style;        // 0: the layer's style sets none
        int32_t size;
    } cases[] = {
        {"own size first", 12, fontType, 9, 12},
        {"then the font type's", 0, fontType, 9, 17},
        {"a font type without a size passes", 0, plainType, 9, 9},
        {"then the layer's style", 0, nullptr, 9, 9},
        {"else 0", 0, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LAYER_FONT_RECORD& style = layer->GetOrMakeFontRecord();
        style.setBits = c.style != 0 ? LAYER_FONT_RECORD::HAS_FONTSIZE : 0;
        style.fontSize = c.style;
        BUTTON* button = AddButton();
        if (c.own != 0) Set(*button, ATOM_EL_FONTSIZE, Int(c.own));
        if (c.type != nullptr) {
            VARIANT value;
            value.SetObject(c.type);
            button->SetProperty(ATOM_EL_FONTTYPE, value);
            value.Clear();
        }
        VARIANT size;
        // The read succeeds even when no source gives a size; the value is then 0.
        ASSERT_TRUE(button->GetProperty(ATOM_EL_FONTSIZE, size));
        EXPECT_EQ(size.AsInt(), c.size);
        size.Clear();
        // An empty value takes the font type off this button again, ahead of the two Release calls
        // at the end of the test.
        VARIANT none;
        button->SetProperty(ATOM_EL_FONTTYPE, none);
    }
    layer->GetOrMakeFontRecord().setBits = 0;
    fontType->Release();
    plainType->Release();
}

TEST_F(ButtonTest, PropertiesOfTheBackgroundAndIcon) {
    BUTTON* button = AddButton();
    Set(*button, ATOM_BT_SPR, Text("?|24|10|65535"));
    Set(*button, ATOM_BT_BMPALIGN, Text("right"));
    EXPECT_EQ(button->grabFlags, BUTTON::GRAB_RIGHT);
    button->UpdateFocusHighlight();
    // The picture is 24 wide, so grabbing it at its right edge means drawing it 24 to the left.
    EXPECT_EQ(button->imageOffsetX, -24);
    ASSERT_NE(button->GetMainSprite(), nullptr);
    EXPECT_EQ(button->GetMainSprite()->GetFlags() & BUTTON::GRAB_MASK, BUTTON::GRAB_RIGHT)
        << "the grab point goes to the background sprite";
    Set(*button, ATOM_BT_BMPVALIGN, Text("bottom"));
    button->UpdateFocusHighlight();
    EXPECT_EQ(button->GetMainSprite()->GetFlags() & BUTTON::GRAB_MASK, BUTTON::GRAB_RIGHT | BUTTON::GRAB_BOTTOM);
    Set(*button, ATOM_BT_BMPVALIGN, Text("top"));
    Set(*button, ATOM_BT_BMPALIGN, Text("foo"));
    EXPECT_EQ(button->grabFlags & BUTTON::GRAB_MASK, 0u) << "an unknown word leaves the grab point clear";

    const struct {
        const char* word;
        int32_t code;
    } grabs[] = {{"Center", 2}, {"middle", 3}, {"LEFT", 1}};
    for (const auto& grab : grabs) {
        Set(*button, ATOM_BT_ICONGRABX, Text(grab.word));
        EXPECT_EQ(button->IconGrabX(), grab.code) << grab.word;
    }
    // A text that is no number gives 100 and not 0, which would leave no time between two repeats.
    Set(*button, ATOM_BT_REPEAT_INTERVAL, Text("x"));
    EXPECT_EQ(button->repeatInterval, 100);

    // Alpha counts up to 32 here: at 16 the sprite needs the translucent flag, and at 32 it is
    // opaque and the flag has to go again.
    Set(*button, ATOM_BT_A, Int(16));
    EXPECT_EQ(button->GetMainSprite()->GetAlpha(), 16);
    EXPECT_NE(button->GetMainSprite()->GetFlags() & LAYER_SPRITE::FLAG_TRANSLUCENT, 0u);
    Set(*button, ATOM_BT_A, Int(32));
    EXPECT_EQ(button->GetMainSprite()->GetAlpha(), 32);
    EXPECT_EQ(button->GetMainSprite()->GetFlags() & LAYER_SPRITE::FLAG_TRANSLUCENT, 0u);

    Set(*button, ATOM_TX_PADDING, Int(7));
    EXPECT_EQ(button->paddingLeft, 7);
    // An empty value does not mean 0: it puts both sides back to the default of 3.
    Set(*button, ATOM_TX_PADDING, VARIANT());
    EXPECT_EQ(button->paddingLeft, 3);
    EXPECT_EQ(button->paddingRight, 3);

    Set(*button, ATOM_BT_ICONSPR, Text("?|5|5|31"));
    Set(*button, ATOM_BT_ICONPHASE, Int(2));
    ASSERT_NE(button->GetIconSprite(), nullptr);
    // An icon id that cannot be found takes away the sprite that ICONSPR made and also sets the
    // phase of 2 back to 0.
    Set(*button, ATOM_BT_ICONID, Int(4711));
    EXPECT_EQ(button->GetIconSprite(), nullptr) << "an icon nobody knows";
    EXPECT_EQ(button->iconPhase, 0);
}

// Every entry of the button's table, in its order: the value set (on a
// button given a background of two frames where the entry works on the
// background), then what the button shows of it.
TEST_F(ButtonTest, EveryTableEntryTakesItsValue) {
    INT_VALUE_MODEL iconModel;
    registry.models["icon"] = &iconModel;
    const struct CASE {
        const char* name;
        bool background;
        // Plain function pointers, so a row makes its value afresh for its own button and looks at
        // that button alone. Where the value is an empty VARIANT, the entry is either a flag
        // switched by being present or a padding that falls back to its default.
        VARIANT (*value)();
        bool (*holds)(BUTTON&);
    } cases[] = {
        {"SPR", false, [] { return Text("?|24|10|65535"); },
         [](BUTTON& b) { return b.GetMainSprite() != nullptr && b.backgroundFrameHeight == 0; }},
        {"BMP", true, [] { return Text("?|24|10|65535"); },
         [](BUTTON& b) { return b.GetMainSprite() != nullptr && b.backgroundFrameHeight == 0; }},
        {"S", true, [] { return Int(5); },
         [](BUTTON& b) { return b.backgroundFrameHeight == 5 && b.GetMainSprite()->GetFrameHeight() == 5; }},
        {"A", true, [] { return Int(16); },
         [](BUTTON& b) {
             return b.GetMainSprite()->GetAlpha() == 16 &&
                    (b.GetMainSprite()->GetFlags() & LAYER_SPRITE::FLAG_TRANSLUCENT) != 0;
         }},
        {"BMPALIGN", false, [] { return Text("center"); },
         [](BUTTON& b) { return b.grabFlags == BUTTON::GRAB_CENTRE_X; }},
        {"BMPVALIGN", false, [] { return Text("bottom"); },
         [](BUTTON& b) { return b.grabFlags == BUTTON::GRAB_BOTTOM; }},
        {"CHECKHIT", false, [] { return Int(2); }, [](BUTTON& b) { return b.GetCheckHit() == 2; }},
        {"HITMASK", false, [] { return Text("?|10|10|65535"); },
         [](BUTTON& b) { return b.GetHitMaskSprite() != nullptr; }},
        {"ICONALIGN", false, [] { return Text("right 4"); },
         [](BUTTON& b) { return (b.iconFlags >> BUTTON::ICON_HALIGN_SHIFT) == 2 && b.iconAlignOffsetX == 4; }},
        {"ICONVALIGN", false, [] { return Text("bottom 3"); },
         [](BUTTON& b) { return (b.hitByte & BUTTON::ICON_VALIGN_MASK) == 2 && b.iconAlignOffsetY == 3; }},
        {"ICONSPR", false, [] { return Text("?|5|5|31"); },
         [](BUTTON& b) {
             VARIANT out;
             const bool named = b.GetProperty(ATOM_BT_ICONSPR, out) && out.GetType() == VT_TEXT &&
                                std::string(out.GetText()) == "?|5|5|31";
             out.Clear();
             // The loop clears DIRTY just before it sets the value, so a dirty button here is the
             // work of the new icon and not left from its creation.
             return named && b.GetIconSprite() != nullptr && (b.GetState() & COMMON::DIRTY) != 0;
         }},
        {"ICONPHASE", false, [] { return Int(2); }, [](BUTTON& b) { return b.iconPhase == 2; }},
        {"ICONGRABX", false, [] { return Text("left"); }, [](BUTTON& b) { return b.IconGrabX() == 1; }},
        {"ICONGRABY", false, [] { return Text("top"); }, [](BUTTON& b) { return b.IconGrabY() == 1; }},
        {"ICONPHASESYNC", false, [] { return VARIANT(); },
         [](BUTTON& b) { return (b.buttonFlags & BUTTON::ICONPHASESYNC) != 0; }},
        {"ICONINDEX", false, [] { return Int(3); }, [](BUTTON& b) { return b.iconIndex == 3; }},
        {"ICONID", false, [] { return Int(4711); }, [](BUTTON& b) { return b.iconId == 4711; }},
        {"ICONMODEL", false, [] { return Text("icon"); },
         [](BUTTON& b) { return GetPropertyBindings()->Find(&b, ATOM_BT_ICONID) != nullptr; }},
        {"ICON_HUESHIFT", false, [] { return Int(150); },
         [](BUTTON& b) { return (b.buttonFlags & BUTTON::ICON_HUESHIFT) != 0 && b.iconHue == -50; }},
        {"PRESSED_HILITE_ONLY", false, [] { return VARIANT(); },
         [](BUTTON& b) { return (b.iconFlags & BUTTON::PRESSED_HILITE_ONLY) != 0; }},
        {"value", false, [] { return Int(1); }, [](BUTTON& b) { return b.phase == 1; }},
        {"PADDINGLEFT", false, [] { return VARIANT(); },
         [](BUTTON& b) { return b.paddingLeft == BUTTON::DEFAULT_PADDING; }},
        {"PADDINGRIGHT", false, [] { return VARIANT(); },
         [](BUTTON& b) { return b.paddingRight == BUTTON::DEFAULT_PADDING; }},
        {"PADDING", false, [] { return VARIANT(); },
         [](BUTTON& b) {
             return b.paddingLeft == BUTTON::DEFAULT_PADDING && b.paddingRight == BUTTON::DEFAULT_PADDING;
         }},
        {"REPEAT_DELAY", false, [] { return Int(300); }, [](BUTTON& b) { return b.repeatDelay == 300; }},
        {"REPEAT_INTERVAL", false, [] { return Int(50); }, [](BUTTON& b) { return b.repeatInterval == 50; }},
        {"INVERTSEL", false, [] { return VARIANT(); },
         [](BUTTON& b) { return (b.buttonFlags & BUTTON::INVERTSEL) != 0; }},
        {"CLICKED_COLORING", false, [] { return Int(1); },
         [](BUTTON& b) { return (b.buttonFlags & BUTTON::CLICKED_COLORING) != 0; }},
        {"NORELEASEONLONGCLICK", false, [] { return VARIANT(); },
         [](BUTTON& b) { return (b.buttonFlags & BUTTON::RELEASE_ON_LONG_CLICK) == 0; }},
        {"CLICKMODEL", false, [] { return Text("cmd"); },
         [](BUTTON& b) {
             // The text does not stay text: the attribute must now hold an object, the action made
             // from it.
             const VARIANT* action = b.FindAttr(ATOM_BT_CLICKMODEL);
             return action != nullptr && action->GetType() == VT_OBJECT;
         }},
    };
    const PROPERTY_TABLE<BUTTON>& table = BUTTON::Properties();
    // Rows and table entries are matched by index, so a new table entry needs a row at the same
    // place. ASSERT, because the loop below reads cases up to the table's count.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        BUTTON* button = AddButton();
        // The frames are given before the value, since S and A act on a background that is already
        // there: S changes its frame height and A its alpha.
        if (cases[i].background) GiveFrames(*button, 2);
        button->ClearStateBits(COMMON::DIRTY);
        EXPECT_TRUE(Set(*button, table.AtomOf(i), cases[i].value()));
        EXPECT_TRUE(cases[i].holds(*button));
        // The ICONMODEL row has bound its button to iconModel, a local of this test, so the
        // binding has to go before the test returns.
        button->RemoveAllBindings();
    }
}

// The entries that hand some values on: a text value is the text's, a
// padding with a value is the text's own.
TEST_F(ButtonTest, SomeTableEntriesHandTheirValueToTheText) {
    BUTTON* button = AddButton();
    // One attribute takes two kinds of value: a number sets the phase, while a text becomes the
    // button's text and leaves the phase at 0.
    EXPECT_TRUE(Set(*button, ATOM_BT_VALUE, Text("TXT")));
    EXPECT_EQ(button->phase, 0);
    EXPECT_EQ(std::string(button->GetText().ToNarrow().GetText()), "TXT");
    Set(*button, ATOM_TX_PADDINGLEFT, Int(9));
    EXPECT_EQ(button->paddingLeft, 9);
    EXPECT_EQ(button->paddingRight, BUTTON::DEFAULT_PADDING);
}

TEST_F(ButtonTest, TheLowerCaseValueSetsThePhaseAndRunsTheSelectHandler) {
    BUTTON* button = AddButton();
    GiveLoggingHandler(*button, "ONSELECT", "select");
    GiveLoggingHandler(*button, "ONDESELECT", "deselect");
    // Setting the value acts like a change of selection: 1 runs ONSELECT and 0 runs ONDESELECT,
    // each once, with no pointer event involved.
    EXPECT_TRUE(Set(*button, ATOM_BT_VALUE, Int(1)));
    EXPECT_EQ(button->phase, 1);
    Set(*button, ATOM_BT_VALUE, Int(0));
    EXPECT_EQ(log, (std::vector<std::string>{"select", "deselect"}));
}

TEST_F(ButtonTest, TheHitMaskOrTheBackgroundsPixelsDecideHits) {
    // The mask: a 5 x 5 square shifted 20 pixels right of the button.
    BUTTON* masked = AddButton();
    // The list holds the mask's picture, its x offset and its y offset, in that order.
    VARIANT_LIST* list = VARIANT_LIST::Allocate(3);
    list->GetItems()[0].SetString("?|5|5|65535");
    list->GetItems()[1].SetInt(20);
    list->GetItems()[2].SetInt(0);
    VARIANT mask;
    mask.Reset(VT_LIST);
    mask.SetPayload(reinterpret_cast<uintptr_t>(list));
    Set(*masked, ATOM_BT_HITMASK, mask);
    // The hit tests here and in the loop below come after these two calls, which bring the sprites
    // up to date with the properties.
    masked->UpdateFocusHighlight();
    masked->SyncGraphicNode();
    // 12 + 20 = 32: this point hits only because the mask is shifted, and the unshifted 12 misses.
    EXPECT_TRUE(masked->HitTest(32, 12));
    EXPECT_FALSE(masked->HitTest(12, 12)) << "inside the box, outside the mask";

    // The last field of the picture text tells the rows apart: 0 gives transparent pixels, 32
    // opaque ones. With CHECKHIT 0 the pixels do not count, so the same transparent picture is
    // hit. A point outside the box misses in each row, whatever the pixels.
    const struct {
        const char* what;
        const char* background;
        int32_t checkHit;
        bool hit;
    } cases[] = {
        {"a transparent pixel misses", "?|30|10|65535|0", 1, false},
        {"an opaque pixel hits", "?|30|10|65535|32", 1, true},
        {"the box alone decides", "?|30|10|65535|0", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BUTTON* button = AddButton();
        Set(*button, ATOM_BT_SPR, Text(c.background));
        Set(*button, ATOM_BT_CHECKHIT, Int(c.checkHit));
        button->UpdateFocusHighlight();
        button->SyncGraphicNode();
        EXPECT_EQ(button->HitTest(15, 15), c.hit);
        EXPECT_FALSE(button->HitTest(45, 15)) << "outside the box";
    }
}

TEST_F(ButtonTest, ThePointerDispatcherReachesTheButton) {
    BUTTON* button = AddButton();
    GiveLoggingHandler(*button, "ONCLICK", "click");
    GiveLoggingHandler(*button, "ONRELEASE", "release");
    Set(*button, ATOM_BT_CLICKMODEL, Text("cmd go"));
    // Goes through the dispatcher and not the button's own methods: PressAt has to find the button
    // from the point alone, and by the time it returns the button is pressed.
    EXPECT_EQ(Input().PressAt(*screen, 15, 15), button);
    EXPECT_NE(button->GetState() & COMMON::PRESSED, 0u);
    // The release goes to the button as its named target. A plain button runs its command at this
    // end of the click, so calls holds one entry afterwards.
    POINTER_EVENT release(UI_EVENT_RELEASE, UI_EVENT::POINTER_FLAGS, 15, 15);
    Input().DispatchEvent(release, button);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "release"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"go "}));
    EXPECT_EQ(button->GetState() & COMMON::PRESSED, 0u);
}

}  // namespace
}  // namespace button_behaviour_test
