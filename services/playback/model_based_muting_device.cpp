/*
 * Carries a mute request from Mute to the needMuting_ model and reports success with SetMuted(1)
 * when isMuted_ turns true. The viewer on isMuted_ joins both ends, whether the UI or the timer
 * sets that model. Unmute takes the report and both models back.
 */
#include "services/playback/model_based_muting_device.h"

#include "basic/config_text_lookup.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"

MODEL_BASED_MUTING_DEVICE::MODEL_BASED_MUTING_DEVICE()
    : needMuting_(new BOOL_VALUE_MODEL), isMuted_(new BOOL_VALUE_MODEL),
      interval_(ReadConfigInt(u"sound", u"ebp_muting_interval", 0)) {
    needPublished_ = PublishGroupChild("sound", "ebp_need_muting", needMuting_.get());
    if (interval_ <= 0) isMutedPublished_ = PublishGroupChild("sound", "ebp_is_muted", isMuted_.get());
    isMutedViewer_.reset(new BOOL_CALLBACK_VIEWER([this]() { OnIsMutedChanged(); }, isMuted_.get()));
}

MODEL_BASED_MUTING_DEVICE::~MODEL_BASED_MUTING_DEVICE() {
    // The manager lets go first, then timer and viewer, so that none of them calls into a device
    // being destroyed.
    if (GetManager()) GetManager()->RemoveMutingDevice(this);
    timer_.Reset(0);
    isMutedViewer_.reset();
    if (needPublished_) WithdrawGroupChild("sound", "ebp_need_muting", needMuting_.get());
    if (isMutedPublished_) WithdrawGroupChild("sound", "ebp_is_muted", isMuted_.get());
}

void MODEL_BASED_MUTING_DEVICE::Mute() {
    // Remembered even if the early return below is taken: once isMuted_ drops to false,
    // OnIsMutedChanged raises needMuting_ because of it.
    requested_ = true;
    if (interval_ > 0) {
        timer_.Reset(0);
        THREAD_SERVER* server = GetThreadServer();
        WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
        if (main) {
            TIMER_SPEC spec{static_cast<uint32_t>(interval_), TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED,
                            nullptr};
            timer_ = main->AddTimer(NewCallback(this, &MODEL_BASED_MUTING_DEVICE::OnInterval), &spec, 0, nullptr);
        }
    } else if (isMuted_->Get()) {
        return;
    }
    needMuting_->Set(true);
}

void MODEL_BASED_MUTING_DEVICE::Unmute() {
    SetMuted(0);
    // Cleared before isMuted_ is set to false below, since OnIsMutedChanged would otherwise ask
    // for muting again.
    requested_ = false;
    needMuting_->Set(false);
    timer_.Reset(0);
    // Cleared in both modes: a value left true would keep the next Mute
    // from ever being reported.
    isMuted_->Set(false);
}

void MODEL_BASED_MUTING_DEVICE::OnInterval(const TIMER_PAYLOAD*) {
    // Ends the timer at its first shot, one per Mute.
    timer_.Reset(0);
    isMuted_->Set(true);
}

void MODEL_BASED_MUTING_DEVICE::OnIsMutedChanged() {
    if (!isMuted_->Get()) {
        if (requested_) needMuting_->Set(true);
    } else if (needMuting_->Get()) {
        SetMuted(1);
    }
}
