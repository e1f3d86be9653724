/*
 * Keeps the contacts of a multi-touch gesture in a list by listening to the same event twice. The
 * early listener stores contacts and may mark the event before the listeners in between see it.
 * The late one drops the list once pressed_ is back at zero, so those in between can still read it
 * during the last release. The start-up and shut-down hooks own the single object through
 * g_session.
 */
#include "drivers/touch_session.h"

#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Not destroyed at process exit: only the shut-down function ends it,
// while the event server it listens to still exists.
TOUCH_SESSION* g_session = nullptr;

bool IsPressed(uint8_t state) { return state == 3 || state == 4; }
bool IsFree(uint8_t state) { return state == 5 || state == 9; }

void TellWatchdog(uint32_t touchActive) {
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
    if (controller.Acquire()) controller->SetTouch(touchActive);
}

HOOK_REGISTRATION g_createHook(PHASE_STARTUP, &CreateTouchSession, nullptr, 100);
// Only registry First's shutdown functions run: after the modules are done,
// before the services (the event server among them) are released.
HOOK_REGISTRATION g_destroyHook(PHASE_FIRST, nullptr, &DestroyTouchSession);

}  // namespace

void CreateTouchSession(void*) {
    if (g_session == nullptr) g_session = new TOUCH_SESSION(GetGlobalEventServer());
}

void DestroyTouchSession() {
    delete g_session;
    g_session = nullptr;
}

TOUCH_SESSION* GetTouchSession() { return g_session; }

TOUCH_SESSION::TOUCH_SESSION(IEVENT_SERVER* events) : events_(events) {
    if (events_ == nullptr) return;
    CALLBACK_HOLDER holder;
    TOUCH_EVENT::Connect(events_, &holder, NewCallback(this, &TOUCH_SESSION::OnTouchFirst), &connections_, 1);
    TOUCH_EVENT::Connect(events_, &holder, NewCallback(this, &TOUCH_SESSION::OnTouchLast), &connections_,
                         0x7FFFFFFF);
}

// The callbacks carry this object's address, so they are disconnected before its members go.
TOUCH_SESSION::~TOUCH_SESSION() { connections_.Clear(0); }

// The record belongs to the firing window procedure, which hands it out
// for its listeners to mark.
void TOUCH_SESSION::OnTouchFirst(const TOUCH_INPUT* payload) {
    TOUCH_INPUT* event = const_cast<TOUCH_INPUT*>(payload);
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director != nullptr && director->IsClosing()) {
        event->realInput = 0;
        return;
    }
    // A kind 3 that meets an empty list is marked primary but not stored, so it does not raise
    // pressed_.
    if (points_.empty() && event->kind == 3) {
        event->zero = 1;
        return;
    }
    if (event->kind == 4) TellWatchdog(1);
    UpdatePoint(event);
}

void TOUCH_SESSION::OnTouchLast(const TOUCH_INPUT*) {
    if (pressed_ != 0) return;
    Clear();
    TellWatchdog(0);
    const uint8_t ended = 0;
    TOUCH_SESSION_ENDED::Fire(TOUCH_SESSION_ENDED::GetSignal(events_), &ended);
}

void TOUCH_SESSION::UpdatePoint(TOUCH_INPUT* event) {
    int32_t found = -1;
    int32_t freeEntry = -1;
    // The search runs on past a free entry because the contact's own entry may lie further back;
    // the free one is used when the id is not found.
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].reserved == event->reserved) {
            found = static_cast<int32_t>(i);
            break;
        }
        if (freeEntry < 0 && IsFree(points_[i].kind)) freeEntry = static_cast<int32_t>(i);
    }
    if (found < 0) found = freeEntry;
    if (points_.empty() || found == 0) event->zero = 1;
    // The new state is counted in and the overwritten one taken off: 3 followed by 4 gives +1 and
    // -1, while 4 followed by 5 lowers pressed_ by one.
    if (IsPressed(event->kind)) ++pressed_;
    if (found >= 0) {
        if (IsPressed(points_[found].kind)) --pressed_;
        points_[found] = *event;
    } else {
        points_.push_back(*event);
    }
}

int32_t TOUCH_SESSION::FindPoint(const TOUCH_INPUT& event) const {
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].reserved == event.reserved) return static_cast<int32_t>(i);
    }
    return -1;
}

// Stored order matters, not just the count: with kinds 4, 5, 4 two points are pressed, yet n = 2
// gives false because entry 1 is free.
bool TOUCH_SESSION::ArePointsDown(int32_t n) const {
    if (pressed_ < n || n > static_cast<int32_t>(points_.size())) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!IsPressed(points_[i].kind)) return false;
    }
    return true;
}

void TOUCH_SESSION::Clear() {
    points_.clear();
    pressed_ = 0;
}
