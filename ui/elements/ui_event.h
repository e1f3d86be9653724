// UI_EVENT: the record the input dispatcher hands to layers and elements,
// and its classes: pointer and drag events carry a point, key events the
// key codes, focus events the other element and the direction, gesture
// events the gesture's data object. Events are built on the stack by their
// senders and live for one dispatch; copying one copies every field.
//
// The flag word:
//   bits 0-5   class: 0 pointer and focus, 1 drag, 3 key, 5 orientation
//   0x40       canceled: a handler consumed or refused the event
//   0x80       propagation stopped
//   bits 8-10  activation type (3: a voice activation)
//   0x800      bubbles
//   bits 12-28 no meaning of their own, kept with the record
//   bits 29-31 phase: 1 capturing, 2 at the target, 3 bubbling
//
// UI_EVENT_OBJECT is the script object "event": it answers for the event
// being dispatched. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <memory>

class VARIANT;
struct POINTER_EVENT;
template <class KIND>
class PROPERTY_TABLE;

enum UI_EVENT_TYPE : uint32_t {
    UI_EVENT_KEYDOWN = 1,
    UI_EVENT_KEYUP = 2,
    UI_EVENT_MOVE = 3,
    UI_EVENT_PRESS = 4,
    UI_EVENT_RELEASE = 5,
    UI_EVENT_KEYCANCEL = 7,
    UI_EVENT_LONGCLICK = 8,
    UI_EVENT_CANCEL = 9,
    UI_EVENT_DRAGSTART = 10,
    UI_EVENT_DRAGEND = 11,
    UI_EVENT_DRAG = 12,
    UI_EVENT_DRAGENTER = 13,
    UI_EVENT_DRAGLEAVE = 14,
    UI_EVENT_DRAGOVER = 15,
    UI_EVENT_DROP = 16,
    UI_EVENT_KEYSIMULATED = 17,
    UI_EVENT_VR_RECOGNIZE = 18,
    // Focus, gesture and orientation events use their atom ids.
    UI_EVENT_FOCUSOUT = 141,
    UI_EVENT_FOCUSIN = 142,
    UI_EVENT_BLUR = 143,
    UI_EVENT_FOCUS = 144,
    UI_EVENT_GESTURE_PINCH = 145,
    UI_EVENT_GESTURE_ROTATE = 146,
    UI_EVENT_GESTURE_2FINGER_SWIPE = 147,
    UI_EVENT_GESTURE_LONGCLICK = 148,
    UI_EVENT_GESTURE_DOUBLETAP = 149,
    UI_EVENT_ORIENTATION_CHANGE_BEGIN = 150,
    UI_EVENT_ORIENTATION_CHANGE_ENDED = 151,
};

// The kind an event name stands for ("MOUSEDOWN" 4, "FOCUSIN" 142 ...),
// compared exactly as written; 0 for any other atom.
uint32_t UiEventKindOfName(uint32_t atom);
// The same for a name given as text.
uint32_t UiEventKindOfText(const char* name);
// The input event code of a pointer or key event's name ("KEYDOWN" 1 ...
// "VR_RECOGNIZE" 18); UI_EVENT_OTHER for any other atom.
constexpr uint32_t UI_EVENT_OTHER = 19;
uint32_t EventAtomToCode(uint32_t atom);

struct UI_EVENT {
    static constexpr uint32_t CLASS_MASK = 0x3F;
    static constexpr uint32_t CLASS_POINTER = 0;
    static constexpr uint32_t CLASS_DRAG = 1;
    static constexpr uint32_t CLASS_KEY = 3;
    static constexpr uint32_t CLASS_ORIENTATION = 5;
    static constexpr uint32_t CANCELED = 0x40;
    static constexpr uint32_t STOPPED = 0x80;
    static constexpr uint32_t ACTIVATION_SHIFT = 8;
    static constexpr uint32_t ACTIVATION_MASK = 0x700;
    static constexpr uint32_t ACTIVATION_VOICE = 3;
    static constexpr uint32_t BUBBLES = 0x800;
    static constexpr uint32_t PHASE_SHIFT = 29;
    static constexpr uint32_t PHASE_MASK = 0xE0000000u;
    static constexpr uint32_t PHASE_CAPTURE = 1;
    static constexpr uint32_t PHASE_TARGET = 2;
    static constexpr uint32_t PHASE_BUBBLING = 3;
    // The flag words senders start with: at the target, bubbling.
    static constexpr uint32_t POINTER_FLAGS = 0x40000800;
    static constexpr uint32_t KEY_FLAGS = 0x40000803;
    static constexpr uint32_t ORIENTATION_FLAGS = 0x40000805;

    UI_EVENT() = default;
    UI_EVENT(uint32_t type_, uint32_t flags_) : type(type_), flags(flags_) {}
    virtual ~UI_EVENT() = default;
    UI_EVENT(const UI_EVENT&) = default;
    UI_EVENT& operator=(const UI_EVENT&) = default;

    // A copy of the same class.
    virtual std::unique_ptr<UI_EVENT> Clone() const { return std::make_unique<UI_EVENT>(*this); }
    // The script properties: target, event_phase / eventPhase, propagate,
    // canceled. False for a name the class does not answer.
    virtual bool GetProperty(uint32_t member, VARIANT& out);
    // activationType: the value's low three bits become the activation
    // type. False for any other name.
    virtual bool SetProperty(uint32_t member, const VARIANT& value);
    static const PROPERTY_TABLE<UI_EVENT>& Properties();
    // Pointer and drag events: the record with the point; else null.
    virtual POINTER_EVENT* AsPointer() { return nullptr; }

