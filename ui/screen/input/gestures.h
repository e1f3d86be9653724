// The gesture recognisers of the input dispatcher.
//
// GESTURE_RECOGNIZER is the base (the plain node kind 6 with its property
// "enabled"): it belongs to a UI object (its target), has a state (0
// possible, 1 began, 2 changed, 3 ended, 4 recognised, 5 failed) and gets
// touch records only while enabled and in a state up to 3; the gesture
// events it queues are delivered to its target at the next frame, a run of
// phase-2 events of one frame collapsing to the last one.
// PINCH_GESTURE, ROTATE_GESTURE, SWIPE_2FINGER_GESTURE, LONGCLICK_GESTURE
// and DOUBLETAP_GESTURE are the five the screen gets at start.
// GESTURE_MANAGER ("Gestures") hears every touch point and hands its
// records to the recognisers of the touched object and its parents.
// Times are 32-bit millisecond ticks compared wrap-safely. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/held_object.h"
#include "drivers/touch_session.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/window_events.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

template <class KIND>
class PROPERTY_TABLE;

class KVUI_INPUT;
class KVUI_SCREEN;

class GESTURE_RECOGNIZER : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;
    enum STATE : int32_t {
        STATE_POSSIBLE = 0,
        STATE_BEGAN = 1,
        STATE_CHANGED = 2,
        STATE_ENDED = 3,
        STATE_RECOGNIZED = 4,
        STATE_FAILED = 5,
    };
    // The flag word of the gesture events recognisers make.
    static constexpr uint32_t EVENT_FLAGS = 0x40000004;

    // target: the object the recogniser's events go to (weak). name: the
    // recogniser's upper-case name (may be null for a plain one). Enabled.
    GESTURE_RECOGNIZER(KVUI_INPUT& input, DYNAMIC_OBJECT* target, const char* name = nullptr);
    ~GESTURE_RECOGNIZER() override;

    // "enabled": the enabled byte; writing another truth value enables or
    // disables as the manager's methods do.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<GESTURE_RECOGNIZER>& Properties();

    // One touch record (any finger).
    virtual void HandleRecord(const TOUCH_INPUT& record) { (void)record; }
    // Back to the possible state, the gesture's progress forgotten.
    virtual void Reset() { state_ = STATE_POSSIBLE; }
    virtual void Disable() {}
    virtual void Enable() {}
    // Reset, Enable, enabled byte set.
    void EnableRecognizer();
    // Queue emptied, Disable, enabled byte cleared.
    void DisableRecognizer();

    // A fresh gesture event of the type and phase at the end of the queue,
    // replacing the last one when both it and this one may be coalesced;
    // the caller stores the gesture's values in it (SetValue).
    GESTURE_EVENT& Queue(bool coalesce, uint32_t type, int32_t phase);
    static void SetValue(GESTURE_EVENT& event, const char* name, const VARIANT& value);
    static void SetIntValue(GESTURE_EVENT& event, const char* name, int32_t value);
    static void SetDoubleValue(GESTURE_EVENT& event, const char* name, double value);
    // Queues an event made elsewhere.
    void QueueEvent(std::unique_ptr<UI_EVENT> event);
    // Dispatches each queued event to the target in queue order, then
    // frees them all.
    void DeliverQueuedEvents();
    // The frame's flush: delivers when events wait.
    void OnTick();
    int32_t GetQueuedCount() const { return int32_t(queue_.size()); }
    const UI_EVENT* GetQueued(int32_t index) const { return queue_[size_t(index)].get(); }
    DYNAMIC_OBJECT* GetTarget() const { return target_.Get(); }
    int32_t GetState() const { return state_; }
    bool IsEnabled() const { return enabled_; }
    // Enabled and in a state up to 3.
    bool TakesRecords() const { return enabled_ && state_ <= STATE_ENDED; }

protected:
    // Takes the touch point away from the input dispatcher.
    void TakePoint(uint32_t pointId);

    KVUI_INPUT& input_;
    int32_t state_ = STATE_POSSIBLE;

