// The key methods of the screen, the "_simulate_rawkey" command of the "ui"
// node and the key repeat.
#include "ui/screen/input/input_keys.h"

#include "ui/screen/kvui_input.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/slots.h"
#include "ui/screen/screen_atoms.h"

#include <string>

namespace {

// The highest key code that repeats (DOWN).
constexpr int32_t LAST_REPEATING_KEY = 3;

const char* TextOf(const VARIANT& value) {
    return value.GetType() == VT_TEXT && value.GetText() != nullptr ? value.GetText() : nullptr;
}

DYNAMIC_OBJECT* ObjectOf(const VARIANT& value) {
    return value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
}

bool IsInteger(const VARIANT& value) {
    const uint8_t type = value.GetType();
    return type == VT_INT || type == VT_INT64;
}

// "_simulate_rawkey": any number of arguments, as the script passed them;
// the answer is written after them.
class SIMULATE_RAWKEY_FUNCTOR : public CALL_FUNCTOR {
public:
    explicit SIMULATE_RAWKEY_FUNCTOR(KVUI_INPUT& input) : input_(input) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 0;
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        const int32_t count = args.GetArgCount();
        VARIANT key;
        const bool given = count >= 1 && args.GetValue(0, key);
        const bool handled = given && input_.SimulateRawKey(key, count);
        key.Clear();
        args.SetBool(count, handled);
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    KVUI_INPUT& input_;
};

// Whether the schedule controller counts a key held; none without one.
bool IsKeyHeld() {
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
    return controller.Acquire() && controller->IsBusy(ISCHEDULE_CONTROLLER::BUSY_KEYS);
}

}  // namespace

std::unique_ptr<CALL_MODEL> MakeSimulateRawKeyCommand(KVUI_INPUT& input) {
    return std::make_unique<CALL_MODEL>(std::make_unique<SIMULATE_RAWKEY_FUNCTOR>(input));
}

void KVUI_INPUT_KEYS::ClearKeyBindings() {
    keyBindings_.Clear();
    keyHook_.Assign(nullptr);
}

void KVUI_INPUT_KEYS::Release() {
    ClearKeyBindings();
    keyPressed_.Set(nullptr);
}

int32_t KVUI_INPUT_KEYS::CallKeyMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_SCREEN_KEY:
    case ATOM_SCREEN_KEY_SAVE: {
        const char* name = frame.count >= 1 ? TextOf(frame.GetArg(0)) : nullptr;
        if (name == nullptr) return 0;
        DYNAMIC_OBJECT* down = frame.count >= 2 ? ObjectOf(frame.GetArg(1)) : nullptr;
        // The third argument is the up handler only when it is an object;
        // the flag is the argument after the handlers.
        DYNAMIC_OBJECT* up = frame.count >= 3 ? ObjectOf(frame.GetArg(2)) : nullptr;
        const int32_t flagAt = up != nullptr ? 3 : 2;
        const bool flag = frame.count > flagAt && frame.GetArg(flagAt).ToBool();
        if (member == ATOM_SCREEN_KEY) {
            (void)SetKeyHandler(name, down, up, flag);
        } else {
            (void)SaveKeyHandler(name, down, up, flag);
        }
        return 0;
    }
    case ATOM_SCREEN_KEY_RESTORE:
        if (const char* name = frame.count >= 1 ? TextOf(frame.GetArg(0)) : nullptr) PopKeyHandler(name);
        return 0;
    case ATOM_SCREEN_REGISTERKEYCODE: {
        const char* name = frame.count >= 2 ? TextOf(frame.GetArg(0)) : nullptr;
        if (name != nullptr) keyNames_.Set(name, frame.GetArg(1).AsInt());
        return 0;
    }
    case ATOM_SCREEN_KEY_HANDLER:
        SetKeyHook(frame.count >= 1 ? ObjectOf(frame.GetArg(0)) : nullptr);
        return 0;
    default: return DYNAMIC_OBJECT::NO_SUCH_METHOD;
    }
}

bool KVUI_INPUT_KEYS::SimulateRawKey(const VARIANT& key, int32_t argumentCount) {
    int32_t keyCode = KVUI_INPUT::NO_KEY_CODE;
    int32_t rawKeyCode = -1;
    if (IsInteger(key)) {
        rawKeyCode = key.AsInt();
    } else if (const char* name = TextOf(key)) {
        int32_t value = 0;
        if (!keyNames_.Find(name, &value)) return false;
        if (value < 0) {
            rawKeyCode = -value;
        } else {
            keyCode = value;
        }
    } else {
        return false;
    }
    switch (argumentCount) {
    case 1: return OnKey(KVUI_INPUT::KEY_DOWN, keyCode, rawKeyCode);
    case 2: return OnKey(KVUI_INPUT::KEY_UP, keyCode, rawKeyCode);
    case 3:
        (void)OnKey(KVUI_INPUT::KEY_DOWN, keyCode, rawKeyCode);
        return OnKey(KVUI_INPUT::KEY_UP, keyCode, rawKeyCode);
    default: return OnKey(KVUI_INPUT::KEY_SIMULATED, keyCode, rawKeyCode);
    }
}

void KVUI_INPUT_KEYS::RememberKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
    if (!KVUI_INPUT::GetFocusSettings().characterRepeat) return;
    if (kind != KVUI_INPUT::KEY_DOWN) {
        repeat_.downTime = 0;
        repeat_.repeatTime = 0;
    }
    repeat_.kind = kind;
    // A down of the remembered key leaves the timing alone: the repeats
    // themselves are such downs.
    if (keyCode != repeat_.keyCode || rawKeyCode != repeat_.rawKeyCode) {
        repeat_.keyCode = keyCode;
        repeat_.rawKeyCode = rawKeyCode;
        repeat_.downTime = input_.GetLoop().Now();
        repeat_.repeatTime = 0;
    }
}

void KVUI_INPUT_KEYS::RepeatKey() {
    const FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    if (!settings.characterRepeat || repeat_.keyCode > LAST_REPEATING_KEY) return;
    const uint32_t now = input_.GetLoop().Now();
    // Differences of the wrapping millisecond clock.
    if (repeat_.downTime != 0 && int32_t(now - repeat_.downTime) >= settings.repeatDelay) {
        repeat_.downTime = 0;
        repeat_.repeatTime = now - uint32_t(settings.repeatRate);
    }
    if (repeat_.repeatTime == 0) return;
    if (!IsKeyHeld()) {
        // The up goes while the key is still the remembered one (so it
        // starts no timing of its own), then the key is forgotten.
        (void)OnKey(KVUI_INPUT::KEY_UP, repeat_.keyCode, repeat_.rawKeyCode);
        repeat_ = KEY_REPEAT();
        repeat_.keyCode = 0;
        repeat_.rawKeyCode = 0;
        return;
    }
    if (int32_t(now - repeat_.repeatTime) >= settings.repeatRate) {
        repeat_.repeatTime = now;
        (void)OnKey(repeat_.kind, repeat_.keyCode, repeat_.rawKeyCode);
    }
}