    uint32_t GetClass() const { return flags & CLASS_MASK; }
    uint32_t GetPhase() const { return flags >> PHASE_SHIFT; }
    void SetPhase(uint32_t phase) { flags = (flags & ~PHASE_MASK) | (phase << PHASE_SHIFT); }
    uint32_t GetActivationType() const { return (flags & ACTIVATION_MASK) >> ACTIVATION_SHIFT; }
    void SetActivationType(uint32_t type_) {
        flags = (flags & ~ACTIVATION_MASK) | ((type_ << ACTIVATION_SHIFT) & ACTIVATION_MASK);
    }
    bool IsCanceled() const { return (flags & CANCELED) != 0; }
    void Cancel() { flags |= CANCELED; }
    bool IsStopped() const { return (flags & STOPPED) != 0; }
    void StopPropagation() { flags |= STOPPED; }
    bool Bubbles() const { return (flags & BUBBLES) != 0; }

    uint32_t type = 0;
    DYNAMIC_OBJECT* target = nullptr;   // borrowed, set by the dispatcher
    uint32_t flags = 0;
};

// Pointer and drag events: the point in display pixels.
struct POINTER_EVENT : UI_EVENT {
    POINTER_EVENT() = default;
    POINTER_EVENT(uint32_t type_, uint32_t flags_, int32_t x_, int32_t y_)
        : UI_EVENT(type_, flags_), x(int16_t(x_)), y(int16_t(y_)) {}

    std::unique_ptr<UI_EVENT> Clone() const override { return std::make_unique<POINTER_EVENT>(*this); }
    // screenX, screenY: the point, halved on a double-size display.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    static const PROPERTY_TABLE<POINTER_EVENT>& Properties();
    POINTER_EVENT* AsPointer() override { return this; }

    int16_t x = 0;
    int16_t y = 0;
};

struct KEY_EVENT : UI_EVENT {
    KEY_EVENT() = default;
    KEY_EVENT(uint32_t type_, uint32_t keyCode_, uint32_t rawKeyCode_)
        : UI_EVENT(type_, KEY_FLAGS), keyCode(keyCode_), rawKeyCode(rawKeyCode_) {}

    std::unique_ptr<UI_EVENT> Clone() const override { return std::make_unique<KEY_EVENT>(*this); }
    // keycode, rawkeycode.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    static const PROPERTY_TABLE<KEY_EVENT>& Properties();

    uint32_t keyCode = 0;
    uint32_t rawKeyCode = 0;
};

struct FOCUS_EVENT : UI_EVENT {
    FOCUS_EVENT() = default;
    FOCUS_EVENT(uint32_t type_, DYNAMIC_OBJECT* related_, int32_t direction_)
        : UI_EVENT(type_, POINTER_FLAGS), related(related_), direction(direction_) {}

    std::unique_ptr<UI_EVENT> Clone() const override { return std::make_unique<FOCUS_EVENT>(*this); }
    // related_target (nil without one), direction.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    static const PROPERTY_TABLE<FOCUS_EVENT>& Properties();

    DYNAMIC_OBJECT_REF related;
    int32_t direction = 0;
};

struct GESTURE_EVENT : UI_EVENT {
    GESTURE_EVENT() = default;
    // data: the gesture's values (one reference taken; may be null).
    GESTURE_EVENT(uint32_t type_, DYNAMIC_OBJECT* data_) : UI_EVENT(type_, POINTER_FLAGS), data(data_) {}

    std::unique_ptr<UI_EVENT> Clone() const override { return std::make_unique<GESTURE_EVENT>(*this); }
    // gesturePhase; any other name is asked of the data object.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    static const PROPERTY_TABLE<GESTURE_EVENT>& Properties();

    DYNAMIC_OBJECT_REF data;
    uint8_t gesturePhase = 0;
};

struct ORIENTATION_EVENT : UI_EVENT {
    explicit ORIENTATION_EVENT(uint32_t type_ = UI_EVENT_ORIENTATION_CHANGE_BEGIN) : UI_EVENT(type_, ORIENTATION_FLAGS) {}
    std::unique_ptr<UI_EVENT> Clone() const override { return std::make_unique<ORIENTATION_EVENT>(*this); }
};

// The script object "event" (kind 6): every property read and write goes to
// the current event ("activation_type" is taken as "activationType"); the
// id CURRENT_EVENT_ID answers the event itself as a raw pointer. Its methods
// "prevent_default" and "stop_propagation" set the current event's canceled
// and stopped bits. Without a current event it answers nothing.
class UI_EVENT_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t CURRENT_EVENT_ID = 0xC0455654;

    UI_EVENT_OBJECT() : DYNAMIC_OBJECT(6) {}

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // No results; NO_SUCH_METHOD for any other member.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    UI_EVENT* GetCurrent() const { return current_; }
    // Makes the event current (borrowed, may be null); answers the one it
    // replaces, for the caller to restore.
    UI_EVENT* Exchange(UI_EVENT* event) {
        UI_EVENT* previous = current_;
        current_ = event;
        return previous;
    }

private:
    UI_EVENT* current_ = nullptr;
};
