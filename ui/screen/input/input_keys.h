// KVUI_INPUT_KEYS: the input dispatcher's keys. It holds the key-name map,
// the handlers scripts bind to names with the key hook, the element a hot
// key holds pressed and the key-repeat record; it routes a key to the
// focused element, the named handlers, the focus keys and the hot keys,
// and simulates clicks. The focus, the event delivery and the loop's clock
// are the dispatcher's (borrowed; the dispatcher owns the part). Main
// thread only.
#pragma once

#include "ui/elements/weak_object_ref.h"
#include "ui/screen/input/key_bindings.h"

#include <cstdint>

class COMMON;
class KVUI_INPUT;
class VARIANT;
struct CALL_ARGS;

class KVUI_INPUT_KEYS {
public:
    explicit KVUI_INPUT_KEYS(KVUI_INPUT& input) : input_(input) {}
    KVUI_INPUT_KEYS(const KVUI_INPUT_KEYS&) = delete;
    KVUI_INPUT_KEYS& operator=(const KVUI_INPUT_KEYS&) = delete;

    // The names and bindings (see KVUI_INPUT for each method's rules).
    KEY_NAME_MAP& GetKeyNames() { return keyNames_; }
    KEY_BINDINGS& GetKeyBindings() { return keyBindings_; }
    void FillKeyNames();
    bool SaveKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag);
    void PopKeyHandler(const char* name);
    bool SetKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag);
    void SetKeyHook(DYNAMIC_OBJECT* hook) { keyHook_.Assign(hook); }
    DYNAMIC_OBJECT* GetKeyHook() const { return keyHook_.Get(); }
    void ClearKeyBindings();
    // The bindings, the hook and the held element go (the UI is released).
    void Release();

    // The screen's key methods and the simulated keys (input/key_methods.cpp).
    int32_t CallKeyMethod(uint32_t member, CALL_ARGS& frame);
    bool SimulateRawKey(const VARIANT& key, int32_t argumentCount);
    void RepeatKey();

    // The routing of a key (input/keys.cpp).
    bool OnKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode);
    int32_t HandleKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode);
    int32_t RunNamedKeyHandler(int32_t kind, int32_t keyCode, int32_t rawKeyCode);
    bool HandleFocusKey(int32_t kind, int32_t keyCode);
    int32_t SimulateHit(COMMON& element, int32_t mode);
    COMMON* GetKeyPressed() const;
    // A press a hot key holds on an element that is no longer visible or
    // enabled is cancelled at (0, 0) and forgotten (the focus step's).
    void CancelVanishedKeyPress();

private:
    // The walk over the candidates for an element with the raw key.
    int32_t HandleHotKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode);
    // The key-repeat record: times in the loop's milliseconds, 0 when not
    // timing.
    struct KEY_REPEAT {
        uint32_t downTime = 0;
        uint32_t repeatTime = 0;
        int32_t kind = -1;
        int32_t keyCode = -1;
        int32_t rawKeyCode = -1;
    };
    void RememberKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode);

    KVUI_INPUT& input_;
    KEY_REPEAT repeat_;
    KEY_NAME_MAP keyNames_;
    KEY_BINDINGS keyBindings_;
    DYNAMIC_OBJECT_REF keyHook_;
    WEAK_OBJECT_REF keyPressed_;
};
