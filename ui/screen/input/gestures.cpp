/*
 * Turns touch records into pinch, rotate, two-finger swipe, long click and double tap events. The
 * manager hit-tests a press, remembers the object under that point, and hands the point's records
 * to the recognisers of that object, of its parents and of the screen. Pinch, rotate, swipe and
 * long click queue their events until Flush dispatches them, so several changes between two
 * flushes can shrink to one; the double tap dispatches at once. Start must run before records are
 * taken, and the screen's recognisers it makes stay disabled until switched on. The end of a touch
 * session resets the recognisers for the next one.
 */
#include "ui/screen/input/gestures.h"

#include "ui/elements/property_table.h"

#include "basic/atom_table.h"
#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/property_object.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/interface/ievent_server.h"
#include "ui/elements/kvui_object.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A double tap's finger count, in its event data.
const NAMED_ATOM g_numFingers("num_fingers");
// The manager's methods.
const NAMED_ATOM g_enable("enable");
const NAMED_ATOM g_disable("disable");

// |a - b| of two 32-bit ticks, across a wrap of the counter.
int64_t TickDistance(uint32_t a, uint32_t b) { return std::llabs(int64_t(int32_t(a - b))); }

// |dx| + |dy|, as a signed 16-bit number.
int32_t PointDistance(int16_t ax, int16_t ay, int16_t bx, int16_t by) {
    return int16_t(std::abs(ax - bx) + std::abs(ay - by));
}

bool IsPress(const TOUCH_INPUT& record) { return record.kind == UI_EVENT_PRESS; }
bool IsMove(const TOUCH_INPUT& record) { return record.kind == UI_EVENT_MOVE; }
bool IsEnd(const TOUCH_INPUT& record) { return record.kind == UI_EVENT_RELEASE || record.kind == UI_EVENT_CANCEL; }

// The larger side of the running display.
int32_t LargerDisplaySide(KVUI_INPUT& input) {
    KVUI_SCREEN* screen = input.GetScreen();
    // With no screen the side is 0, which makes the limits derived from it 0 as well.
    if (screen == nullptr) return 0;
    return std::max(screen->GetScreenWidth(), screen->GetScreenHeight());
}

// Find compares these names exactly, upper case included, while CreateRecognizer takes lower-case
// names.
const char PINCH_NAME[] = "PINCH";
const char ROTATE_NAME[] = "ROTATE";
const char SWIPE_NAME[] = "SWIPE_2FINGER";
const char LONGCLICK_NAME[] = "LONGCLICK";
const char DOUBLETAP_NAME[] = "DOUBLETAP";

}  // namespace

// --- GESTURE_RECOGNIZER ---

GESTURE_RECOGNIZER::GESTURE_RECOGNIZER(KVUI_INPUT& input, DYNAMIC_OBJECT* target, const char* name)
    : DYNAMIC_OBJECT(KIND), input_(input) {
    target_.Set(target);
    if (name != nullptr) SetStaticName(name);
}

GESTURE_RECOGNIZER::~GESTURE_RECOGNIZER() = default;

bool GESTURE_RECOGNIZER::GetProperty(uint32_t member, VARIANT& out) { return Properties().Get(*this, member, out); }

bool GESTURE_RECOGNIZER::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value);
}

