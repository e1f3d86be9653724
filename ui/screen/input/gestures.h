// The gesture recognisers of the input dispatcher, as far as they are built:
// GESTURE_RECOGNIZER, the base that queues the events a recogniser makes
// and delivers them on the screen's tick; DOUBLETAP_GESTURE, which tells a
// one-finger from a two-finger double tap by the last two releases of the
// first two fingers; GESTURE_MANAGER, which owns the recognisers. Times
// are 32-bit millisecond ticks compared wrap-safely. Main thread only.
#pragma once

#include "ui/elements/weak_object_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class DYNAMIC_OBJECT;
class KVUI_INPUT;
struct UI_EVENT;

class GESTURE_RECOGNIZER {
public:
    // target: the object the recogniser's events go to (weak).
    GESTURE_RECOGNIZER(KVUI_INPUT& input, DYNAMIC_OBJECT* target);
    virtual ~GESTURE_RECOGNIZER();
    GESTURE_RECOGNIZER(const GESTURE_RECOGNIZER&) = delete;
    GESTURE_RECOGNIZER& operator=(const GESTURE_RECOGNIZER&) = delete;

    // Queues the event for the next delivery.
    void QueueEvent(std::unique_ptr<UI_EVENT> event);
    // Dispatches each queued event to the target in queue order, then
    // frees them all.
    void DeliverQueuedEvents();
    // The screen's tick: delivers when events wait.
    void OnTick();
    int32_t GetQueuedCount() const { return int32_t(queue_.size()); }
    DYNAMIC_OBJECT* GetTarget() const { return target_.Get(); }

protected:
    KVUI_INPUT& input_;

private:
    WEAK_OBJECT_REF target_;
    std::vector<std::unique_ptr<UI_EVENT>> queue_;
    bool deliver_ = false;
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
    // (30) of the section "gestures.doubletap", then resets.
    DOUBLETAP_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* screen);

    // Times no pair of which can make a double tap: 0 and 2000 for the
    // first finger, 1000 and 3000 for the second.
    void Reset();
    // A release of finger 0 or 1 (others are ignored): the last release
    // becomes the one before, then the double-tap test runs.
    void RecordRelease(int32_t finger, uint32_t time, int32_t x, int32_t y);
    // The double-tap test over the records: two fingers when both released
    // twice within finger_jitter of each other, the taps within
    // doubletap_speed and tap_treshold; else one finger when the first did
    // so while the second finger's releases lay more than finger_jitter
    // away.
    void Evaluate();
    // Logs the tap and sends GESTURE_DOUBLETAP with num_fingers to the
    // screen object.
    void Fire(int32_t fingers);

    const TAP_RECORD& GetRecord(int32_t finger) const { return records_[finger != 0 ? 1 : 0]; }

private:
    TAP_RECORD records_[2];
    int32_t fingerJitter_;
    int32_t doubletapSpeed_;
    int32_t tapThreshold_;
};

class GESTURE_MANAGER {
public:
    explicit GESTURE_MANAGER(KVUI_INPUT& input) : input_(input) {}
    // Destroys the recognisers.
    ~GESTURE_MANAGER();
    GESTURE_MANAGER(const GESTURE_MANAGER&) = delete;
    GESTURE_MANAGER& operator=(const GESTURE_MANAGER&) = delete;

    // Takes the recogniser over; answers it (borrowed).
    GESTURE_RECOGNIZER* Add(std::unique_ptr<GESTURE_RECOGNIZER> recognizer);
    // Each recogniser's tick.
    void OnTick();
    KVUI_INPUT& GetInput() const { return input_; }

private:
    KVUI_INPUT& input_;
    std::vector<std::unique_ptr<GESTURE_RECOGNIZER>> recognizers_;
};
