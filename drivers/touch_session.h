// TOUCH_SESSION: the contact points of the current multi-touch gesture.
// It follows every TOUCH_EVENT: the first listener (priority 1, before
// the UI's) marks the primary point and stores the point; the last one
// (priority 0x7FFFFFFF) ends the session when no point is pressed any
// more, tells the input watchdog and fires TOUCH_SESSION_ENDED. One
// process-wide object, made by a start-up hook; main thread only.
//
// The point record is TOUCH_INPUT: `reserved` carries the contact id,
// `kind` the state (3 and 4 pressed; 5 and 9 free for a new contact),
// `zero` the primary byte (the UI passes on only primary events) and
// `realInput` the deliver byte (cleared once shut-down has begun).
#pragma once

#include <cstdint>
#include <vector>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/typed_event.h"
#include "kvcore/implementation/window_events.h"

class IEVENT_SERVER;

DECLARE_EVENT_TYPE(TOUCH_SESSION_ENDED, uint8_t)

class TOUCH_SESSION {
public:
    explicit TOUCH_SESSION(IEVENT_SERVER* events);
    ~TOUCH_SESSION();
    TOUCH_SESSION(const TOUCH_SESSION&) = delete;
    TOUCH_SESSION& operator=(const TOUCH_SESSION&) = delete;

    // Stores the event's point over the entry with its id, else over the
    // first entry a released contact left, else at the end; sets the
    // event's primary byte when it lands first (or the list was empty).
    void UpdatePoint(TOUCH_INPUT* event);
    // The index of the stored point with the event's id; -1 when none.
    int32_t FindPoint(const TOUCH_INPUT& event) const;
    // Whether at least n points are pressed and the first n stored are.
    bool ArePointsDown(int32_t n) const;
    void Clear();

    const std::vector<TOUCH_INPUT>& Points() const { return points_; }
    int32_t PressedCount() const { return pressed_; }

private:
    void OnTouchFirst(const TOUCH_INPUT* event);
    void OnTouchLast(const TOUCH_INPUT* event);

    IEVENT_SERVER* events_;
    std::vector<TOUCH_INPUT> points_;
    int32_t pressed_ = 0;
    CONNECTION_LIST connections_;
};

// The process-wide session; null before the start-up hook and after the
// shut-down.
TOUCH_SESSION* GetTouchSession();
// The start-up hook (registry 4, order 100): makes the session once. The
// shut-down function (registry 0, run at the end of each pass) destroys it,
// so the next pass makes a new one on its own event server.
void CreateTouchSession(void* argument);
void DestroyTouchSession();
