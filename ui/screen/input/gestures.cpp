#include "ui/screen/input/gestures.h"

#include "basic/atom_table.h"
#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/kvui_input.h"

#include <cstdlib>
#include <utility>

namespace {

// |a - b| of two 32-bit ticks, across a wrap of the counter.
int64_t TickDistance(uint32_t a, uint32_t b) { return std::llabs(int64_t(int32_t(a - b))); }

// |dx| + |dy|, as a signed 16-bit number.
int32_t PointDistance(int16_t ax, int16_t ay, int16_t bx, int16_t by) {
    return int16_t(std::abs(ax - bx) + std::abs(ay - by));
}

}  // namespace

GESTURE_RECOGNIZER::GESTURE_RECOGNIZER(KVUI_INPUT& input, DYNAMIC_OBJECT* target) : input_(input) {
    target_.Set(target);
}

GESTURE_RECOGNIZER::~GESTURE_RECOGNIZER() = default;

void GESTURE_RECOGNIZER::QueueEvent(std::unique_ptr<UI_EVENT> event) {
    if (event == nullptr) return;
    queue_.push_back(std::move(event));
    deliver_ = true;
}

void GESTURE_RECOGNIZER::DeliverQueuedEvents() {
    deliver_ = false;
    // Taken over first: a handler may queue new events meanwhile.
    std::vector<std::unique_ptr<UI_EVENT>> queued = std::move(queue_);
    queue_.clear();
    for (const std::unique_ptr<UI_EVENT>& event : queued) input_.DispatchEvent(*event, target_.Get());
}

void GESTURE_RECOGNIZER::OnTick() {
    if (deliver_) DeliverQueuedEvents();
}

DOUBLETAP_GESTURE::DOUBLETAP_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* screen)
    : GESTURE_RECOGNIZER(input, screen),
      fingerJitter_(ReadConfigInt(u"gestures.doubletap", u"finger_jitter", 300)),
      doubletapSpeed_(ReadConfigInt(u"gestures.doubletap", u"doubletap_speed", 1000)),
      tapThreshold_(ReadConfigInt(u"gestures.doubletap", u"tap_treshold", 30)) {
    Reset();
}

void DOUBLETAP_GESTURE::Reset() {
    records_[0] = TAP_RECORD();
    records_[0].time = 0;
    records_[0].previousTime = 2000;
    records_[1] = TAP_RECORD();
    records_[1].time = 1000;
    records_[1].previousTime = 3000;
}

void DOUBLETAP_GESTURE::RecordRelease(int32_t finger, uint32_t time, int32_t x, int32_t y) {
    if (finger != 0 && finger != 1) return;
    TAP_RECORD& record = records_[finger];
    record.previousTime = record.time;
    record.previousX = record.x;
    record.previousY = record.y;
    record.time = time;
    record.x = int16_t(x);
    record.y = int16_t(y);
    Evaluate();
}

void DOUBLETAP_GESTURE::Evaluate() {
    const TAP_RECORD& first = records_[0];
    const TAP_RECORD& second = records_[1];
    const uint32_t t0 = first.time, t1 = first.previousTime, t2 = second.time, t3 = second.previousTime;
    const bool firstTapped = TickDistance(t0, t1) < doubletapSpeed_ &&
                             PointDistance(first.previousX, first.previousY, first.x, first.y) < tapThreshold_;
    if (TickDistance(t1, t3) < fingerJitter_ && TickDistance(t0, t2) < fingerJitter_ && firstTapped &&
        PointDistance(second.previousX, second.previousY, second.x, second.y) < tapThreshold_) {
        Fire(2);
    } else if (firstTapped && TickDistance(t1, t2) > fingerJitter_ && TickDistance(t3, t0) > fingerJitter_) {
        Fire(1);
    }
}

void DOUBLETAP_GESTURE::Fire(int32_t fingers) {
    LOG(kvui, 3, "%d finger(s) double tap.", fingers);
    auto* data = new PROPERTY_OBJECT();
    VARIANT count;
    count.SetInt(fingers);
    data->SetProperty(GetGlobalAtomTable()->Intern("num_fingers", false), count);
    GESTURE_EVENT event(UI_EVENT_GESTURE_DOUBLETAP, data);
    data->Release();
    input_.DispatchEvent(event, GetTarget());
}

GESTURE_MANAGER::~GESTURE_MANAGER() = default;

GESTURE_RECOGNIZER* GESTURE_MANAGER::Add(std::unique_ptr<GESTURE_RECOGNIZER> recognizer) {
    recognizers_.push_back(std::move(recognizer));
    return recognizers_.back().get();
}

void GESTURE_MANAGER::OnTick() {
    for (size_t index = 0; index < recognizers_.size(); ++index) recognizers_[index]->OnTick();
}
