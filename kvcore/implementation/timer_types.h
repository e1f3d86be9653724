// What a caller gives a thread timer (TIMER_SPEC) and what the timer's
// callback receives (TIMER_PAYLOAD).
//
//     TIMER_SPEC spec{1000, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
//     CALLBACK_HOLDER holder = thread->AddTimer(NewCallback(this, &ENGINE::OnProgressTimer), &spec, 0, nullptr);
//     ...
//     holder.Reset(2);  // removed; the callback does not start again
#pragma once

#include <cstdint>

#include "kvcore/interface/callback_object.h"

// An object a timer carries to its callback; a timer that owns it deletes
// it with the timer.
class TIMER_DATA {
public:
    TIMER_DATA() = default;
    virtual ~TIMER_DATA() = default;
    TIMER_DATA(const TIMER_DATA&) = delete;
    TIMER_DATA& operator=(const TIMER_DATA&) = delete;
};

struct TIMER_SPEC {
    enum : uint32_t {
        FIRE_MINIMIZED = 0x01,    // fires while the application is minimized
        FIRE_UNFOCUSED = 0x02,    // fires while the application has not the focus
        KEEP_AFTER_CLOSE = 0x04,  // keeps firing after CloseSignal
        FIXED_RATE = 0x08,        // stays on the grid of its start, told how many periods passed
        OWNS_DATA = 0x10,         // deletes the data with the timer
        FRAME_ALIGNED = 0x20,     // waits in the frame-aligned list
    };

    uint32_t period;  // ms
    uint32_t flags;
    TIMER_DATA* data;  // may be null
};

struct TIMER_PAYLOAD {
    uint32_t tick;     // the loop round's tick count (low 32 bits of the clock)
    uint32_t periods;  // periods elapsed: 1 unless fixed rate
    TIMER_DATA* data;
};

typedef CALLBACK_OBJECT<void(const TIMER_PAYLOAD*)> TIMER_CALLBACK;
