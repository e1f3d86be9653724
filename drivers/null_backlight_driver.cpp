/*
 * Simulates a backlight: it keeps a level between two configured limits and shows changes as
 * notifications. SetBacklight turns a percentage into a level and either shows it directly or
 * starts a fade, whose timer calls OnFadeTick until the end time is reached. Each tick works out
 * the level from the elapsed time, so late or missing ticks do not shift the end. A non-empty
 * fadeTimer_ is the sign that a fade is running, and a new request stops the old fade first.
 */
#include "drivers/null_backlight_driver.h"

#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/string_format.h"
#include "config/config_getters.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"

namespace {

class NULL_BACKLIGHT_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new NULL_BACKLIGHT_DRIVER(); }
};

NULL_BACKLIGHT_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IBACKLIGHT_DRIVER::NAME(), "NULL_BACKLIGHT_DRIVER", 3);

class MAIN_THREAD_FADE_CLOCK : public BACKLIGHT_FADE_CLOCK {
public:
    // The cut to 32 bits wraps after about 49.7 days, which the fade arithmetic allows for.
    uint32_t Now() override { return static_cast<uint32_t>(KernelTickCount64()); }
    CALLBACK_HOLDER StartTimer(uint32_t periodMs, TIMER_CALLBACK* callback) override {
        THREAD_SERVER* server = GetThreadServer();
        WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
        if (main == nullptr) {
            // StartTimer takes over the callback, so it must be freed when no timer can use it.
            // The empty holder makes StartFade show the target at once.
            delete callback;
            return CALLBACK_HOLDER();
        }
        TIMER_SPEC spec{periodMs, NULL_BACKLIGHT_DRIVER::TIMER_FLAGS, nullptr};
        return main->AddTimer(callback, &spec, 0, nullptr);
    }
};

// Reset code that removes a timer for good.
constexpr int TIMER_REMOVE = 2;

}  // namespace

NULL_BACKLIGHT_DRIVER::NULL_BACKLIGHT_DRIVER() : NULL_BACKLIGHT_DRIVER(std::make_unique<MAIN_THREAD_FADE_CLOCK>()) {}

NULL_BACKLIGHT_DRIVER::NULL_BACKLIGHT_DRIVER(std::unique_ptr<BACKLIGHT_FADE_CLOCK> clock) : clock_(std::move(clock)) {
    ReadSettings();
}

NULL_BACKLIGHT_DRIVER::~NULL_BACKLIGHT_DRIVER() { StopFade(); }

void NULL_BACKLIGHT_DRIVER::ReadSettings() {
    minimum_ = static_cast<int32_t>(GetConfigUInt("power", "backlight_min", 0));
    maximum_ = static_cast<int32_t>(GetConfigUInt("power", "backlight_max", 100));
    shortestFade_ = GetConfigUInt("power", "backlight_shortest_possible_fade_interval", 50);
    shortestFadeStep_ = GetConfigUInt("power", "backlight_shortest_fade_step_interval", 40);
    // The starting level is 100 brought within the limits; with a maximum of 80 it is 80. It is a
    // level, not a percentage.
    value_ = 100;
    if (value_ < minimum_) value_ = minimum_;
    if (value_ > maximum_) value_ = maximum_;
}

int32_t NULL_BACKLIGHT_DRIVER::ValueOf(int32_t percentage) const {
    const int32_t range = maximum_ - minimum_;
    // Adding 0.5 before the cut rounds to the nearest level. With limits 20 and 80, 33 percent is
    // 19.8, rounded to 20, and so level 40.
    const int32_t r = static_cast<int32_t>(static_cast<double>(range * percentage) * 0.01 + 0.5);
    return r > range ? maximum_ : minimum_ + r;
}

void NULL_BACKLIGHT_DRIVER::Notify() {
    const WSTRING text = FormatWString(u"Backlight: %d, Dim: %d", value_, dim_ ? 1 : 0);
    ShowNotification(text.GetText(), NOTIFICATION_MS);
}

