// Keys: named key handlers, the focus keys, the hot keys of elements and
// simulated clicks.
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

bool IsHeld(const COMMON& element) { return element.HasFlags(KVUI_INPUT::HELD_MARK); }

}  // namespace

COMMON* KVUI_INPUT::GetKeyPressed() const { return static_cast<COMMON*>(keyPressed_.Get()); }

void KVUI_INPUT::FillKeyNames() {
    const FOCUS_SETTINGS& settings = GetFocusSettings();
    WSTRING custom;
    (void)ReadConfigText(u"keyboard", u"custom_keycodes", &custom);
    keyNames_.Fill(settings.activatorKey, settings.longClickKey, custom);
}

bool KVUI_INPUT::SaveKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag) {
    return keyBindings_.Save(keyNames_, name, down, up, flag);
}

void KVUI_INPUT::PopKeyHandler(const char* name) { keyBindings_.Pop(name); }

bool KVUI_INPUT::SetKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag) {
    PopKeyHandler(name);
    return SaveKeyHandler(name, down, up, flag);
}

bool KVUI_INPUT::OnKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    ResetIdleTime();
    RememberKey(kind, keyCode, rawKeyCode);
    uint32_t type = UI_EVENT_KEYSIMULATED;
    if (kind == KEY_DOWN) type = UI_EVENT_KEYDOWN;
    if (kind == KEY_UP) type = UI_EVENT_KEYUP;
    KEY_EVENT event(type, uint32_t(keyCode), uint32_t(rawKeyCode));
    DYNAMIC_OBJECT* receiver = GetFocused();
    if (receiver == nullptr) receiver = screen_;
    DYNAMIC_OBJECT_REF hold(receiver);
    DispatchEvent(event, receiver);
    if (event.IsCanceled()) return true;
    return HandleKey(kind, keyCode, rawKeyCode) != 0;
}

int32_t KVUI_INPUT::RunNamedKeyHandler(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    KEY_HANDLER_STACK* entry = keyBindings_.Match(keyCode, rawKeyCode);
    if (entry == nullptr) return 0;
    // The hook or a handler may rebind the name: keep what runs.
    const std::string name = entry->name;
    DYNAMIC_OBJECT* handler = nullptr;
    if (!entry->stack.empty()) {
        const KEY_HANDLER_STACK::PAIR& top = entry->stack.back();
        if (kind == KEY_DOWN) handler = top.down.Get();
        if (kind == KEY_UP) handler = top.up.Get();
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

bool KVUI_INPUT::HandleFocusKey(int32_t kind, int32_t keyCode) {
    COMMON* focused = GetFocused();
    if (focused == nullptr) return false;
    DYNAMIC_OBJECT_REF hold(focused);
    const FOCUS_SETTINGS& settings = GetFocusSettings();
    if (!focused->CanTakeFocus()) {
        if (CheckFocusLayer() == 1) {
            if (IsRefocusRequested()) {
                (void)FocusFirst(false, nullptr);
            } else {
                SetFocus(nullptr, 0);
            }
        }
        return kind == KEY_UP && keyCode == settings.activatorKey;
    }
    if (kind == KEY_DOWN) {
        if (keyCode >= 0 && keyCode <= 3) {
            MoveFocus(focused, keyCode + 1);
            return GetFocused() != focused;
        }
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
    return kind == KEY_UP && keyCode == settings.activatorKey;
}

int32_t KVUI_INPUT::HandleKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    if (RunNamedKeyHandler(kind, keyCode, rawKeyCode) != 0) return 1;
    if (GetFocused() == nullptr) {
        if (GetFocusSettings().type != FOCUS_SETTINGS::TYPE_OFF && CheckFocusLayer() == 1) {
            if (IsRefocusRequested()) {
                (void)FocusFirst(false, nullptr);
            } else {
                SetFocus(nullptr, 0);
            }
        }
    } else if (HandleFocusKey(kind, keyCode)) {
        return 1;
    }
    return HandleHotKey(kind, keyCode, rawKeyCode);
}

int32_t KVUI_INPUT::HandleHotKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    if (kind != KEY_DOWN && kind != KEY_UP && kind != KEY_SIMULATED) return 0;
    std::vector<COMMON*> candidates;
    CollectFocusCandidates(FOCUS_CANDIDATE_FILTER(), candidates);
    // Handlers may drop elements while the walk runs.
    std::vector<DYNAMIC_OBJECT_REF> held(candidates.begin(), candidates.end());
    const int32_t activator = GetFocusSettings().activatorKey;
    for (COMMON* element : candidates) {
        // An element without a hot key has RAWKEY 0, which no key names.
        if (element->rawKey == 0 || element->rawKey != rawKeyCode) continue;
        int32_t x = 0;
        int32_t y = 0;
        BoxCentre(*element, &x, &y);
        int32_t answer = 0;
        if (kind == KEY_DOWN) {
            if (keyCode != activator && IsHeld(*element)) {
                element->ClearFlags(HELD_MARK);
                answer = element->OnPointerUp(x, y);
            } else {
                element->SetFlags(HELD_MARK);
                answer = element->OnPointerDown(x, y);
            }
        } else if (IsHeld(*element)) {
            element->ClearFlags(HELD_MARK);
            answer = element->OnPointerUp(x, y);
        } else {
            answer = SimulateHit(*element, 0);
        }
        if (answer == 0) continue;
        keyPressed_.Set(IsHeld(*element) ? element : nullptr);
        return answer;
    }
    return 0;
}

int32_t KVUI_INPUT::SimulateHit(COMMON& element, int32_t mode) {
    if (!element.IsEnabled() || !element.IsVisible()) return 0;
    DYNAMIC_OBJECT_REF hold(&element);
    int32_t x = 0;
    int32_t y = 0;
    BoxCentre(element, &x, &y);
    int32_t result = 1;
    if (!IsHeld(element)) {
        element.SetFlags(HELD_MARK);
        result = element.OnPointerDown(x, y);
    }
    if (mode == 1) {
        uint8_t handled = 0;
        if (element.OnLongClick(&handled, 0) != 0) {
            result = 1;
            if (handled != 0) {
                element.ClearFlags(HELD_MARK);
                return result;
            }
        }
    }
    // The release goes through the element's event handling, as the
    // current event, at the place on the screen where its layer shows the
    // centre.
    if (const KVUI_LAYER* layer = element.GetOwnerLayer()) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic != nullptr) x -= graphic->GetOffsetX() - graphic->GetPosition().x;
        y = ScreenToLayerY(*layer, y);
    }
    const uint32_t flags = UI_EVENT::POINTER_FLAGS | ((uint32_t(mode) & 7u) << UI_EVENT::ACTIVATION_SHIFT);
    POINTER_EVENT release(UI_EVENT_RELEASE, flags, x, y);
    release.target = &element;
    element.ClearFlags(HELD_MARK);
    UI_EVENT* previous = GetEventObject().Exchange(&release);
    element.HandleEvent(release);
    GetEventObject().Exchange(previous);
    return release.IsCanceled() ? 1 : result;
}

void KVUI_INPUT::CancelVanishedKeyPress() {
    COMMON* element = GetKeyPressed();
    if (element == nullptr || (element->IsVisible() && element->IsEnabled())) return;
    DYNAMIC_OBJECT_REF hold(element);
    keyPressed_.Set(nullptr);
    element->ClearFlags(HELD_MARK);
    (void)element->OnPointerCancel(0, 0);
}
