// Keys: named key handlers, the focus keys, the hot keys of elements and
// simulated clicks.
#include "ui/screen/input/input_keys.h"

#include "ui/screen/kvui_input.h"

#include "basic/config_text_lookup.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/layer/layer_coordinates.h"
#include "ui/elements/slots.h"
#include "ui/screen/kvui_screen.h"

namespace {

// The centre of the element's box, halves rounded toward zero.
void BoxCentre(const COMMON& element, int32_t* x, int32_t* y) {
    *x = element.x + element.w / 2;
    *y = element.y + element.h / 2;
}

// The mark is the same one a pointer press puts on its target, so a key press and a pointer press
// on one element see each other's state.
bool IsHeld(const COMMON& element) { return element.HasFlags(KVUI_INPUT::HELD_MARK); }

}  // namespace

// The cast relies on HandleHotKey storing nothing but COMMON elements here.
COMMON* KVUI_INPUT_KEYS::GetKeyPressed() const { return static_cast<COMMON*>(keyPressed_.Get()); }

// The names are filled whether or not the config text was found, since the result of the read is
// dropped.
void KVUI_INPUT_KEYS::FillKeyNames() {
    const FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    WSTRING custom;
    (void)ReadConfigText(u"keyboard", u"custom_keycodes", &custom);
    keyNames_.Fill(settings.activatorKey, settings.longClickKey, custom);
}

bool KVUI_INPUT_KEYS::SaveKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag) {
    return keyBindings_.Save(keyNames_, name, down, up, flag);
}

void KVUI_INPUT_KEYS::PopKeyHandler(const char* name) { keyBindings_.Pop(name); }

// The pop is what sets this apart from SaveKeyHandler: the new pair takes the place of the newest
// one instead of being stacked on it.
bool KVUI_INPUT_KEYS::SetKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag) {
    PopKeyHandler(name);
    return SaveKeyHandler(name, down, up, flag);
}

// SimulateRawKey and RepeatKey also come through here. The event goes to the focused element, or
// to the screen when nothing has the focus. A handler that cancels it ends the key as handled, so
// named handlers, focus keys and hot keys are not tried.
bool KVUI_INPUT_KEYS::OnKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    input_.ResetIdleTime();
    RememberKey(kind, keyCode, rawKeyCode);
    uint32_t type = UI_EVENT_KEYSIMULATED;
    if (kind == KVUI_INPUT::KEY_DOWN) type = UI_EVENT_KEYDOWN;
    if (kind == KVUI_INPUT::KEY_UP) type = UI_EVENT_KEYUP;
    KEY_EVENT event(type, uint32_t(keyCode), uint32_t(rawKeyCode));
    DYNAMIC_OBJECT* receiver = input_.GetFocused();
    if (receiver == nullptr) receiver = input_.GetScreen();
    DYNAMIC_OBJECT_REF hold(receiver);
    input_.DispatchEvent(event, receiver);
    if (event.IsCanceled()) return true;
    return HandleKey(kind, keyCode, rawKeyCode) != 0;
}

// Returns 1 only when a down or up handler ran. Running the hook does not count as handling the
// key. A simulated kind picks no handler, so at most the hook runs and the key goes on.
int32_t KVUI_INPUT_KEYS::RunNamedKeyHandler(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    KEY_HANDLER_STACK* entry = keyBindings_.Match(keyCode, rawKeyCode);
    if (entry == nullptr) return 0;
    // The hook or a handler may rebind the name: keep what runs.
    const std::string name = entry->name;
    // Picked from the newest pair before the hook runs, so a hook that rebinds the name does not
    // change what this key calls.
    DYNAMIC_OBJECT* handler = nullptr;
    if (!entry->stack.empty()) {
        const KEY_HANDLER_STACK::PAIR& top = entry->stack.back();
        if (kind == KVUI_INPUT::KEY_DOWN) handler = top.down.Get();
        if (kind == KVUI_INPUT::KEY_UP) handler = top.up.Get();
    }
    DYNAMIC_OBJECT_REF holdHandler(handler);
    if (DYNAMIC_OBJECT* hook = keyHook_.Get()) {
        DYNAMIC_OBJECT_REF holdHook(hook);
        VARIANT_ARRAY arguments;
        arguments.PushInt(kind);
        arguments.AddEmpty()->SetString(name.c_str());
        (void)DYNAMIC_OBJECT::Invoke(hook, arguments, 0);
        arguments.Free();
    }
    if (handler == nullptr) return 0;
    DYNAMIC_OBJECT::InvokeNoArgs(handler);
    return 1;
}