const PROPERTY_TABLE<GESTURE_RECOGNIZER>& GESTURE_RECOGNIZER::Properties() {
    using G = GESTURE_RECOGNIZER;
    static const PROPERTY<G> entries[] = {
        {"enabled", 0, PROPERTY_TYPE::BOOL, [](G& e, VARIANT& out) { out.SetInt(e.enabled_ ? 1 : 0); },
         [](G& e, uint32_t, const VARIANT& v) {
             const bool enable = v.ToBool();
             // Writing the current value changes nothing, so setting "enabled" to 1 again does not
             // reset a gesture in progress. The manager's enable method has no such check and does
             // reset it.
             if (enable == e.enabled_) return true;
             if (enable) {
                 e.EnableRecognizer();
             } else {
                 e.DisableRecognizer();
             }
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<G> table(entries);
    return table;
}

void GESTURE_RECOGNIZER::EnableRecognizer() {
    // Clears leftovers of an earlier gesture before the recogniser becomes active, since records
    // may have stopped in the middle of one when it was disabled.
    Reset();
    Enable();
    enabled_ = true;
}

void GESTURE_RECOGNIZER::DisableRecognizer() {
    // Events still waiting are dropped, not dispatched, so handlers hear nothing from before the
    // switch.
    queue_.clear();
    deliver_ = false;
    coalesce_ = false;
    Disable();
    enabled_ = false;
}

// Appends an event, or replaces the last one when both the new and the previous event allow
// coalescing. A began event queued without coalescing, then changes of scale 1.1 and 1.2 before
// the next flush, leaves began and 1.2. The caller fills in values through the returned reference,
// which must not be kept past the next Queue or delivery.
GESTURE_EVENT& GESTURE_RECOGNIZER::Queue(bool coalesce, uint32_t type, int32_t phase) {
    auto* data = new PROPERTY_OBJECT();
    auto event = std::make_unique<GESTURE_EVENT>(type, data);
    data->Release();
    event->flags = EVENT_FLAGS;
    event->gesturePhase = uint8_t(phase);
    // The event lives on the heap, so this reference holds although the owning pointer moves into
    // the vector and the vector may grow.
    GESTURE_EVENT& made = *event;
    if (coalesce && coalesce_ && !queue_.empty()) {
        queue_.back() = std::move(event);
    } else {
        queue_.push_back(std::move(event));
    }
    coalesce_ = coalesce;
    deliver_ = true;
    return made;
}

void GESTURE_RECOGNIZER::SetValue(GESTURE_EVENT& event, const char* name, const VARIANT& value) {
    if (event.data.Get() != nullptr) event.data.Get()->SetProperty(InternStatic(name), value);
}

void GESTURE_RECOGNIZER::SetIntValue(GESTURE_EVENT& event, const char* name, int32_t value) {
    VARIANT number;
    number.SetInt(value);
    SetValue(event, name, number);
}

void GESTURE_RECOGNIZER::SetDoubleValue(GESTURE_EVENT& event, const char* name, double value) {
    VARIANT number;
    number.SetDouble(value);
    SetValue(event, name, number);
    number.Clear();
}

void GESTURE_RECOGNIZER::QueueEvent(std::unique_ptr<UI_EVENT> event) {
    if (event == nullptr) return;
    queue_.push_back(std::move(event));
    // Keeps a later coalescing event from replacing this one.
    coalesce_ = false;
    deliver_ = true;
}

void GESTURE_RECOGNIZER::DeliverQueuedEvents() {
    // Cleared before dispatching, because a handler that queues an event sets the flag again; that
    // event then waits for the next tick.
    deliver_ = false;
    coalesce_ = false;
    // Taken over first: a handler may queue new events meanwhile.
    std::vector<std::unique_ptr<UI_EVENT>> queued = std::move(queue_);
    queue_.clear();
    for (const std::unique_ptr<UI_EVENT>& event : queued) input_.DispatchEvent(*event, target_.Get());
}

void GESTURE_RECOGNIZER::OnTick() {
    if (deliver_) DeliverQueuedEvents();
}

void GESTURE_RECOGNIZER::TakePoint(uint32_t pointId) { input_.CancelPointerForGesture(pointId); }

// --- Two fingers ---

TWO_FINGER_GESTURE::TWO_FINGER_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target, const char* name)
    : GESTURE_RECOGNIZER(input, target, name) {}

void TWO_FINGER_GESTURE::Reset() {
    state_ = STATE_POSSIBLE;
    points_.Clear();
}

// Stores the record in the point list and gives the finger's index, 0 or 1. A third finger or an
// unknown point gives -1, which the callers ignore.
int32_t TWO_FINGER_GESTURE::Track(const TOUCH_INPUT& record) {
    TOUCH_INPUT copy = record;
    points_.UpdatePoint(&copy);
    const int32_t index = points_.FindPoint(record);
    return index >= 0 && index <= 1 ? index : -1;
}

void TWO_FINGER_GESTURE::TakeBothPoints() {
    // The point id travels in the record's reserved field, and that is what the dispatcher needs
    // to cancel the pointer.
    TakePoint(Point(0).reserved);
    TakePoint(Point(1).reserved);
}

void TWO_FINGER_GESTURE::QueueCenter(GESTURE_EVENT& event) const {
    const TOUCH_INPUT& a = Point(0);
    const TOUCH_INPUT& b = Point(1);
    // The midpoint, with the half distance truncated toward the first finger: x of 100 and 205
    // gives 100 + 105 / 2 = 152.
    SetIntValue(event, "center_x", a.x + (b.x - a.x) / 2);
    SetIntValue(event, "center_y", a.y + (b.y - a.y) / 2);
}

// --- PINCH ---

PINCH_GESTURE::PINCH_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target)
    : TWO_FINGER_GESTURE(input, target, PINCH_NAME) {}

// Kept squared in 64 bits, so comparing distances needs no root; only the reported scale takes
// one.
int64_t PINCH_GESTURE::DistanceSquared() const {
    const int64_t dx = Point(1).x - Point(0).x;
    const int64_t dy = Point(1).y - Point(0).y;
    return dx * dx + dy * dy;
}

void PINCH_GESTURE::HandleRecord(const TOUCH_INPUT& record) {
    if (Track(record) < 0) return;
    if (IsPress(record)) {
        if (!TwoDown()) return;
        state_ = STATE_POSSIBLE;
        // The distance when the second finger lands is the base of each later scale.
        start_ = last_ = DistanceSquared();
    } else if (IsMove(record)) {
        // A start of -1 means no base was taken, and 0 means both fingers landed on one spot,
        // which would divide by zero below.
        if (!TwoDown() || start_ <= 0) return;
        const int64_t distance = DistanceSquared();
        // A move that leaves the distance unchanged queues nothing, as when both fingers shift
        // together.
        if (distance < 1 || distance == last_) return;
        if (state_ == STATE_POSSIBLE) {
            // The first change of distance begins the pinch without any threshold, and from here
            // the two points belong to the gesture.
            state_ = STATE_BEGAN;
            TakeBothPoints();
        } else if (state_ == STATE_BEGAN) {
            state_ = STATE_CHANGED;
        }
        last_ = distance;
        // Began is queued without coalescing so that a handler sees it; changes may replace each
        // other. That loses nothing, because the scale is measured from the start and not from the
        // previous event.
        GESTURE_EVENT& event = Queue(state_ != STATE_BEGAN, UI_EVENT_GESTURE_PINCH, state_);
        // The root turns the ratio of squares into a ratio of lengths: from 100 to 150 pixels is
        // sqrt(22500 / 10000) = 1.5.
        SetDoubleValue(event, "scale", std::sqrt(double(distance) / double(start_)));
        QueueCenter(event);
    } else if (IsEnd(record) && (state_ == STATE_BEGAN || state_ == STATE_CHANGED)) {
        state_ = STATE_ENDED;
        GESTURE_EVENT& event = Queue(false, UI_EVENT_GESTURE_PINCH, state_);
        // The end event carries a scale only while two points are still listed; handlers must cope
        // with its absence.
        const int64_t distance = points_.Points().size() >= 2 ? DistanceSquared() : 0;
        if (distance > 0 && start_ > 0) {
            SetDoubleValue(event, "scale", std::sqrt(double(distance) / double(start_)));
        }
    }
}

void PINCH_GESTURE::Reset() {
    TWO_FINGER_GESTURE::Reset();
    start_ = last_ = -1;
}

// --- ROTATE ---

ROTATE_GESTURE::ROTATE_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target)
    : TWO_FINGER_GESTURE(input, target, ROTATE_NAME) {}

