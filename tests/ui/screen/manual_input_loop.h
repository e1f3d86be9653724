// A loop of timers and posted calls that the test drives, for the input
// dispatcher and the gesture recognisers of a test screen.
#pragma once

#include "kvcore/interface/callback_holder.h"
#include "ui/screen/input/input_loop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace screen_test {

// A loop the test drives: its clock advances only when told, its timers
// fire when their time has come on Advance, and posted calls wait for
// RunPosted.
class MANUAL_INPUT_LOOP : public INPUT_LOOP, public CALLBACK_OWNER {
public:
    explicit MANUAL_INPUT_LOOP(uint32_t now) : now_(now) {}
    ~MANUAL_INPUT_LOOP();

    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) override;
    uint32_t Now() override { return now_; }
    void Post(std::function<void()> call) override { posted_.push_back(std::move(call)); }
    void DropPendingInput() override { ++drops; }
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;

    // Moves the clock on, firing each timer whose period has passed (in
    // the order they are due).
    void Advance(uint32_t ms);
    // Runs what was posted until nothing is left; answers how many ran.
    int32_t RunPosted();
    int32_t GetTimerCount() const;
    int32_t GetPostedCount() const { return int32_t(posted_.size()); }

    int32_t drops = 0;

private:
    struct TIMER {
        std::unique_ptr<TIMER_CALLBACK> callback;
        uint32_t period;
        uint32_t due;
        bool live;
    };
    uint32_t now_;
    std::vector<std::unique_ptr<TIMER>> timers_;
    std::vector<std::function<void()>> posted_;
};

}  // namespace screen_test
