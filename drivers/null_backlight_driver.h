// NULL_BACKLIGHT_DRIVER: the backlight that stands in (class 3) when the
// device offers none. It keeps a simulated level within "power"
// "backlight_min".."backlight_max" (0, 100), fades it smoothly on a
// repeating main-thread timer, and shows every change as the notification
// "Backlight: %d, Dim: %d" for 1000 ms. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ibacklight_driver.h"

// The time and the timer the fades run on.
class BACKLIGHT_FADE_CLOCK {
public:
    virtual ~BACKLIGHT_FADE_CLOCK() = default;
    // Milliseconds, wrapping at 32 bits.
    virtual uint32_t Now() = 0;
    // A repeating timer (flags 0x23) calling the callback (taken over) with
    // the tick time; an empty holder when none can be started.
    virtual CALLBACK_HOLDER StartTimer(uint32_t periodMs, TIMER_CALLBACK* callback) = 0;
};

class NULL_BACKLIGHT_DRIVER : public IBACKLIGHT_DRIVER {
public:
    static constexpr uint32_t NOTIFICATION_MS = 1000;
    static constexpr uint32_t TIMER_FLAGS = 0x23;

    // The kernel clock and the main thread's timers.
    NULL_BACKLIGHT_DRIVER();
    explicit NULL_BACKLIGHT_DRIVER(std::unique_ptr<BACKLIGHT_FADE_CLOCK> clock);
    // Releases a running fade's timer.
    ~NULL_BACKLIGHT_DRIVER() override;

    bool HasPowerSave() override { return false; }
    bool IsSupported() override { return false; }
    void SetBacklight(int32_t percentage, uint32_t fadeMs) override;
    void SetDim(bool dim) override;
    void SetSensor(int32_t) override {}
    void Refresh() override {}
    // (value - minimum) * 100 / (maximum - minimum); 100 when they are equal.
    int32_t GetBacklightPercent() override;
    bool IsDimmed() override { return dim_; }
    int32_t GetSensorState() override { return 0; }
    void OnActivity(int32_t, uint32_t) override {}
    void RefreshPowerSave() override {}
    void HandBack(bool) override {}
    void StartSession(int32_t) override {}
    bool IsSlowInterface() override { return false; }
    void PowerOff(uint32_t, uint32_t) override {}
    void Reserved18() override {}
    void Reserved19() override {}

    int32_t GetValue() const { return value_; }
    bool IsFading() const { return !fadeTimer_.IsEmpty(); }

private:
    void ReadSettings();
    int32_t ValueOf(int32_t percentage) const;
    // Limits the value, makes it current and shows it.
    void Show(int32_t value);
    void Notify();
    void StartFade(int32_t target, uint32_t fadeMs);
    void StopFade();
    void OnFadeTick(const TIMER_PAYLOAD* payload);

    std::unique_ptr<BACKLIGHT_FADE_CLOCK> clock_;
    int32_t value_ = 100;
    int32_t minimum_ = 0;
    int32_t maximum_ = 100;
    uint32_t shortestFade_ = 50;
    uint32_t shortestFadeStep_ = 40;
    CALLBACK_HOLDER fadeTimer_;
    uint32_t fadeStart_ = 0;
    uint32_t fadeEnd_ = 0;
    int32_t fadeFrom_ = 0;
    int32_t fadeTo_ = 0;
    bool dim_ = false;
};