private:
    WEAK_OBJECT_REF target_;
    std::vector<std::unique_ptr<UI_EVENT>> queue_;
    bool coalesce_ = false;
    bool enabled_ = true;
    bool deliver_ = false;
};

// A recogniser of the first two fingers: its own record of the points.
class TWO_FINGER_GESTURE : public GESTURE_RECOGNIZER {
public:
    TWO_FINGER_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target, const char* name);
    void Reset() override;

protected:
    // Stores the record's point: its index 0 or 1, or -1 for a third or
    // further finger.
    int32_t Track(const TOUCH_INPUT& record);
    bool TwoDown() const { return points_.ArePointsDown(2); }
    const TOUCH_INPUT& Point(int32_t index) const { return points_.Points()[size_t(index)]; }
    // Both points taken from the dispatcher.
    void TakeBothPoints();
    void QueueCenter(GESTURE_EVENT& event) const;

    TOUCH_SESSION points_{nullptr};
};

class PINCH_GESTURE : public TWO_FINGER_GESTURE {
public:
    PINCH_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target);
    void HandleRecord(const TOUCH_INPUT& record) override;
    void Reset() override;

private:
    int64_t DistanceSquared() const;
    int64_t start_ = -1;
    int64_t last_ = -1;
};

class ROTATE_GESTURE : public TWO_FINGER_GESTURE {
public:
    static constexpr double UNSET = -1000.0;
    ROTATE_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target);
    void HandleRecord(const TOUCH_INPUT& record) override;
    void Reset() override;

private:
    // The angle of the two points, false when they lie too close.
    bool Angle(double* angle) const;
    double start_ = UNSET;
    double last_ = UNSET;
};

class SWIPE_2FINGER_GESTURE : public TWO_FINGER_GESTURE {
public:
    SWIPE_2FINGER_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target);
    void HandleRecord(const TOUCH_INPUT& record) override;
    void Reset() override;
    // The thresholds from the display's larger side: dead zone 3 % and
    // tolerance "tolerance_percent" of it (read again at a press when the
    // display's size changed).
    int32_t GetDeadZone() const { return deadZone_; }
    int32_t GetTolerance() const { return tolerance_; }

private:
    struct FINGER {
        int32_t displacement = 0;
        int32_t axis = 0;   // 0 none, 1 horizontal, 2 vertical
        int32_t startX = 0;
        int32_t startY = 0;
        uint32_t startTime = 0;
    };
    void Restart(int32_t finger, const TOUCH_INPUT& record);
    // The thresholds of the display as it is now.
    void ReadThresholds();
    // False when the finger left its axis.
    bool TrackAxis(FINGER& finger, const TOUCH_INPUT& record) const;
    void Fail();

    FINGER fingers_[2];
    int32_t mismatches_ = 0;
    int32_t deadZone_ = 0;
    int32_t tolerance_ = 0;
    int32_t side_ = -1;
};

class LONGCLICK_GESTURE : public GESTURE_RECOGNIZER {
public:
    LONGCLICK_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target);
    ~LONGCLICK_GESTURE() override;
    void HandleRecord(const TOUCH_INPUT& record) override;
    void Reset() override;
    void OnTimer(const TIMER_PAYLOAD* payload);

private:
    void Fail();
    void StopTimer();

    CALLBACK_HOLDER timer_;
    bool started_ = false;
    int16_t startX_ = 0;
    int16_t startY_ = 0;
    int32_t distanceLimit_;
    int32_t timeLimit_;
};

class DOUBLETAP_GESTURE : public GESTURE_RECOGNIZER {
public:
    // One finger's last two releases.
    struct TAP_RECORD {
        uint32_t time = 0;
        int16_t x = 0;
        int16_t y = 0;
        uint32_t previousTime = 0;
        int16_t previousX = 0;
        int16_t previousY = 0;
    };