bool ROTATE_GESTURE::Angle(double* angle) const {
    const int64_t dx = Point(1).x - Point(0).x;
    const int64_t dy = Point(1).y - Point(0).y;
    // Fingers closer than 3% of the larger display side give no angle, since a pixel of jitter
    // would swing it widely. On a side of 1920 the least distance is 5760 / 100 = 57 pixels,
    // compared squared to avoid a root.
    const int64_t least = int64_t(LargerDisplaySide(input_)) * 3 / 100;
    if (dx * dx + dy * dy < least * least) return false;
    *angle = std::atan2(double(Point(1).y - Point(0).y), double(Point(0).x - Point(1).x));
    return true;
}

void ROTATE_GESTURE::HandleRecord(const TOUCH_INPUT& record) {
    if (Track(record) < 0) return;
    if (IsPress(record)) {
        if (!TwoDown()) return;
        double angle = 0;
        if (Angle(&angle)) {
            start_ = last_ = angle;
            state_ = STATE_POSSIBLE;
        } else {
            // Fingers that land too close together provide no start angle, so the gesture is
            // marked ended instead of possible.
            state_ = STATE_ENDED;
        }
    } else if (IsMove(record)) {
        if (!TwoDown() || start_ == UNSET || state_ > STATE_CHANGED) return;
        double angle = 0;
        // Fingers that come too close during the turn only skip this record; the gesture goes on
        // once they are apart again.
        if (!Angle(&angle) || angle == last_) return;
        if (state_ == STATE_POSSIBLE) {
            state_ = STATE_BEGAN;
            TakeBothPoints();
        } else if (state_ == STATE_BEGAN) {
            state_ = STATE_CHANGED;
        }
        last_ = angle;
        // The angle is counted from the start, so a replaced change loses nothing. A quarter turn,
        // pi / 2, gives 1024.
        GESTURE_EVENT& event = Queue(state_ != STATE_BEGAN, UI_EVENT_GESTURE_ROTATE, state_);
        // 4096 units a full turn.
        SetIntValue(event, "angle", int32_t((angle - start_) * 2048.0 / M_PI + 0.5));
        QueueCenter(event);
    } else if (IsEnd(record) && (state_ == STATE_BEGAN || state_ == STATE_CHANGED)) {
        state_ = STATE_ENDED;
        // The end event has no angle or centre; the last values are those of the preceding event.
        Queue(false, UI_EVENT_GESTURE_ROTATE, state_);
    }
}

