// WHEEL: a value the user turns by dragging along one axis. A quick
// release flings it on, slowing down; a slow one settles it on the grid of
// FIXEDVALUE. A circular wheel wraps from MAX to MIN (both name the same
// rest point), another one stops at its ends. Its image is a vertical strip
// of frames that turns with the motion, the last frame being the disabled
// look. Every SOUNDVALUE positions "effects.ui.wheel" clicks. The motion
// runs on an ANIMATION_PLAYER, the wheel's own or one that another object
// (ROLLINGENGINE) shares; the value goes to VALUEMODEL, whose range the
// wheel follows, and ONCHANGE runs on each change. Main thread only.
#pragma once

#include "basic/some_model.h"
#include "databind/viewer_for.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/common.h"

#include <cstdint>
#include <deque>
#include <memory>

class ANIMATION_PLAYER;
class ANIMATION_TIMER_HOST;
class ISCHEDULE_CONTROLLER;
class KVUI_INPUT;
template <class KIND>
class PROPERTY_TABLE;
struct POINTER_EVENT;

// What a wheel needs of the running program: the clock and timers of its
// player and delayed click, the display's resolution and the screen's input
// dispatcher. Tests put their own in place.
class WHEEL_HOST {
public:
    virtual ~WHEEL_HOST() = default;
    virtual ANIMATION_TIMER_HOST& GetTimers() = 0;
    // Pixels per inch of the display (the wheel takes one below 1 as 120).
    virtual int32_t GetDpi() = 0;
    // The running screen's input dispatcher and the screen object its
    // screen-level listeners hang on; null without a screen.
    virtual KVUI_INPUT* GetInput() = 0;
    virtual DYNAMIC_OBJECT* GetScreenObject() = 0;
};
// The main thread's timers, the GUI service's resolution (120 without it)
// and the current screen.
WHEEL_HOST& ProgramWheelHost();

// The pending delayed click: the press point handed to its timer.
struct WHEEL_DELAYED_CLICK : TIMER_DATA {
    WHEEL_DELAYED_CLICK(int32_t pressX, int32_t pressY) : x(pressX), y(pressY) {}
    int32_t x;
    int32_t y;
};

class WHEEL : public COMMON {
public:
    // Wheel flags.
    static constexpr uint32_t OPPOSITE = 0x1;
    static constexpr uint32_t CIRCULAR = 0x2;
    static constexpr uint32_t HORIZONTAL = 0x4;
    static constexpr uint32_t OPAQUE = 0x8;
    static constexpr uint32_t DRAGGING = 0x10;
    static constexpr uint32_t BUSY = 0x20;
    static constexpr uint32_t IDLE_AT_PRESS = 0x40;
    static constexpr uint32_t ARMED = 0x80;
    static constexpr uint32_t OWN_PLAYER = 0x100;

    static constexpr int32_t NO_MINIMUM = -2147483647 - 1;
    static constexpr int32_t NO_MAXIMUM = 2147483647;
    static constexpr int32_t MAX_SAMPLES = 5;
    static constexpr int32_t DEFAULT_POWERLESSNESS = 10;
    // Milliseconds per position of the tween to a grid position.
    static constexpr double SETTLE_RATE = 15.0;
    // The pointer property other objects ask for a player with.
    static constexpr uint32_t PLAYER_PROPERTY = 0xC0524F4C;

    // One pointer sample of a drag.
    struct SAMPLE {
        int16_t position;   // along the wheel's axis
        uint32_t tick;
    };

    // An own player, not taking part in focus navigation.
    explicit WHEEL(KVUI_LAYER* ownerLayer, WHEEL_HOST& host = ProgramWheelHost());
    // Drops a pending click and the pointer listeners, leaves the player
    // (destroying an own one, stopping a shared one).
    ~WHEEL() override;

    const char* GetClassName() override { return "WHEEL"; }

