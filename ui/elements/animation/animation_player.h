// ANIMATION_PLAYER: drives one scalar motion in milliseconds of real time
// (scrolling, paging, flinging, autopaging). The current step computes a
// position from the elapsed time; a timer on the thread samples it while a
// step runs, and every change goes to the listeners as a delta. Listeners
// may start, replace or stop the step, and remove themselves, from inside
// their call. Main thread only.
#pragma once

#include "databind/simple_bool_model.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "ui/elements/animation/animation_steps.h"

#include <cstdint>
#include <list>
#include <memory>

class ISCHEDULE_CONTROLLER;

// One listener of a player, owned by it.
class ANIMATION_LISTENER {
public:
    virtual ~ANIMATION_LISTENER() = default;
    // state: see ANIMATION_PLAYER's STATE_ values.
    virtual void Run(int32_t state, int32_t delta, uint8_t parameter) = 0;
    // True when the listener belongs to that owner.
    virtual bool Matches(const void* key) const = 0;
};

// The listener an element or layer adds: calls function(owner, ...).
template <typename OWNER>
class OWNER_LISTENER : public ANIMATION_LISTENER {
public:
    typedef void (*FUNCTION)(OWNER* owner, int32_t state, int32_t delta, uint8_t parameter);
    OWNER_LISTENER(OWNER* owner, FUNCTION function) : owner_(owner), function_(function) {}
    void Run(int32_t state, int32_t delta, uint8_t parameter) override { function_(owner_, state, delta, parameter); }
    bool Matches(const void* key) const override { return key == owner_; }

private:
    OWNER* owner_;
    FUNCTION function_;
};

class ANIMATION_PLAYER;

// The callback a player registers as its timer: {function, owner}. A
// call passes the owner, the timer's payload and the callback itself to
// the function; the timer that holds it deletes it.
class ANIMATION_TIMER_CALLBACK final : public TIMER_CALLBACK {
public:
    typedef void (*FUNCTION)(ANIMATION_PLAYER* owner, const TIMER_PAYLOAD* payload, ANIMATION_TIMER_CALLBACK* self);

    ANIMATION_TIMER_CALLBACK(FUNCTION function, ANIMATION_PLAYER* owner) : function_(function), owner_(owner) {}

    void Invoke(const TIMER_PAYLOAD* payload) override { function_(owner_, payload, this); }
    // True when the player is its owner.
    bool IsBoundTo(const void* object) const override { return object == owner_; }
    void GetTarget(CALLBACK_TARGET* target) const override {
        callback_detail::StoreFunction(target, function_);
        target->object = owner_;
    }

private:
    FUNCTION function_;
    ANIMATION_PLAYER* owner_;
};

// Where the player's timer lives: the main thread in the program, a timer
// the test fires in tests.
class ANIMATION_TIMER_HOST {
public:
    virtual ~ANIMATION_TIMER_HOST() = default;
    // Adds a timer (callback owned) and answers its holder.
    virtual CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) = 0;
    // The current tick count (low 32 bits of the clock).
    virtual uint32_t Now() = 0;
};

// The main thread's timers and the kernel clock.
ANIMATION_TIMER_HOST& MainThreadTimerHost();

class ANIMATION_PLAYER {
public:
    // Listener states.
    static constexpr int32_t STATE_MOVED = 0;
    static constexpr int32_t STATE_MOVED_ENDLESS = 1;
    static constexpr int32_t STATE_STOPPED = 2;
    static constexpr int32_t STATE_FINISHED = 3;
    static constexpr int32_t STATE_DESTROYED = 4;
    // Idle work held back for this many frames after each timer tick.
    static constexpr int32_t HOLD_BACK_FRAMES = 100;

    // controller may be null; both are borrowed and outlive the player.
    explicit ANIMATION_PLAYER(ISCHEDULE_CONTROLLER* controller,
                              ANIMATION_TIMER_HOST& timers = MainThreadTimerHost());
    // Reports STATE_DESTROYED, deletes the listeners, then stops.
    ~ANIMATION_PLAYER();
    ANIMATION_PLAYER(const ANIMATION_PLAYER&) = delete;
    ANIMATION_PLAYER& operator=(const ANIMATION_PLAYER&) = delete;

    // Makes the step (owned) current, starting `delay` ms from now; the
    // timer is added when none runs.
    void StartStep(std::unique_ptr<ANIMATION_STEP> step, int8_t direction, uint32_t delay);
    // A linear step over the distance; in the running direction the
    // distance still to go of a limited step is added. Nothing for 0.
    void StartTween(int32_t distance, double msPerUnit, int8_t direction, uint8_t parameter);
    void StartEndless(double msPerUnit, int8_t direction, uint8_t parameter);
    void StartDecelerating(int32_t distance, double msPerUnit, int8_t direction, uint8_t parameter, uint32_t delay);
    void StartSine(int32_t distance, double msPerUnit, int8_t direction, uint8_t parameter, uint32_t delay);
    // A release at 1/x units per ms slowing to rest with the constant n;
    // nothing for x <= 0.
    void StartFling(double msPerUnit, int8_t direction, double deceleration, uint8_t parameter);
    // From 1 / startRate units per ms up to 1 unit per ms, endless; a start
    // rate of 0 or less counts as 1 ms per unit.
    void StartAccelerating(double startRate, int8_t direction, int32_t accelerationSetting, uint8_t parameter);
    void Stop(bool finished, bool force);
    // The timer's tick.
    void OnTimer(const TIMER_PAYLOAD* payload);

    void AddListener(std::unique_ptr<ANIMATION_LISTENER> listener);
    // Deletes every listener that belongs to the key; the others keep their
    // order.
    void RemoveListeners(const void* key);
    void NotifyListeners(int32_t state, int32_t delta, uint8_t parameter);

    ANIMATION_STEP* GetStep() const { return step_.get(); }
    bool HasTimer() const { return !timer_.IsEmpty(); }
    int8_t GetDirection() const { return direction_; }
    // The direction the next settling of a dragged owner goes by.
    void SetDirection(int8_t direction) { direction_ = direction; }
    SIMPLE_BOOL_MODEL& GetActiveModel() { return active_; }
    SIMPLE_BOOL_MODEL& GetFastModel() { return fast_; }
    bool IsBusy() const { return busy_ != 0; }

private:
    struct NODE {
        std::unique_ptr<ANIMATION_LISTENER> listener;
        bool removed = false;
    };

    // The function of the player's timer callback.
    static void TimerTick(ANIMATION_PLAYER* player, const TIMER_PAYLOAD* payload, ANIMATION_TIMER_CALLBACK* callback);
    void HoldBack(int32_t frames);
    // Erases the nodes removed while listeners were being called.
    void SweepRemoved();

    ISCHEDULE_CONTROLLER* controller_;
    ANIMATION_TIMER_HOST& timers_;
    std::unique_ptr<ANIMATION_STEP> step_;
    CALLBACK_HOLDER timer_;
    std::list<NODE> listeners_;
    SIMPLE_BOOL_MODEL active_;
    SIMPLE_BOOL_MODEL fast_;
    int8_t direction_ = 0;
    int32_t busy_ = 0;   // nesting depth of NotifyListeners
    bool removedWhileBusy_ = false;
};