void ROTATE_GESTURE::Reset() {
    TWO_FINGER_GESTURE::Reset();
    start_ = last_ = UNSET;
}

// --- SWIPE_2FINGER ---

SWIPE_2FINGER_GESTURE::SWIPE_2FINGER_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target)
    : TWO_FINGER_GESTURE(input, target, SWIPE_NAME) {
    ReadThresholds();
}

void SWIPE_2FINGER_GESTURE::ReadThresholds() {
    const int32_t side = LargerDisplaySide(input_);
    // The limits depend on the display size, so they are worked out anew only when the larger side
    // has changed; the configured percentage is also read only then.
    if (side == side_) return;
    side_ = side;
    // On a side of 1920 the dead zone is 57 pixels and the default tolerance of 10 percent is 192.
    deadZone_ = side * 3 / 100;
    tolerance_ = side * ReadConfigInt(u"gestures.swipe_2finger", u"tolerance_percent", 10) / 100;
}

void SWIPE_2FINGER_GESTURE::Restart(int32_t finger, const TOUCH_INPUT& record) {
    fingers_[finger] = FINGER{0, 0, record.x, record.y, record.time};
}

// Updates one finger's axis (1 horizontal, 2 vertical) and its signed displacement from the start;
// false means the finger broke the swipe. With a dead zone of 57 and a tolerance of 192, an offset
// of 80, 20 settles axis 1 with displacement 80, while 300, 200 fails because 200 exceeds the
// tolerance.
bool SWIPE_2FINGER_GESTURE::TrackAxis(FINGER& finger, const TOUCH_INPUT& record) const {
    const int32_t dx = record.x - finger.startX;
    const int32_t dy = record.y - finger.startY;
    if (std::abs(dx) < deadZone_ && std::abs(dy) < deadZone_) {
        // Back inside the dead zone a settled axis stays, and only its displacement follows the
        // finger.
        if (finger.axis == 1) finger.displacement = dx;
        if (finger.axis == 2) finger.displacement = dy;
        return true;
    }
    // Equal offsets count as vertical.
    const int32_t dominant = std::abs(dy) < std::abs(dx) ? 1 : 2;
    // Once settled, the axis may not change: a horizontal finger whose vertical offset becomes the
    // larger one fails.
    if (finger.axis != 0 && finger.axis != dominant) return false;
    finger.axis = dominant;
    finger.displacement = dominant == 1 ? dx : dy;
    const int32_t cross = dominant == 1 ? dy : dx;
    return std::abs(cross) <= tolerance_;
}