    // --- Script interface (wheel_properties.cpp) ---
    // "value" and "VALUE": the position; the player property: the player.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before COMMON.
    static const PROPERTY_TABLE<WHEEL>& Properties();
    // "scroll_by"(n [, rate [, kind]]); others as COMMON.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    // --- The value (wheel.cpp) ---
    // Wraps (circular) or clamps v into [min, max] and stores it; a change
    // marks the layout dirty, writes the model and runs ONCHANGE. A bound
    // model's range is taken first. True when the position changed.
    virtual bool SetValue(int32_t v);
    virtual int32_t GetValue() { return position_; }
    // The position into the value model, when one is bound.
    virtual void PushValueToModel();
    // SetValue when apply is set; then the notch sound unless silent,
    // quiet or the notch is 0. Answers SetValue's.
    bool MoveTo(int32_t p, bool apply, bool quiet);
    // Tweens to the nearest rest point of the grid (or stops the player
    // when it rests on one, with stop).
    void Settle(bool stop);
    // The player's report (the player's listener).
    static void OnAnimation(WHEEL* wheel, int32_t state, int32_t delta, uint8_t parameter);
    // The model's range (when it has one) and value.
    void OnModelChanged();
    // The bound value model, or null.
    INT_MODEL* GetValueModel() const;
    void SetMinimum(int32_t minimum);
    void SetMaximum(int32_t maximum);
    // POWERLESSNESS: p x 1200 / dpi, kept unrounded so that a small value
    // never becomes 0; -1 stays -1 (no slowing down).
    void SetPowerlessness(int32_t p);
    // The host's resolution, 120 when it reports less than 1.
    int32_t DisplayResolution() const;
    // ROLLINGENGINE's player; null gives a new own one (also in place of
    // an own one). The current player again changes nothing.
    void UsePlayer(ANIMATION_PLAYER* shared);
    // ROLLINGENGINE: the player of an object (given, or named in the owner
    // layer's namespace); an own one when it offers none.
    void SetRollingEngine(const VARIANT& value);
    // VALUEMODEL: a path of an int model (narrow or wide) or a model; the
    // old binding goes, anything else binds nothing.
    void SetValueModel(const VARIANT& value);
    // "scroll_by": the distance n, clamped to the range, rolled at rate ms
    // per position; kind 3 eases out along a sine, kind 2 decelerates,
    // kind 0 jumps there at once, others roll at a constant pace.
    void ScrollBy(int32_t n, double rate, bool hasKind, int32_t kind);

    // --- Pointer (wheel_pointer.cpp) ---
    // A press at the target: ONCLICK, the screen-level listeners, the
    // first sample and the delayed click; any other event as COMMON.
    void HandleEvent(UI_EVENT& event) override;
    // A press is refused while busy, and refused (arming the wheel) when
    // the wheel is not opaque, its player idle and its click delay 0.
    bool WantsEvent(const UI_EVENT& event) override;
    void OnPress(POINTER_EVENT& event);
    void OnDrag(POINTER_EVENT& event);
    void OnRelease(POINTER_EVENT& event);
    // The delayed-click timer fired.
    void OnClickTimer(const TIMER_PAYLOAD* payload);
    bool HasPendingClick() const { return !pendingClick_.IsEmpty(); }

    // --- Drawing (wheel.cpp) ---
    // The image turns with the last delta, at most half a turn per update;
    // disabled: the last frame. The phase goes to the dependents.
    void UpdatePhase() override;
    // Places the image: its size is the layout size, aligned in the element.
    bool Rebuild() override;
    void DropRendered() override;
    // Visible: the phase, then the image's frame, place, scale and alpha;
    // else hidden.
    void SyncGraphicNode() override;
    // Stops the player, forgets the drag, then unsubscribes the bindings.
    void UnsubscribeBindings() override;