// True ends the key here. The activator's up is swallowed because its down already made the whole
// click; passed on, it could click an element whose hot key matches.
bool KVUI_INPUT_KEYS::HandleFocusKey(int32_t kind, int32_t keyCode) {
    COMMON* focused = input_.GetFocused();
    if (focused == nullptr) return false;
    DYNAMIC_OBJECT_REF hold(focused);
    const FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    // An element that cannot take the focus is neither moved from nor clicked. The focus is moved
    // or cleared only when CheckFocusLayer answers 1.
    if (!focused->CanTakeFocus()) {
        if (input_.CheckFocusLayer() == 1) {
            if (input_.IsRefocusRequested()) {
                (void)input_.FocusFirst(false, nullptr);
            } else {
                input_.SetFocus(nullptr, 0);
            }
        }
        return kind == KVUI_INPUT::KEY_UP && keyCode == settings.activatorKey;
    }
    if (kind == KVUI_INPUT::KEY_DOWN) {
        // Codes 0 to 3 are handed on as directions 1 to 4, so DOWN (3) becomes 4. If the focus
        // stays where it was, the false answer lets the key go on to the hot keys.
        if (keyCode >= 0 && keyCode <= 3) {
            input_.MoveFocus(focused, keyCode + 1);
            return input_.GetFocused() != focused;
        }
        // The key counts as taken even when SimulateHit answers 0 for a disabled or hidden
        // element.
        if (keyCode == settings.activatorKey) {
            (void)SimulateHit(*focused, 2);
            return true;
        }
        if (settings.longClickKey != 0 && keyCode == settings.longClickKey) {
            (void)SimulateHit(*focused, 1);
            return true;
        }
        return false;
    }
    return kind == KVUI_INPUT::KEY_UP && keyCode == settings.activatorKey;
}

// The first step that takes the key ends it. With nothing focused, the key may bring the focus to
// an element but does not also move or click it; it goes straight to the hot keys.
int32_t KVUI_INPUT_KEYS::HandleKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    if (RunNamedKeyHandler(kind, keyCode, rawKeyCode) != 0) return 1;
    if (input_.GetFocused() == nullptr) {
        if (KVUI_INPUT::GetFocusSettings().type != FOCUS_SETTINGS::TYPE_OFF && input_.CheckFocusLayer() == 1) {
            if (input_.IsRefocusRequested()) {
                (void)input_.FocusFirst(false, nullptr);
            } else {
                input_.SetFocus(nullptr, 0);
            }
        }
    } else if (HandleFocusKey(kind, keyCode)) {
        return 1;
    }
    return HandleHotKey(kind, keyCode, rawKeyCode);
}