// Ends the swipe for a broken path and for a lifted finger alike. Listeners get STATE_ENDED in
// both cases, while the recogniser itself remembers STATE_FAILED.
void SWIPE_2FINGER_GESTURE::Fail() {
    state_ = STATE_FAILED;
    Queue(false, UI_EVENT_GESTURE_2FINGER_SWIPE, STATE_ENDED);
}

void SWIPE_2FINGER_GESTURE::HandleRecord(const TOUCH_INPUT& record) {
    const int32_t finger = Track(record);
    if (finger < 0) return;
    if (IsPress(record)) {
        ReadThresholds();
        Restart(finger, record);
        state_ = STATE_POSSIBLE;
    } else if (IsMove(record)) {
        if (!TwoDown()) {
            // While only one finger is down its start follows it, so the displacement counts from
            // where it was when the second finger arrived.
            Restart(finger, record);
            return;
        }
        if (!TrackAxis(fingers_[finger], record)) {
            Fail();
            return;
        }
        // The points are taken on a two-finger move that passes TrackAxis, before the axes of both
        // fingers are settled.
        TakeBothPoints();
        const FINGER& a = fingers_[0];
        const FINGER& b = fingers_[1];
        if (a.axis == 0 || b.axis == 0) return;
        // Each record moves one finger only, so the other's displacement may lag behind. A gap
        // above the tolerance is therefore forgiven twice in a row and fails on the third; one
        // record within the tolerance sets the count back to 0.
        mismatches_ = std::abs(a.displacement - b.displacement) > tolerance_ ? mismatches_ + 1 : 0;
        if (a.axis != b.axis || mismatches_ > 2) {
            Fail();
            return;
        }
        state_ = state_ == STATE_POSSIBLE ? STATE_BEGAN : STATE_CHANGED;
        // Began may be coalesced here too, unlike in pinch and rotate, so a handler can meet
        // STATE_CHANGED first.
        GESTURE_EVENT& event = Queue(true, UI_EVENT_GESTURE_2FINGER_SWIPE, state_);
        SetIntValue(event, "axis", a.axis);
        // The mean of both fingers, signed along the axis: 120 and 100 give 110.
        SetIntValue(event, "distance", (a.displacement + b.displacement) / 2);
    } else if (IsEnd(record)) {
        Fail();
    }
}

void SWIPE_2FINGER_GESTURE::Reset() {
    TWO_FINGER_GESTURE::Reset();
    mismatches_ = 0;
    fingers_[0] = FINGER();
    fingers_[1] = FINGER();
}

// --- LONGCLICK ---

LONGCLICK_GESTURE::LONGCLICK_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* target)
    : GESTURE_RECOGNIZER(input, target, LONGCLICK_NAME),
      distanceLimit_(ReadConfigInt(u"gestures.longclick", u"distance_limit", 15)),
      timeLimit_(ReadConfigInt(u"gestures.longclick", u"time_limit", 500)) {}

// The timer's callback is bound to this object, so it must not outlive it.
LONGCLICK_GESTURE::~LONGCLICK_GESTURE() { StopTimer(); }

void LONGCLICK_GESTURE::StopTimer() {
    if (!timer_.IsEmpty()) timer_.Reset(0);
}

void LONGCLICK_GESTURE::HandleRecord(const TOUCH_INPUT& record) {
    if (IsPress(record)) {
        // A second press before Reset, such as another finger, spoils the long click. Only Reset
        // clears started_, so one attempt is made per touch session.
        if (started_) {
            Fail();
            return;
        }
        started_ = true;
        startX_ = record.x;
        startY_ = record.y;
        StopTimer();
        // A negative configured limit is raised to 0; converted to unsigned as it is, it would
        // become a huge delay.
        TIMER_SPEC spec{uint32_t(std::max(timeLimit_, 0)), TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED,
                        nullptr};
        timer_ = input_.GetLoop().AddTimer(NewCallback(this, &LONGCLICK_GESTURE::OnTimer), &spec);
    } else if (IsMove(record)) {
        // Each axis is tested alone: with the default limit of 15, an offset of 15, 15 still
        // passes and 16, 0 fails.
        if (std::abs(record.x - startX_) > distanceLimit_ || std::abs(record.y - startY_) > distanceLimit_) Fail();
    } else if (IsEnd(record)) {
        Fail();
    }
}