    // Reads finger_jitter (300), doubletap_speed (1000) and tap_treshold
    // (30) of the section "gestures.doubletap", then restores the history.
    DOUBLETAP_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* screen);

    // A release of one of the first two fingers is recorded.
    void HandleRecord(const TOUCH_INPUT& record) override;
    // The touch record empties; after a recognised double tap the history
    // is restored and the state is 0 again.
    void Reset() override;
    // Times no pair of which can make a double tap: 0 and 2000 for the
    // first finger, 1000 and 3000 for the second.
    void RestoreHistory();
    // A release of finger 0 or 1 (others are ignored): the last release
    // becomes the one before, then the double-tap test runs.
    void RecordRelease(int32_t finger, uint32_t time, int32_t x, int32_t y);
    // The double-tap test over the records: two fingers when both released
    // twice within finger_jitter of each other, the taps within
    // doubletap_speed and tap_treshold; else one finger when the first did
    // so while the second finger's releases lay more than finger_jitter
    // away.
    void Evaluate();
    // Logs the tap, sends GESTURE_DOUBLETAP (phase 4) with num_fingers to
    // the screen object and enters the recognised state.
    void Fire(int32_t fingers);

    const TAP_RECORD& GetRecord(int32_t finger) const { return records_[finger != 0 ? 1 : 0]; }

private:
    TOUCH_SESSION points_{nullptr};
    TAP_RECORD records_[2];
    int32_t fingerJitter_;
    int32_t doubletapSpeed_;
    int32_t tapThreshold_;
};

class GESTURE_MANAGER : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Named "Gestures"; no recognisers, nothing heard until Start.
    explicit GESTURE_MANAGER(KVUI_INPUT& input);
    // Stops, then destroys the recognisers.
    ~GESTURE_MANAGER() override;

    // Hears TOUCH_EVENT (priority 101, after the input dispatcher's 100)
    // and TOUCH_SESSION_ENDED (100); gives the screen PINCH, ROTATE,
    // SWIPE_2FINGER, LONGCLICK and DOUBLETAP, all disabled.
    void Start(KVUI_SCREEN& screen);
    // Hears nothing more and lets the recognisers go (the screen's end).
    void Stop();

    // "enable"(name) and "disable"(name) of a recogniser of the screen by
    // its upper-case name, compared as written; both answer 0 (nothing for
    // another argument list). Other methods: NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    // Takes the recogniser's reference over; answers it (borrowed). A
    // script may hold it longer than the manager.
    GESTURE_RECOGNIZER* Add(HELD_OBJECT<GESTURE_RECOGNIZER> recognizer);
    // A new recogniser of the lower-case name for the object: "pinch",
    // "rotate", "swipe_2finger", "longclick" or "doubletap"; null for
    // another name.
    HELD_OBJECT<GESTURE_RECOGNIZER> CreateRecognizer(const char* name, DYNAMIC_OBJECT* object);
    // The screen's recogniser of the upper-case name, or null.
    GESTURE_RECOGNIZER* Find(const char* name) const;

    // A touch record of any finger: a press finds the touched object (the
    // screen when nothing is there), later records of that finger go to
    // the same object; its recognisers and those of its parents that take
    // records get it.
    void OnTouchEvent(const TOUCH_INPUT* record);
    // Every recogniser is reset.
    void OnTouchSessionEnded(const uint8_t* payload);
    // Each enabled recogniser delivers what it queued (the screen's frame).
    void Flush();
    void OnTick() { Flush(); }
    KVUI_INPUT& GetInput() const { return input_; }

private:
    struct POINT_TARGET {
        uint32_t pointId;
        std::unique_ptr<WEAK_OBJECT_REF> target;
    };
    POINT_TARGET* FindPoint(uint32_t pointId);

    KVUI_INPUT& input_;
    KVUI_SCREEN* screen_ = nullptr;
    CONNECTION_LIST connections_;
    std::vector<HELD_OBJECT<GESTURE_RECOGNIZER>> recognizers_;
    bool pressed_ = false;
    std::vector<POINT_TARGET> points_;
};
