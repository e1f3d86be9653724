/*
 * Sends each buffer to the wrapped device until that device returns -1, then to a null device,
 * with failed_ as the one switch between them. The retry timer, a report that sound is available
 * and Close() each clear failed_, which makes the next PlayBuffer() try the wrapped device again.
 * Nothing here tests whether that device has recovered: another refusal simply sets the flag and
 * the timer anew.
 */
#include "drivers/sound/waveout_play_safe.h"

#include <algorithm>

#include "basic/debug_logger.h"
#include "drivers/sound/sound_events.h"
#include "drivers/sound/sound_settings.h"
#include "drivers/sound/waveout_null.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"

// A retry setting below 1 is raised to 1 ms.
WAVEOUT_PLAY_SAFE::WAVEOUT_PLAY_SAFE(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread,
                                     WAVEOUT_DEVICE_HANDLE decorated)
    : WAVEOUT_DEVICE(owner, thread),
      decorated_(std::move(decorated)),
      fallback_(new WAVEOUT_NULL(owner, thread)),
      retryPeriod_(uint32_t(std::max(1, sound_settings::SPEAKER_RETRY_PLAY.Read()))),
      self_(std::make_shared<WAVEOUT_PLAY_SAFE*>(this)) {
    CALLBACK_HOLDER holder;
    OS_SOUND_STATE_CHANGED_EVENT::Connect(GetGlobalEventServer(), &holder,
                                          NewCallback(this, &WAVEOUT_PLAY_SAFE::OnOsSoundStateChanged),
                                          &subscriptions_, 100);
}

WAVEOUT_PLAY_SAFE::~WAVEOUT_PLAY_SAFE() {
    subscriptions_.Clear(0);
    retryTimer_.Reset(0);
}

void WAVEOUT_PLAY_SAFE::SetFormat(const SOUND_CONFIGURATION& format) { decorated_->SetFormat(format); }

void WAVEOUT_PLAY_SAFE::Start() {
    decorated_->Start();
    fallback_->Start();
}

int32_t WAVEOUT_PLAY_SAFE::PlayBuffer(SOUND_BUFFER_OWNER& buffer) {
    if (!failed_) {
        // The buffer goes by reference so that a refused one can pass to the null device within
        // this same call, and the caller does not see the refusal.
        const int32_t result = decorated_->PlayBuffer(buffer);
        if (result != -1) return result;
        LOG(sound2, 2, "WAVEOUT_PLAY_SAFE::PlayBuffer(): decorated device fails");
        failed_ = true;
        StartRetryTimer();
    }
    return fallback_->PlayBuffer(buffer);
}

void WAVEOUT_PLAY_SAFE::QueueControl(SOUND_BUFFER_OWNER buffer) {
    if (failed_) {
        ReleaseBuffer(std::move(buffer), WAVEOUT_FAILED_CONTROL);
        return;
    }
    decorated_->QueueControl(std::move(buffer));
}

bool WAVEOUT_PLAY_SAFE::HasFreeSlot() const { return failed_ ? fallback_->HasFreeSlot() : decorated_->HasFreeSlot(); }

// Both are asked because a switch leaves buffers already accepted in the device that took them.
bool WAVEOUT_PLAY_SAFE::IsPlaying() const { return decorated_->IsPlaying() || fallback_->IsPlaying(); }

void WAVEOUT_PLAY_SAFE::Close() {
    LOG(sound2, 3, "WAVEOUT_PLAY_SAFE::Close()");
    retryTimer_.Reset(0);
    decorated_->Close();
    failed_ = false;
    fallback_->Close();
}

void WAVEOUT_PLAY_SAFE::Release() {
    WAVEOUT_DEVICE::Release();
    retryTimer_.Reset(0);
    decorated_.reset();
    fallback_.reset();
    delete this;
}

void WAVEOUT_PLAY_SAFE::StartRetryTimer() {
    retryTimer_.Reset(0);
    TIMER_SPEC spec{retryPeriod_, 0, nullptr};
    retryTimer_ = thread_->AddTimer(NewCallback(this, &WAVEOUT_PLAY_SAFE::OnRetryTimer), &spec, 0, nullptr);
}

void WAVEOUT_PLAY_SAFE::OnRetryTimer(const TIMER_PAYLOAD*) {
    retryTimer_.Reset(0);
    failed_ = false;
}

void WAVEOUT_PLAY_SAFE::OnOsSoundStateChanged(const bool* available) {
    if (available == nullptr || !*available) return;
    // The posted call may run after Release() has deleted the wrapper; self_ dies with it, so
    // lock() then fails and nothing is touched.
    std::weak_ptr<WAVEOUT_PLAY_SAFE*> self = self_;
    WORKER_THREAD::CallOnThread(thread_, 0, [self]() {
        if (std::shared_ptr<WAVEOUT_PLAY_SAFE*> alive = self.lock()) (*alive)->EndFailure();
    });
}

void WAVEOUT_PLAY_SAFE::EndFailure() {
    retryTimer_.Reset(0);
    failed_ = false;
}
