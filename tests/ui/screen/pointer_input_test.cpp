// Pointer input of elements: which object a press reaches through the
// shown layers, the feedback of a press on a disabled element, the element
// operations a dispatched event becomes, the element sounds and the check
// that the pointer is still on the pressed element.
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/input_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/layers/simple_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pointer_input_test {

using input_test::INPUT_TEST;
using input_test::PlayedEffects;
using ui_test::Int;
using ui_test::Narrow;
using ui_test::Wide;

// Logs the operations that have no handler attribute of their own.
class OPERATION_ELEMENT : public COMMON {
public:
    // The log pointer is borrowed: the element writes through it and never frees it, so the vector
    // has to outlive the element.
    OPERATION_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log) : COMMON(layer), log_(log) {}
    // The coordinates go into the log as received, so a test can check the conversion from screen
    // to local point as well as the call itself.
    int32_t OnPointerCancel(int32_t x, int32_t y) override {
        log_->push_back("cancel " + std::to_string(x) + "," + std::to_string(y));
        return 0;
    }
    // Logs before answering, so a refused key leaves a trace too. The answer 1 means taken and 0
    // means refused, which ARefusedKeyGoesToTheListOwner sees as a canceled or uncanceled event.
    int32_t OnKeyDown(uint32_t key, uint32_t) override {
        log_->push_back("key " + std::to_string(key) + (takesKeys ? " taken" : " refused"));
        return takesKeys ? 1 : 0;
    }

    bool takesKeys = false;

private:
    std::vector<std::string>* log_;
};

class PointerInputTest : public INPUT_TEST {
protected:
    // The value is cleared only after SetAttr has returned. Clearing it first would hand the
    // object an emptied variant.
    static void SetCell(KVUI_OBJECT& object, uint32_t atom, VARIANT value) {
        object.SetAttr(atom, value);
        value.Clear();
    }
    std::string TooltipText() { return Input().GetTooltipTextModel().Get().ToNarrow().GetText(); }
    int32_t TooltipType() { return Input().GetTooltipTypeModel().Get(); }
    // Builds an element by hand because the tests need the logging subclass. Place and drawn place
    // get the same values, as do size and content size, so the box has no inner offset. The casts
    // narrow to 16 bits, so arguments must fit that range.
    OPERATION_ELEMENT* AddOperationElement(KVUI_LAYER& layer, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* element = new OPERATION_ELEMENT(&layer, &log);
        element->SetParent(&layer);
        element->x = element->drawX = int16_t(x);
        element->y = element->drawY = int16_t(y);
        element->w = element->contentW = int16_t(w);
        element->h = element->contentH = int16_t(h);
        layer.AddChild(element);
        return element;
    }
};