void NULL_BACKLIGHT_DRIVER::Show(int32_t value) {
    if (value > maximum_) value = maximum_;
    if (value < minimum_) value = minimum_;
    value_ = value;
    Notify();
}

void NULL_BACKLIGHT_DRIVER::SetBacklight(int32_t percentage, uint32_t fadeMs) {
    if (percentage < 0) percentage = 0;
    if (percentage > 100) percentage = 100;
    // Stopped before the comparison below, or the old fade would go on changing the level. value_
    // stays where that fade had got to, and a new one starts from there.
    StopFade();
    const int32_t target = ValueOf(percentage);
    // Besides skipping a needless notification, this ensures a distance of at least 1, by which
    // StartFade divides.
    if (target == value_) return;
    // The limit itself does not fade: by default 50 ms is shown at once and 51 ms fades.
    if (fadeMs > shortestFade_) {
        StartFade(target, fadeMs);
    } else {
        Show(target);
    }
}

void NULL_BACKLIGHT_DRIVER::StartFade(int32_t target, uint32_t fadeMs) {
    const uint32_t distance = static_cast<uint32_t>(target > value_ ? target - value_ : value_ - target);
    // One level per tick, unless that would be too fast. From 100 to 50 in 1000 ms gives 20 ms,
    // raised to the default minimum of 40, so a tick moves about two levels.
    uint32_t period = fadeMs / distance;
    if (period < shortestFadeStep_) period = shortestFadeStep_;
    // The fade's fields are set before the timer starts, because OnFadeTick works from them.
    fadeStart_ = clock_->Now();
    fadeEnd_ = fadeStart_ + fadeMs;
    fadeFrom_ = value_;
    fadeTo_ = target;
    fadeTimer_ = clock_->StartTimer(period, NewCallback(this, &NULL_BACKLIGHT_DRIVER::OnFadeTick));
    // Without a timer the fade cannot run: the target is shown at once.
    if (fadeTimer_.IsEmpty()) Show(target);
}

void NULL_BACKLIGHT_DRIVER::StopFade() {
    if (fadeTimer_.IsEmpty()) return;
    fadeTimer_.Reset(TIMER_REMOVE);
    // StopFade and IsFading judge by IsEmpty, so the holder is replaced with an empty one.
    fadeTimer_ = CALLBACK_HOLDER();
}

void NULL_BACKLIGHT_DRIVER::OnFadeTick(const TIMER_PAYLOAD* payload) {
    // The tick must come from the same time base as the clock's Now, since it is compared with
    // times taken there.
    const uint32_t t = payload->tick;
    // Wrap-safe: t is before the end while the signed difference is negative.
    if (static_cast<int32_t>(t - fadeEnd_) < 0) {
        // The elapsed share of the distance: from 20 to 80 in 1200 ms, a tick at 300 ms gives 0.25
        // * 60 = 15 and shows 35.
        const float f = static_cast<float>(t - fadeStart_) / static_cast<float>(fadeEnd_ - fadeStart_) *
                        static_cast<float>(fadeTo_ - fadeFrom_);
        Show(fadeFrom_ + static_cast<int32_t>(static_cast<double>(f) + 0.5));
        return;
    }
    StopFade();
    // The last step shows the stored target itself, so rounding on the way leaves no remainder.
    Show(fadeTo_);
}

void NULL_BACKLIGHT_DRIVER::SetDim(bool dim) {
    if (dim != dim_) Notify();  // the value with the flag as it was
    dim_ = dim;
}

int32_t NULL_BACKLIGHT_DRIVER::GetBacklightPercent() {
    // Equal limits would otherwise divide by zero. The division below drops the fraction, so a
    // percentage may not read back exactly: with limits 0 and 30, 34 percent becomes level 10 and
    // returns 33.
    if (maximum_ == minimum_) return 100;
    return (value_ - minimum_) * 100 / (maximum_ - minimum_);
}
