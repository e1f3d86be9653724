/*
 * Runs timers and posted calls on a clock that moves only in Advance. AddTimer owns the callback
 * and returns a holder whose release marks the timer dead, and Advance removes dead timers once it
 * has finished firing.
 */
#include "tests/ui/screen/manual_input_loop.h"

#include "kvcore/implementation/timer_types.h"

#include <algorithm>

namespace screen_test {

MANUAL_INPUT_LOOP::~MANUAL_INPUT_LOOP() = default;

CALLBACK_HOLDER MANUAL_INPUT_LOOP::AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) {
    auto timer = std::make_unique<TIMER>();
    timer->callback.reset(callback);
    timer->period = spec->period;
    timer->due = now_ + spec->period;
    timer->live = true;
    TIMER* cookie = timer.get();
    timers_.push_back(std::move(timer));
    return CALLBACK_HOLDER(this, cookie);
}

void MANUAL_INPUT_LOOP::ReleaseHolder(CALLBACK_HOLDER* holder, int) {
    // Marked only: the timer may be firing now; Advance sweeps it.
    for (auto& timer : timers_) {
        if (timer.get() == holder->cookie) timer->live = false;
    }
}

int32_t MANUAL_INPUT_LOOP::GetTimerCount() const {
    return int32_t(std::count_if(timers_.begin(), timers_.end(), [](const auto& timer) { return timer->live; }));
}

void MANUAL_INPUT_LOOP::Advance(uint32_t ms) {
    const uint32_t end = now_ + ms;
    for (;;) {
        TIMER* next = nullptr;
        for (auto& timer : timers_) {
            // Signed differences keep the order right when the clock wraps: due 0xFFFFFFFA against
            // end 0x10 gives -22, so it is due. On a tie the earlier added timer fires first.
            if (timer->live && int32_t(timer->due - end) <= 0 && (next == nullptr || int32_t(timer->due - next->due) < 0)) {
                next = timer.get();
            }
        }
        if (next == nullptr) break;
        if (int32_t(next->due - now_) > 0) now_ = next->due;
        // Rescheduled before the callback runs. A period of 0 counts as 1, or this loop would
        // never end.
        next->due = now_ + std::max<uint32_t>(next->period, 1);
        TIMER_PAYLOAD payload{now_, 1, nullptr};
        next->callback->Invoke(&payload);
    }
    now_ = end;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& timer) { return !timer->live; }),
                  timers_.end());
}

int32_t MANUAL_INPUT_LOOP::RunPosted() {
    int32_t ran = 0;
    while (!posted_.empty()) {
        // Calls posted by these calls land in the emptied queue and run in the next round.
        std::vector<std::function<void()>> calls = std::move(posted_);
        posted_.clear();
        for (auto& call : calls) {
            call();
            ++ran;
        }
    }
    return ran;
}

}  // namespace screen_test