    // --- Record ---
    ANIMATION_PLAYER* GetPlayer() const { return player_; }
    bool OwnsPlayer() const { return (flags_ & OWN_PLAYER) != 0; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    int32_t GetMinimum() const { return min_; }
    int32_t GetMaximum() const { return max_; }
    int32_t GetLastDelta() const { return lastDelta_; }
    const std::deque<SAMPLE>& GetSamples() const { return samples_; }
    double GetDeceleration() const { return deceleration_; }
    int32_t GetFixedValue() const { return fixedValue_; }
    void SetFixedValue(int32_t value) { fixedValue_ = value < 1 ? 1 : value; }
    int32_t GetFixingMethod() const { return fixingMethod_; }
    void SetFixingMethod(int32_t method) { fixingMethod_ = method; }
    int32_t GetFlingTimeLimit() const { return flingTimeLimit_; }
    void SetFlingTimeLimit(int32_t ms) { flingTimeLimit_ = ms; }
    int32_t GetMinimumMove() const { return minMove_; }
    void SetMinimumMove(int32_t pixels) { minMove_ = pixels; }
    int32_t GetNotch() const { return notch_; }
    void SetNotch(int32_t positions) { notch_ = positions; }
    int32_t GetClickDelay() const { return clickDelay_; }
    void SetClickDelay(int32_t ms) { clickDelay_ = ms; }
    double GetSlowestFling() const { return slowestFling_; }
    void SetSlowestFling(double msPerPosition) { slowestFling_ = msPerPosition; }
    int32_t GetLastSoundPosition() const { return lastSoundPosition_; }
    void SetLastSoundPosition(int32_t position) { lastSoundPosition_ = position; }
    WHEEL_HOST& GetHost() const { return host_; }

private:
    // The fling observer is left out: nothing is told of flings.
    void AddPointerListeners();
    void RemovePointerListeners();
    void DropPendingClick();
    void AppendSample(int32_t position, uint32_t tick);
    // The axis coordinate of a pointer event.
    int32_t AxisOf(const POINTER_EVENT& event) const;
    // An own new player, listened to.
    void MakeOwnPlayer();
    // Leaves the current player: its listeners go; an own one is deleted.
    void LeavePlayer(bool stopShared);
    bool PlayerIdle() const;
    void SetModelRange(int32_t minimum, int32_t maximum);
    int32_t ImageFrameCount() const;

    WHEEL_HOST& host_;
    SERVICE_REF<ISCHEDULE_CONTROLLER> scheduler_;
    std::unique_ptr<ANIMATION_PLAYER> ownPlayer_;
    ANIMATION_PLAYER* player_ = nullptr;   // the own player or a shared one
    std::deque<SAMPLE> samples_;
    CALLBACK_HOLDER pendingClick_;
    int32_t min_ = NO_MINIMUM;
    int32_t max_ = NO_MAXIMUM;
    int32_t position_ = 0;
    int32_t lastDelta_ = 0;
    double deceleration_ = 0.0;   // -1: none
    int32_t fixedValue_ = 1;
    int32_t fixingMethod_ = 0;   // 0 "move", 1 "direction"
    int32_t flingTimeLimit_ = 300;
    int32_t minMove_ = 8;
    int32_t lastSoundPosition_ = 0;
    int32_t notch_ = 20;
    int32_t clickDelay_ = 0;   // -1: the click comes with the release
    double slowestFling_ = 1.0;
    uint32_t flags_ = OWN_PLAYER;
    bool listening_ = false;   // the screen-level listeners are in
};

// The binding of VALUEMODEL: the wheel follows the int model's range and
// value.
class WHEEL_VALUE_VIEWER : public VIEWER_FOR<INT_MODEL> {
public:
    // Detached; the property bindings attach it with the wheel's.
    WHEEL_VALUE_VIEWER(WHEEL& wheel, INT_MODEL* model) : wheel_(wheel) { SetModel(model); }
    void Update() override { wheel_.OnModelChanged(); }

private:
    WHEEL& wheel_;
};

// The atom VALUEMODEL's binding is kept under.
uint32_t WheelValueModelAtom();

// The creator of the element factory.
DYNAMIC_OBJECT* CreateWheelElement(KVUI_LAYER& layer, uint32_t type);
// Enters the wheel's attribute names, so that a UI file read before the
// first WHEEL is made keeps them.
void EnterWheelAtoms();
