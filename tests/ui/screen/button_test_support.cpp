/*
 * Runs timers on a clock that the test moves, and sets up the registry, screen link and layer the
 * button tests share. A timer passes from AddTimer through NextDue or BlockFor to Fire, which
 * rearms it before its callback runs, so it lives until its holder is released. A release during a
 * callback only marks the timer, and Purge deletes it later. The fixture installs its registry and
 * link in SetUp and puts the previous ones back in TearDown.
 */
#include "tests/ui/screen/button_test_support.h"

#include "basic/imodel.h"
#include "basic/variant.h"
#include "ui/elements/button/button_atoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace button_test {

CALLBACK_HOLDER FAKE_MAIN_THREAD::AddTimer(TIMER_CALLBACK* callback, const TIMER_SPEC& spec) {
    auto timer = std::make_unique<TIMER>();
    timer->callback.reset(callback);
    timer->spec = spec;
    timer->due = now + spec.period;
    timer->removed = false;
    // The holder's cookie is the timer's address, which stays the same when the vector grows
    // because each timer sits in its own allocation.
    TIMER* cookie = timer.get();
    timers_.push_back(std::move(timer));
    return CALLBACK_HOLDER(this, cookie);
}

void FAKE_MAIN_THREAD::ReleaseHolder(CALLBACK_HOLDER* holder, int) {
    for (auto& timer : timers_) {
        if (timer.get() == holder->cookie) timer->removed = true;
    }
    // A callback may release its own timer, so nothing is deleted while one runs; RunUntil and
    // BlockFor purge afterwards.
    if (firing_ == 0) Purge();
}

void FAKE_MAIN_THREAD::Purge() {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const auto& timer) { return timer->removed; }),
                  timers_.end());
}

FAKE_MAIN_THREAD::TIMER* FAKE_MAIN_THREAD::NextDue(uint64_t until) {
    TIMER* next = nullptr;
    for (auto& timer : timers_) {
        // The strict comparison lets the timer added first win when two are due together.
        if (!timer->removed && timer->due <= until && (next == nullptr || timer->due < next->due)) next = timer.get();
    }
    return next;
}

void FAKE_MAIN_THREAD::Fire(TIMER& timer, uint64_t at) {
    uint32_t periods = 1;
    if ((timer.spec.flags & TIMER_SPEC::FIXED_RATE) != 0) {
        // With a period of 100, due at 1100 and fired at 1350, this is 250 / 100 + 1 = 3 periods,
        // and the next due time is 1400; without a fixed rate it would be 1450.
        periods = uint32_t((at - timer.due) / timer.spec.period + 1);
        timer.due += uint64_t(periods) * timer.spec.period;
    } else {
        timer.due = at + timer.spec.period;
    }
    TIMER_PAYLOAD payload{uint32_t(at), periods, nullptr};
    ++firing_;
    timer.callback->Invoke(&payload);
    --firing_;
}

void FAKE_MAIN_THREAD::RunUntil(uint64_t until) {
    while (TIMER* timer = NextDue(until)) {
        now = std::max(now, timer->due);
        Fire(*timer, now);
        Purge();
    }
    now = std::max(now, until);
}

void FAKE_MAIN_THREAD::BlockFor(uint64_t ms) {
    now += ms;
    const uint64_t at = now;
    // The due timers are collected before the first one fires, so each fires once and timers added
    // by callbacks wait for a later run.
    std::vector<TIMER*> due;
    for (auto& timer : timers_) {
        if (!timer->removed && timer->due <= at) due.push_back(timer.get());
    }
    for (TIMER* timer : due) {
        if (!timer->removed) Fire(*timer, at);
    }
    Purge();
}

int32_t FAKE_MAIN_THREAD::TimerCount() const {
    return int32_t(std::count_if(timers_.begin(), timers_.end(), [](const auto& timer) { return !timer->removed; }));
}

TIMER_SPEC FAKE_MAIN_THREAD::LiveSpec() const {
    EXPECT_EQ(TimerCount(), 1);
    for (const auto& timer : timers_) {
        if (!timer->removed) return timer->spec;
    }
    return TIMER_SPEC{0, 0, nullptr};
}

IMODEL* NAMED_MODELS::GetModel(int32_t kind, const char* path, int32_t length) {
    auto found = models.find(std::string(path, size_t(length)));
    if (found == models.end()) return nullptr;
    return kind == 0 || found->second->GetKind() == kind ? found->second : nullptr;
}

void BUTTON_TEST::SetUp() {
    INPUT_TEST::SetUp();
    previousRegistry_ = SetModelPathRegistry(&registry);
    previousScreen_ = SetElementScreen(&link);
    layer = ShownVector(10, 0, 0, 200, 200);
}

void BUTTON_TEST::TearDown() {
    // The layers go first, while the test's link and registry are still installed.
    layers.clear();
    SetElementScreen(previousScreen_);
    SetModelPathRegistry(previousRegistry_);
    INPUT_TEST::TearDown();
}

void BUTTON_TEST::SetBitmapFocus(bool on) {
    link.focus.visible = on;
    link.focus.type = on ? FOCUS_SETTINGS::TYPE_BMP : FOCUS_SETTINGS::TYPE_OFF;
}

void BUTTON_TEST::PlaceElement(COMMON& element, int32_t x, int32_t y, int32_t w, int32_t h) {
    element.SetParent(layer);
    element.x = element.drawX = int16_t(x);
    element.y = element.drawY = int16_t(y);
    element.w = element.contentW = int16_t(w);
    element.h = element.contentH = int16_t(h);
    if (auto* button = dynamic_cast<BUTTON*>(&element)) button->SetMainThread(&thread);
    layer->AddChild(&element);
}

void BUTTON_TEST::Click(COMMON& element) {
    const int32_t x = element.drawX + 1;
    const int32_t y = element.drawY + 1;
    element.OnPointerDown(x, y);
    element.OnPointerUp(x, y);
}

void BUTTON_TEST::GiveFrames(COMMON& element, int32_t frames) {
    const std::string name = "?|10|" + std::to_string(10 * frames) + "|65535";
    Set(element, ATOM_BT_SPR, Text(name.c_str()));
    Set(element, ATOM_BT_S, Int(10));
    element.UpdateFocusHighlight();   // loads and cuts the image
}

}  // namespace button_test