// Each case stacks a disabled button over a clickable element on a lower layer. A press that
// slipped through the button would log "below.click", so the empty log shows both that the button
// ran nothing and that it absorbed the press.
TEST_F(PointerInputTest, ADisabledButtonAbsorbsThePressAndShowsTheNearestDisabledTooltip) {
    enum TIP { NONE, KNOWN_KEY, UNKNOWN_KEY, WIDE, NUMBER };
    const struct {
        const char* what;
        TIP buttonTip;
        TIP containerTip;
        const char* text;
        int32_t type;
    } cases[] = {
        {"the container's translated key, past the button's number", NUMBER, KNOWN_KEY, "Known tip", 2},
        {"the button's own wide text", WIDE, KNOWN_KEY, "Wide tip", 2},
        {"an unknown key counts as none", UNKNOWN_KEY, WIDE, "Wide tip", 2},
        {"no tooltip anywhere", NONE, NONE, "", 0},
    };
    const uint32_t dtooltip = GetTooltipAttributeAtom(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        PlayedEffects().clear();
        // The input object is shared by all cases, so its tooltip models are reset first.
        // Otherwise the last case, which expects type 0, could find the type 2 left by the case
        // before it.
        Input().GetTooltipTypeModel().Set(0);
        Input().GetTooltipTextModel().Set(WSTRING());
        VECTOR_LAYER* lower = ShownVector(10);
        COMMON* below = AddElement(*lower, 0, 0, 100, 100);
        GiveLoggingHandler(*below, "ONCLICK", "below.click");
        VECTOR_LAYER* upper = ShownVector(20);
        COMMON* container = AddElement(*upper, 0, 0, 100, 100, 10);
        COMMON* button = AddElement(*upper, 10, 10, 20, 20, 20);
        // The parent link gives the tooltip search somewhere to go. In the first case the button
        // holds the number 5, which is passed over, and the container's "tip.known" supplies
        // "Known tip".
        button->SetParent(container);
        GiveLoggingHandler(*button, "ONCLICK", "button.click");
        button->Disable();
        // Gives the button and then the container the attribute its case asks for. NONE matches no
        // branch, so that object is left without the attribute.
        for (auto [object, tip] : {std::pair<COMMON*, TIP>{button, c.buttonTip}, {container, c.containerTip}}) {
            if (tip == KNOWN_KEY) SetCell(*object, dtooltip, Narrow("tip.known"));
            if (tip == UNKNOWN_KEY) SetCell(*object, dtooltip, Narrow("tip.unknown"));
            if (tip == WIDE) SetCell(*object, dtooltip, Wide(u"Wide tip"));
            if (tip == NUMBER) SetCell(*object, dtooltip, Int(5));
        }
        // The point 15,15 lies in both the container and the button, which spans 10 to 30. The
        // button is still returned as the pressed object although its handler does not run.
        EXPECT_EQ(Input().PressAt(*screen, 15, 15), button);
        EXPECT_TRUE(log.empty()) << "the press is not dispatched";
        EXPECT_EQ(PlayedEffects(), (std::vector<std::string>{"effects.ui.disabled"}));
        EXPECT_EQ(TooltipType(), c.type);
        EXPECT_EQ(TooltipText(), c.text);
        // The layers of a finished case are hidden so that the next press at the same point meets
        // only the layers made for it.
        upper->Hide();
        lower->Hide();
    }
}

// Presses one disabled button twice with the setting at 0, first without a tooltip and then with
// one, so the tooltip is the only difference between the presses.
TEST_F(PointerInputTest, WithoutTheTooltipClickSoundOnlyAPressWithoutTooltipSounds) {
    AddConfigText("[sound]\nclick_sound_on_tooltip=0\n", 70);
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* button = AddElement(*layer, 0, 0, 50, 50);
    button->Disable();
    Input().PressAt(*screen, 5, 5);
    EXPECT_EQ(PlayedEffects(), (std::vector<std::string>{"effects.ui.disabled"}));
    SetCell(*button, GetTooltipAttributeAtom(true), Wide(u"Why not"));
    Input().PressAt(*screen, 5, 5);
    // The effects are not cleared between the presses, so the single entry is the sound of the
    // first one.
    EXPECT_EQ(PlayedEffects().size(), 1u) << "the tooltip's press is silent";
    // Shows that the second press did reach the button and set the tooltip, so its silence does
    // not come from a missed press.
    EXPECT_EQ(TooltipType(), 2);
}

