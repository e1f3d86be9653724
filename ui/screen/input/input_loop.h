// INPUT_LOOP: what the input dispatcher and the gesture recognisers need of
// the main loop: the clock, timers, calls posted to run later from the
// loop, and the dropping of queued user input. The program runs them on
// the main thread; tests install a loop they drive themselves.
#pragma once

#include "ui/elements/animation/animation_player.h"

#include <functional>

class INPUT_LOOP : public ANIMATION_TIMER_HOST {
public:
    // Runs the call from the loop later, never inside the caller.
    virtual void Post(std::function<void()> call) = 0;
    // Keyboard and pointer input queued before now is dropped.
    virtual void DropPendingInput() = 0;
};

// The main thread's loop (timers, posted calls, the kernel clock).
INPUT_LOOP& MainThreadInputLoop();
