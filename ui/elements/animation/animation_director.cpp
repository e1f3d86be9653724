/*
 * Owns running tweens and moves them on by clock time. StartTween finds the service and hands the
 * tween to Start, which keeps it unless its first step finishes it; Tick then advances, applies
 * and removes tweens.
 */
#include "ui/elements/animation/animation_director.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "platform/clock.h"

#include <algorithm>
#include <utility>

namespace KVUI_ANIMATION {

DEFINE_INTERFACE_NAME(IDIRECTOR)

namespace {

class DIRECTOR_FACTORY final : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new DIRECTOR(); }
    int IsAvailable() override { return 1; }
};

DIRECTOR_FACTORY g_factory;
// Registers the factory under the interface name during static initialisation; g_factory must be
// defined above it.
IMPL_REGISTRATION g_registration(&g_factory, &IDIRECTOR::NAME(), "DIRECTOR");

}  // namespace

// lastTick_ calls clock_, so clock_ has to stay declared before it in the class.
DIRECTOR::DIRECTOR(TICK_SOURCE clock, ISCHEDULE_CONTROLLER* scheduler)
    : clock_(clock != nullptr ? clock : &platform::GetTickCount), scheduler_(scheduler), lastTick_(clock_()) {}

DIRECTOR::DIRECTOR() : DIRECTOR(nullptr, nullptr) {
    scheduler_ = static_cast<ISCHEDULE_CONTROLLER*>(AcquireServiceRef(ISCHEDULE_CONTROLLER::NAME()));
    // Marks the reference as acquired here; a scheduler passed in by a caller is never released.
    ownsScheduler_ = scheduler_ != nullptr;
}

DIRECTOR::~DIRECTOR() {
    // Tweens go first, while the scheduler reference is still held.
    Clear();
    if (ownsScheduler_) ReleaseServiceRef(ISCHEDULE_CONTROLLER::NAME(), scheduler_);
}

void DIRECTOR::Clear() {
    // A target's release may reach back here: empty the list first.
    std::vector<std::unique_ptr<TWEEN>> dropped = std::move(running_);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    running_.clear();
    dropped.clear();
}

void DIRECTOR::KeepFramesSmooth() {
    if (scheduler_ != nullptr) scheduler_->RequestSmoothFrames(DIRECTOR_SMOOTH_FRAMES);
}

void DIRECTOR::Start(std::unique_ptr<TWEEN> tween) {
    if (tween == nullptr) return;
    tween->Step();
    if (tween->IsFinished()) return;
    running_.push_back(std::move(tween));
    KeepFramesSmooth();
}

void DIRECTOR::Tick() {
    const uint32_t now = clock_();
    // The unsigned difference stays right across the 32-bit wrap.
    const uint32_t delta = now - lastTick_;
    // Updated even when nothing runs, so idle time is not charged to the next tween.
    lastTick_ = now;
    if (running_.empty()) return;
    KeepFramesSmooth();
    // Tweens that a step starts wait for the next tick; a step may also
    // end the target, which the tween's reference keeps alive meanwhile.
    std::vector<TWEEN*> stepping;
    // A step may call Start and make running_ reallocate; the tweens themselves stay where they
    // are.
    stepping.reserve(running_.size());
    for (const std::unique_ptr<TWEEN>& tween : running_) stepping.push_back(tween.get());
    for (TWEEN* tween : stepping) {
        const int64_t advanced = int64_t(tween->elapsed) + int64_t(delta);
        // Elapsed 90 plus 16 with duration 100 stops at 100, so the last step lands exactly on the
        // end.
        tween->elapsed = int32_t(std::max<int64_t>(0, std::min<int64_t>(advanced, tween->duration)));
        tween->Step();
    }
    // Removal waits until the loop is over, after finished tweens have had their final step.
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [](const std::unique_ptr<TWEEN>& tween) { return tween->IsFinished(); }),
                   running_.end());
}

}  // namespace KVUI_ANIMATION

bool StartTween(std::unique_ptr<TWEEN> tween) {
    SERVICE_REF<KVUI_ANIMATION::IDIRECTOR> director;
    // On failure the tween is destroyed with the parameter, without a step.
    if (!director.Acquire()) return false;
    director->Start(std::move(tween));
    return true;
}