TEST_F(PointerInputTest, ThePressReachesTheObjectTheLayersLetThrough) {
    enum SETUP { PLAIN_OVER_BUTTON, MODAL_BESIDE, ELEMENT_ON_SOLID };
    const struct {
        const char* what;
        SETUP setup;
        bool reachesButton;
    } cases[] = {
        {"a plain element over the button is transparent", PLAIN_OVER_BUTTON, true},
        {"a modal layer beside the point blocks the layers below", MODAL_BESIDE, false},
        {"an element on a solid layer is never a target", ELEMENT_ON_SOLID, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        VECTOR_LAYER* lower = ShownVector(10);
        COMMON* button = AddElement(*lower, 0, 0, 100, 100);
        GiveLoggingHandler(*button, "ONCLICK", "button.click");
        KVUI_LAYER* upper = nullptr;
        if (c.setup == PLAIN_OVER_BUTTON) {
            upper = ShownVector(20);
            AddElement(*upper, 0, 0, 100, 100);
        } else {
            // The casts give both arms of the conditional the same type, and the setup below then
            // works through the common base.
            auto* layer = c.setup == MODAL_BESIDE ? static_cast<KVUI_LAYER*>(new DISABLE_LAYER())
                                                  : static_cast<KVUI_LAYER*>(new SOLID_UI_LAYER());
            layers.emplace_back(layer);
            upper = layer;
            // The modal layer starts at 60 and is 40 wide, so the press at x 10 falls outside it
            // and must be blocked all the same. The solid layer starts at 0 and lies under the
            // press.
            const int32_t x = c.setup == MODAL_BESIDE ? 60 : 0;
            layer->GetGraphicLayer()->SetPosition(x, 0);
            layer->GetGraphicLayer()->SetSize(100 - x, 100);
            layer->SetZ(20);
            layer->Show();
            if (c.setup == MODAL_BESIDE) SetInt(*layer, "MODAL", 1);
            if (c.setup == ELEMENT_ON_SOLID) {
                COMMON* onSolid = AddElement(*layer, 0, 0, 100, 100);
                // The handler makes a wrong target visible: were this element pressed, the log
                // would hold "solid.click" instead of "button.click".
                GiveLoggingHandler(*onSolid, "ONCLICK", "solid.click");
            }
        }
        DYNAMIC_OBJECT* pressed = Input().PressAt(*screen, 10, 10);
        EXPECT_EQ(pressed, c.reachesButton ? button : nullptr);
        EXPECT_EQ(log, c.reachesButton ? std::vector<std::string>{"button.click"} : std::vector<std::string>{});
        upper->Hide();
        lower->Hide();
    }
}

// Calls the operations directly on the element, without layers or dispatch in between. The answer
// to a press follows the handler's result: both ONCLICK cases log "click", but one answers 1 and
// the other 0.
TEST_F(PointerInputTest, ElementOperationsRunTheirHandlers) {
    enum HANDLERS { CLICK_YES, CLICK_NO, RELEASE_ONLY, NONE };
    const struct {
        const char* what;
        HANDLERS handlers;
        bool enabled;
        int32_t downAnswer;
        int32_t upAnswer;
        std::vector<std::string> log;
    } cases[] = {
        {"ONCLICK true", CLICK_YES, true, 1, 0, {"click"}},
        {"ONCLICK false", CLICK_NO, true, 0, 0, {"click"}},
        {"ONRELEASE only: the press is taken, the release runs it", RELEASE_ONLY, true, 1, 1, {"release"}},
        {"no handlers", NONE, true, 0, 0, {}},
        {"disabled", CLICK_YES, false, 0, 0, {}},
    };
    VECTOR_LAYER* layer = ShownVector(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // A new element for each case keeps handlers and the disabled state from carrying over.
        // The elements overlap on one layer, which does no harm because no point is looked up
        // here.
        COMMON* element = AddElement(*layer, 0, 0, 10, 10);
        if (c.handlers == CLICK_YES || c.handlers == CLICK_NO) {
            GiveLoggingHandler(*element, "ONCLICK", "click", c.handlers == CLICK_YES ? 1 : 0);
        }
        if (c.handlers == RELEASE_ONLY) GiveLoggingHandler(*element, "ONRELEASE", "release");
        // The disabled case has a handler that would return 1, so the answers of 0 and the empty
        // log come from the disabled state alone.
        if (!c.enabled) element->Disable();
        EXPECT_EQ(element->OnPointerDown(1, 1), c.downAnswer);
        EXPECT_EQ(element->OnPointerUp(1, 1), c.upAnswer);
        // Compared after both calls, so a click case also proves that the release added nothing.
        // With ONRELEASE alone, the press answers 1 without logging and the one entry comes from
        // the release.
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(PointerInputTest, DispatchedEventsBecomeTheElementsOperations) {
    VECTOR_LAYER* layer = ShownVector(10, 40, 30);
    layer->GetGraphicLayer()->SetOffset(0, 5);
    OPERATION_ELEMENT* element = AddOperationElement(*layer, 0, 0, 50, 50);
    // All three handlers are present in every case, so each expected log also shows which handlers
    // stayed out. A voice release, for example, must not log "release".
    GiveLoggingHandler(*element, "ONRELEASE", "release");
    GiveLoggingHandler(*element, "ONVR_ACTIVATE", "voice");
    GiveLoggingHandler(*element, "ONCLICK", "click");

    const struct {
        const char* what;
        uint32_t type;
        uint32_t activation;
        std::vector<std::string> log;
    } cases[] = {
        {"press", UI_EVENT_PRESS, 0, {"click"}},
        {"release", UI_EVENT_RELEASE, 0, {"release"}},
        // The local point: the screen point plus the scroll, less the
        // layer's place.
        {"voice release: the voice handler, then the cancel", UI_EVENT_RELEASE, 3, {"voice", "cancel 10,20"}},
        {"other activation", UI_EVENT_RELEASE, 1, {"release"}},
        {"cancel", UI_EVENT_CANCEL, 0, {"cancel 10,20"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // With the layer at 40,30 and scrolled by 0,5, the screen point 50,45 becomes 50 - 40 + 0
        // = 10 and 45 - 30 + 5 = 20, the "10,20" of the cancel entries.
        POINTER_EVENT event(c.type, UI_EVENT::POINTER_FLAGS, 50, 45);
        event.SetActivationType(c.activation);
        Input().DispatchEvent(event, element);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(PointerInputTest, ARefusedKeyGoesToTheListOwner) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    OPERATION_ELEMENT* list = AddOperationElement(*layer, 0, 0, 50, 50);
    OPERATION_ELEMENT* row = AddOperationElement(*layer, 0, 0, 50, 10);
    // Both elements have the layer as parent, so this link is the only tie from the row to the
    // list. It has to be set before the row handles a key.
    row->GetOrMakeAttachment().listOwner = list;
    const struct {
        bool rowTakes;
        bool listTakes;
        bool canceled;
        std::vector<std::string> log;
    } cases[] = {
        {true, true, true, {"key 13 taken"}},
        {false, true, true, {"key 13 refused", "key 13 taken"}},
        {false, false, false, {"key 13 refused", "key 13 refused"}},
    };
    for (const auto& c : cases) {
        log.clear();
        row->takesKeys = c.rowTakes;
        list->takesKeys = c.listTakes;
        // A new event for each case, because a canceled state left from the case before would
        // spoil the check below.
        KEY_EVENT key(UI_EVENT_KEYDOWN, 13, 13);
        // The event goes straight to HandleEvent rather than through DispatchEvent, so the test
        // sets the phase itself.
        key.SetPhase(UI_EVENT::PHASE_TARGET);
        row->HandleEvent(key);
        // The event ends up canceled if either element takes the key. In the first case the list
        // would take it too, yet it logs nothing, because the row's answer ends the search.
        EXPECT_EQ(key.IsCanceled(), c.canceled);
        EXPECT_EQ(log, c.log);
    }
    // A key kind outside the key class is not a key.
    log.clear();
    // Both elements still refuse keys after the last case, but a refusal is logged as well, so an
    // empty log means that neither was asked.
    POINTER_EVENT notKey(UI_EVENT_KEYDOWN, UI_EVENT::POINTER_FLAGS, 0, 0);
    row->HandleEvent(notKey);
    EXPECT_TRUE(log.empty());
}

TEST_F(PointerInputTest, ClickSoundsFollowTheSoundAttribute) {
    enum SOUND { NO_ATTRIBUTE, TEXT, NUMBER };
    const struct {
        const char* what;
        SOUND sound;
        bool noSound;
        const char* defaultEffect;
        std::vector<std::string> played;
    } cases[] = {
        {"NOSOUND plays nothing", TEXT, true, "effects.ui.button", {}},
        {"a text names the effect", TEXT, false, "effects.ui.button", {"fx.a"}},
        {"a number falls back to the default", NUMBER, false, "effects.ui.button", {"effects.ui.button"}},
        {"no attribute: the default", NO_ATTRIBUTE, false, "effects.ui.radio", {"effects.ui.radio"}},
        {"no attribute and no default", NO_ATTRIBUTE, false, "", {}},
    };
    VECTOR_LAYER* layer = MakeVector(100, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedEffects().clear();
        COMMON* element = AddElement(*layer, 0, 0, 10, 10);
        if (c.sound == TEXT) SetCell(*element, GetSoundAttributeAtom(false), Narrow("fx.a"));
        if (c.sound == NUMBER) SetCell(*element, GetSoundAttributeAtom(false), Int(5));
        // The second sound attribute is not the one asked for.
        SetCell(*element, GetSoundAttributeAtom(true), Narrow("fx.second"));
        // In this case the element also has the text "fx.a" and the call passes a default effect,
        // so the silence shows that NOSOUND overrides both.
        if (c.noSound) SetInt(*element, "NOSOUND", 1);
        // The caller chooses which sound attribute is read. "fx.second" is set in every case under
        // the other atom and must not turn up, not even where the requested attribute is missing.
        element->PlayClickSound(c.defaultEffect, GetSoundAttributeAtom(false));
        EXPECT_EQ(PlayedEffects(), c.played);
    }
}

TEST_F(PointerInputTest, ThePointerStaysOnThePressedElementWhileItCanTakeIt) {
    enum CHANGE { NOTHING, CAPTURED, HIDDEN, DISABLED, REMOVED, LAYER_PRESSED, NOTHING_PRESSED };
    const struct {
        const char* what;
        CHANGE change;
        int32_t x;
        bool on;
    } cases[] = {
        {"inside", NOTHING, 15, true},
        {"outside", NOTHING, 80, false},
        {"captured, outside", CAPTURED, 80, true},
        {"hidden", HIDDEN, 15, false},
        {"disabled", DISABLED, 15, false},
        {"removed from its layer", REMOVED, 15, false},
        {"a layer pressed, outside", LAYER_PRESSED, 500, true},
        {"nothing pressed", NOTHING_PRESSED, 15, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The layer is scrolled: the point is taken into its content.
        VECTOR_LAYER* layer = ShownVector(10, 10, 0);
        // With the layer at x 10 and this scroll, the point 15,5 becomes 5,25 in the content,
        // inside the element's 0 to 20 by 20 to 40. Without the scroll, y would stay 5 and miss
        // it. The point 80,5 becomes 70,25, which is outside.
        layer->GetGraphicLayer()->SetOffset(0, 20);
        COMMON* element = AddElement(*layer, 0, 20, 20, 20);
        // Holds a reference before the element can be taken off its layer, since the pressed
        // object is still consulted after the removal.
        DYNAMIC_OBJECT_REF keep(element);
        Input().SetPressed(c.change == LAYER_PRESSED ? static_cast<DYNAMIC_OBJECT*>(layer)
                           : c.change == NOTHING_PRESSED ? nullptr : element);
        // CapturePointer takes no argument, so it comes after SetPressed has named the element.
        // Capture is what makes x 80 count as on the element.
        if (c.change == CAPTURED) Input().CapturePointer();
        if (c.change == HIDDEN) element->Hide();
        if (c.change == DISABLED) element->Disable();
        if (c.change == REMOVED) RemoveElementFromLayer(*layer, element);
        EXPECT_EQ(Input().IsPointerOnPressed(c.x, 5), c.on);
        // The input object outlives the case, so the pressed object is dropped here, before the
        // reference held above goes out of scope.
        Input().SetPressed(nullptr);
        layer->Hide();
    }
}

}  // namespace pointer_input_test