int32_t KVUI_INPUT_KEYS::HandleHotKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    if (kind != KVUI_INPUT::KEY_DOWN && kind != KVUI_INPUT::KEY_UP && kind != KVUI_INPUT::KEY_SIMULATED) return 0;
    std::vector<COMMON*> candidates;
    input_.CollectFocusCandidates(FOCUS_CANDIDATE_FILTER(), candidates);
    // Handlers may drop elements while the walk runs.
    std::vector<DYNAMIC_OBJECT_REF> held(candidates.begin(), candidates.end());
    const int32_t activator = KVUI_INPUT::GetFocusSettings().activatorKey;
    for (COMMON* element : candidates) {
        // An element without a hot key has RAWKEY 0, which no key names.
        if (element->rawKey == 0 || element->rawKey != rawKeyCode) continue;
        int32_t x = 0;
        int32_t y = 0;
        BoxCentre(*element, &x, &y);
        int32_t answer = 0;
        if (kind == KVUI_INPUT::KEY_DOWN) {
            // A second down on a held element acts as its release, except with the activator code,
            // which presses again.
            if (keyCode != activator && IsHeld(*element)) {
                element->ClearFlags(KVUI_INPUT::HELD_MARK);
                answer = element->OnPointerUp(x, y);
            } else {
                element->SetFlags(KVUI_INPUT::HELD_MARK);
                answer = element->OnPointerDown(x, y);
            }
        } else if (IsHeld(*element)) {
            element->ClearFlags(KVUI_INPUT::HELD_MARK);
            answer = element->OnPointerUp(x, y);
        } else {
            // An up or simulated key that finds no press under way makes a complete click.
            answer = SimulateHit(*element, 0);
        }
        // An answer of 0 offers the key to the next element with the same rawKey.
        if (answer == 0) continue;
        // Remembered only while the press is still open, so that CancelVanishedKeyPress can end
        // it.
        keyPressed_.Set(IsHeld(*element) ? element : nullptr);
        return answer;
    }
    return 0;
}

// Makes a press and release at the element's centre. The callers pass mode 0 for a hot key, 1 for
// the long click key and 2 for the activator; the release event carries it in its flags. A hidden
// or disabled element answers 0 and gets nothing.
int32_t KVUI_INPUT_KEYS::SimulateHit(COMMON& element, int32_t mode) {
    if (!element.IsEnabled() || !element.IsVisible()) return 0;
    DYNAMIC_OBJECT_REF hold(&element);
    int32_t x = 0;
    int32_t y = 0;
    BoxCentre(element, &x, &y);
    int32_t result = 1;
    // An element already held gets no second down, and the result stays 1.
    if (!IsHeld(element)) {
        element.SetFlags(KVUI_INPUT::HELD_MARK);
        result = element.OnPointerDown(x, y);
    }
    // A long click that reports itself handled ends the press without a release. Otherwise the
    // code falls through and the element gets an ordinary release.
    if (mode == 1) {
        uint8_t handled = 0;
        if (element.OnLongClick(&handled, 0) != 0) {
            result = 1;
            if (handled != 0) {
                element.ClearFlags(KVUI_INPUT::HELD_MARK);
                return result;
            }
        }
    }
    // The release goes through the element's event handling, as the
    // current event, at the place on the screen where its layer shows the
    // centre.
    if (const KVUI_LAYER* layer = element.GetOwnerLayer()) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        // With a centre x of 125, a layer offset of 30 and a layer position of 10, x becomes 125 -
        // (30 - 10) = 105.
        if (graphic != nullptr) x -= graphic->GetOffsetX() - graphic->GetPosition().x;
        y = ScreenToLayerY(*layer, y);
    }
    const uint32_t flags = UI_EVENT::POINTER_FLAGS | ((uint32_t(mode) & 7u) << UI_EVENT::ACTIVATION_SHIFT);
    POINTER_EVENT release(UI_EVENT_RELEASE, flags, x, y);
    release.target = &element;
    element.ClearFlags(KVUI_INPUT::HELD_MARK);
    // The release event is a local, so the previous current event has to be put back before this
    // method returns. This also keeps an outer event current when a click is simulated from inside
    // its handler.
    UI_EVENT* previous = input_.GetEventObject().Exchange(&release);
    element.HandleEvent(release);
    input_.GetEventObject().Exchange(previous);
    return release.IsCanceled() ? 1 : result;
}

// Ends a hot key press whose element was hidden or disabled while held; a press on a usable
// element is left alone.
void KVUI_INPUT_KEYS::CancelVanishedKeyPress() {
    COMMON* element = GetKeyPressed();
    if (element == nullptr || (element->IsVisible() && element->IsEnabled())) return;
    // Taken before keyPressed_ lets go, which may be the last reference to the element.
    DYNAMIC_OBJECT_REF hold(element);
    keyPressed_.Set(nullptr);
    element->ClearFlags(KVUI_INPUT::HELD_MARK);
    (void)element->OnPointerCancel(0, 0);
}