void LONGCLICK_GESTURE::OnTimer(const TIMER_PAYLOAD*) {
    // One shot.
    StopTimer();
    // A gesture that has already failed must not be reported as recognised.
    if (state_ != STATE_POSSIBLE) return;
    LOG(kvui, 3, "Longclick Succesfully Recognized!");
    state_ = STATE_RECOGNIZED;
    GESTURE_EVENT& event = Queue(false, UI_EVENT_GESTURE_LONGCLICK, STATE_RECOGNIZED);
    // The place reported is that of the press, not where the finger has drifted to.
    SetIntValue(event, "center_x", startX_);
    SetIntValue(event, "center_y", startY_);
}

void LONGCLICK_GESTURE::Fail() {
    LOG(kvui, 3, "Longclick Failed!");
    state_ = STATE_FAILED;
    Queue(false, UI_EVENT_GESTURE_LONGCLICK, STATE_FAILED);
    StopTimer();
}

// Needed before each new attempt, since a press does not set the state back to possible by itself.
void LONGCLICK_GESTURE::Reset() {
    StopTimer();
    state_ = STATE_POSSIBLE;
    started_ = false;
    startX_ = startY_ = 0;
}

// --- DOUBLETAP ---

DOUBLETAP_GESTURE::DOUBLETAP_GESTURE(KVUI_INPUT& input, DYNAMIC_OBJECT* screen)
    : GESTURE_RECOGNIZER(input, screen, DOUBLETAP_NAME),
      fingerJitter_(ReadConfigInt(u"gestures.doubletap", u"finger_jitter", 300)),
      doubletapSpeed_(ReadConfigInt(u"gestures.doubletap", u"doubletap_speed", 1000)),
      tapThreshold_(ReadConfigInt(u"gestures.doubletap", u"tap_treshold", 30)) {
    RestoreHistory();
}

void DOUBLETAP_GESTURE::HandleRecord(const TOUCH_INPUT& record) {
    TOUCH_INPUT copy = record;
    points_.UpdatePoint(&copy);
    // Taps are counted by their releases; a cancelled touch leaves the history alone.
    if (record.kind != UI_EVENT_RELEASE) return;
    const int32_t finger = points_.FindPoint(record);
    if (finger == 0 || finger == 1) RecordRelease(finger, record.time, record.x, record.y);
}

void DOUBLETAP_GESTURE::Reset() {
    points_.Clear();
    // The tap history outlives the touch session unless a double tap was recognised. The two taps
    // may fall into separate sessions, and clearing it each time would lose the first one.
    if (state_ != STATE_RECOGNIZED) return;
    RestoreHistory();
    state_ = STATE_POSSIBLE;
}

// Fills in tap times that match nothing under the default limits: each finger's two taps lie 2000
// apart, above the speed of 1000, and the fingers lie 1000 apart, above the jitter of 300.
void DOUBLETAP_GESTURE::RestoreHistory() {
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
    // The last tap becomes the previous one, so each record holds a finger's two latest releases
    // for Evaluate.
    record.previousTime = record.time;
    record.previousX = record.x;
    record.previousY = record.y;
    record.time = time;
    record.x = int16_t(x);
    record.y = int16_t(y);
    Evaluate();
}

// Runs after each release. Finger 0 at 5000 and 5400 with finger 1 at 5050 and 5430 is a
// two-finger double tap: the first taps are 50 apart, the second 30, and finger 0's own taps 400.
// Finger 0's second release alone does not fire, because finger 1's latest tap at 5050 is too near
// 5000 for the one-finger case.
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

// Dispatches immediately instead of queueing, so handlers run while the manager is still passing
// the record round.
void DOUBLETAP_GESTURE::Fire(int32_t fingers) {
    LOG(kvui, 3, "%d finger(s) double tap.", fingers);
    // Makes the next Reset wipe the history, so a tap in a later session does not pair with the
    // last one of this double tap.
    state_ = STATE_RECOGNIZED;
    auto* data = new PROPERTY_OBJECT();
    VARIANT count;
    count.SetInt(fingers);
    data->SetProperty(g_numFingers.Get(), count);
    GESTURE_EVENT event(UI_EVENT_GESTURE_DOUBLETAP, data);
    data->Release();
    event.flags = EVENT_FLAGS;
    event.gesturePhase = uint8_t(STATE_RECOGNIZED);
    input_.DispatchEvent(event, GetTarget());
}

// --- GESTURE_MANAGER ---

GESTURE_MANAGER::GESTURE_MANAGER(KVUI_INPUT& input) : DYNAMIC_OBJECT(KIND), input_(input) {
    SetStaticName("Gestures");
}

GESTURE_MANAGER::~GESTURE_MANAGER() { Stop(); }

void GESTURE_MANAGER::Start(KVUI_SCREEN& screen) {
    screen_ = &screen;
    if (IEVENT_SERVER* events = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        TOUCH_EVENT::Connect(events, &holder, NewCallback(this, &GESTURE_MANAGER::OnTouchEvent), &connections_, 101);
        TOUCH_SESSION_ENDED::Connect(events, &holder, NewCallback(this, &GESTURE_MANAGER::OnTouchSessionEnded),
                                     &connections_, 100);
    }
    Add(MakeHeld<PINCH_GESTURE>(input_, &screen));
    Add(MakeHeld<ROTATE_GESTURE>(input_, &screen));
    Add(MakeHeld<SWIPE_2FINGER_GESTURE>(input_, &screen));
    Add(MakeHeld<LONGCLICK_GESTURE>(input_, &screen));
    Add(MakeHeld<DOUBLETAP_GESTURE>(input_, &screen));
    // The screen's recognisers begin disabled; the enable method or the "enabled" property turns
    // them on.
    for (const auto& recognizer : recognizers_) {
        if (recognizer->GetTarget() == &screen) recognizer->DisableRecognizer();
    }
}

void GESTURE_MANAGER::Stop() {
    // Disconnected first, so no touch event arrives while the recognisers are being released.
    connections_.Clear(0);
    recognizers_.clear();
    points_.clear();
    screen_ = nullptr;
}

// Handles enable and disable with one recogniser name. A missing, non-text or unknown name changes
// nothing, yet the call still pushes 0 and reports one result.
int32_t GESTURE_MANAGER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const bool enable = member == g_enable.Get();
    if (!enable && member != g_disable.Get()) return NO_SUCH_METHOD;
    if (frame.count == 1 && frame.GetArg(0).GetType() == VT_TEXT && frame.GetArg(0).GetText() != nullptr) {
        // Compared as written: the names are upper case.
        if (GESTURE_RECOGNIZER* recognizer = Find(frame.GetArg(0).GetText())) {
            if (enable) {
                recognizer->EnableRecognizer();
            } else {
                recognizer->DisableRecognizer();
            }
        }
    }
    frame.stack->AddEmpty()->SetInt(0);
    return 1;
}

GESTURE_RECOGNIZER* GESTURE_MANAGER::Add(HELD_OBJECT<GESTURE_RECOGNIZER> recognizer) {
    if (recognizer == nullptr) return nullptr;
    recognizers_.push_back(std::move(recognizer));
    return recognizers_.back().get();
}

// Makes a recogniser for the given object but does not add it; it gets no records until it is
// passed to Add. An unknown name gives null.
HELD_OBJECT<GESTURE_RECOGNIZER> GESTURE_MANAGER::CreateRecognizer(const char* name, DYNAMIC_OBJECT* object) {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "pinch") == 0) return MakeHeld<PINCH_GESTURE>(input_, object);
    if (std::strcmp(name, "rotate") == 0) return MakeHeld<ROTATE_GESTURE>(input_, object);
    if (std::strcmp(name, "swipe_2finger") == 0) return MakeHeld<SWIPE_2FINGER_GESTURE>(input_, object);
    if (std::strcmp(name, "longclick") == 0) return MakeHeld<LONGCLICK_GESTURE>(input_, object);
    if (std::strcmp(name, "doubletap") == 0) return MakeHeld<DOUBLETAP_GESTURE>(input_, object);
    return nullptr;
}

GESTURE_RECOGNIZER* GESTURE_MANAGER::Find(const char* name) const {
    for (const auto& recognizer : recognizers_) {
        // Only the screen's recognisers can be found by name; those attached to other objects are
        // passed over.
        if (screen_ == nullptr || recognizer->GetTarget() != screen_ || recognizer->GetNameAtom() == 0) continue;
        if (std::strcmp(GetGlobalAtomTable()->GetName(recognizer->GetNameAtom()), name) == 0) return recognizer.get();
    }
    return nullptr;
}

// The pointer leads into the vector, so adding or removing a point invalidates it.
GESTURE_MANAGER::POINT_TARGET* GESTURE_MANAGER::FindPoint(uint32_t pointId) {
    for (POINT_TARGET& point : points_) {
        if (point.pointId == pointId) return &point;
    }
    return nullptr;
}

void GESTURE_MANAGER::OnTouchEvent(const TOUCH_INPUT* record) {
    if (record == nullptr || screen_ == nullptr) return;
    const bool primary = record->zero != 0;
    // The primary pointer can move without being pressed, and such moves belong to no gesture.
    if (primary && record->kind == UI_EVENT_MOVE && !pressed_) return;
    DYNAMIC_OBJECT* target = nullptr;
    if (record->kind == UI_EVENT_PRESS) {
        if (primary) pressed_ = true;
        target = input_.HitTest(*screen_, UI_EVENT_PRESS, record->x, record->y, false);
        if (target == nullptr) target = screen_;
        // A point id that is still listed gets the new target instead of a second entry.
        POINT_TARGET* point = FindPoint(record->reserved);
        if (point == nullptr) {
            points_.push_back(POINT_TARGET{record->reserved, std::make_unique<WEAK_OBJECT_REF>()});
            point = &points_.back();
        }
        point->target->Set(target);
    } else if (POINT_TARGET* point = FindPoint(record->reserved)) {
        // Later records go to the object that was pressed, even after the finger has left it.
        target = point->target->Get();
    }
    // The touched object and its parents; the screen's recognisers hear
    // every point.
    std::vector<DYNAMIC_OBJECT_REF> chain;
    // The chain is complete before any recogniser runs, so a handler that changes the parents does
    // not alter who hears this record. It runs from the touched object outward and stops at the
    // screen.
    for (DYNAMIC_OBJECT* object = target; object != nullptr;) {
        chain.emplace_back(object);
        auto* ui = dynamic_cast<KVUI_OBJECT*>(object);
        object = ui != nullptr && object != screen_ ? ui->GetParent() : nullptr;
    }
    // A point with no remembered target, or one outside the screen's tree, still reaches the
    // screen; the check prevents handing it the same record twice.
    if (std::none_of(chain.begin(), chain.end(), [this](const DYNAMIC_OBJECT_REF& held) { return held.Get() == screen_; })) {
        chain.emplace_back(screen_);
    }
    for (const DYNAMIC_OBJECT_REF& object : chain) {
        // By index: a recogniser may make the dispatcher run handlers.
        for (size_t index = 0; index < recognizers_.size(); ++index) {
            GESTURE_RECOGNIZER* recognizer = recognizers_[index].get();
            if (recognizer->GetTarget() == object.Get() && recognizer->TakesRecords()) recognizer->HandleRecord(*record);
        }
    }
    if (record->kind == UI_EVENT_RELEASE || record->kind == UI_EVENT_CANCEL) {
        if (primary) pressed_ = false;
        // Forgotten only after the recognisers have run, since the release itself needed the
        // remembered target.
        points_.erase(std::remove_if(points_.begin(), points_.end(),
                                     [record](const POINT_TARGET& point) { return point.pointId == record->reserved; }),
                      points_.end());
    }
}

void GESTURE_MANAGER::OnTouchSessionEnded(const uint8_t*) {
    // Reset leaves the event queues alone, so end events queued by the last release are still
    // delivered by the next Flush.
    for (const auto& recognizer : recognizers_) recognizer->Reset();
}

void GESTURE_MANAGER::Flush() {
    // By index, as handlers run during the loop and may add recognisers.
    for (size_t index = 0; index < recognizers_.size(); ++index) {
        if (recognizers_[index]->IsEnabled()) recognizers_[index]->OnTick();
    }
}
