/*
 * Drives the end of the sound graph by alternating between two triggers. While idle, a wait on the
 * activity event calls Pump, which pulls buffers and hands them to the device until it is full or
 * the input runs dry. Once it is full the wait is dropped, and each finished buffer re-enters
 * through OnBufferDone, which pumps again, queues silence or restores the wait. Init must succeed
 * before Start has any effect, since Start needs the device. The wait handle, the keep-alive count
 * and the started flag are shared without a lock, so the methods rely on running on one thread.
 */
#include "drivers/sound/speaker.h"

#include <atomic>

#include "basic/debug_logger.h"
#include "basic/wait_reactor.h"
#include "drivers/sound/audio_activity.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_settings.h"
#include "drivers/sound/waveout_play_safe.h"
#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/sound_configuration.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/service_ref.h"
#include "platform/system_time.h"

namespace {

constexpr char SPEAKER_NAME[] = "speaker";
constexpr uint32_t RESUME_CHECK_PERIOD_MS = 1000;

// Whole seconds, with the fraction cut off: 25,000,000 file-time units past the Unix epoch give 2.
int64_t SystemWallClock() {
    const uint64_t now = platform::GetSystemTimeAsFileTime();
    return static_cast<int64_t>((now - platform::FILE_TIME_UNIX_EPOCH) / platform::FILE_TIME_UNITS_PER_SECOND);
}

std::atomic<SPEAKER::WALL_CLOCK> g_wallClock{nullptr};

int64_t WallClockNow() {
    SPEAKER::WALL_CLOCK clock = g_wallClock.load();
    return clock != nullptr ? clock() : SystemWallClock();
}

}  // namespace

// Pumps while the activity event is set. The speaker may cancel this
// handler from inside OnSignalled, so nothing of it is touched after.
class SPEAKER::PUMP_HANDLER : public WAIT_HANDLER {
public:
    explicit PUMP_HANDLER(SPEAKER& speaker) : speaker_(speaker) {}
    void OnSignalled() override { (void)speaker_.Pump(); }

private:
    SPEAKER& speaker_;
};

void SPEAKER::SetWallClock(WALL_CLOCK clock) { g_wallClock.store(clock); }

SPEAKER::SPEAKER(const SOUND_GRAPH_PARTS& parts, AUDIO_ACTIVITY* activity)
    : SOUND_NODE(SPEAKER_NAME),
      pool_(parts.pool),
      activity_(activity),
      thread_(parts.thread),
      self_(std::make_shared<std::atomic<SPEAKER*>>(this)),
      lastResumeCheck_(WallClockNow()) {}

SPEAKER::~SPEAKER() {
    self_->store(nullptr);
    CancelWait();
    subscriptions_.Clear(WORKER_THREAD::CALL_WAIT);
    device_.reset();  // deletes itself once its buffers are back
}

bool SPEAKER::Init(const SOUND_CONFIGURATION& configuration) {
    if (thread_ == nullptr) {
        THREAD_SERVER* server = GetThreadServer();
        thread_ = server != nullptr ? server->GetThread(SOUND_SYSTEM_THREAD_NAME) : nullptr;
    }
    if (thread_ == nullptr) return false;
    // This count has no matching release here, so balanced AddKeepAlive and ReleaseKeepAlive calls
    // never bring the total back to 0 when the setting is on.
    if (sound_settings::KEEP_ALIVE_SPEAKER.Read()) ++keepAlive_;

    resumeThreshold_ = sound_settings::SPEAKER_RESUME_SEC.Read();
    CALLBACK_HOLDER holder;
    // A threshold below 1 relies on the system's resume event; from 1 up, a periodic timer looks
    // for jumps in the wall clock instead. Only one of the two is ever connected.
    if (resumeThreshold_ < 1) {
        if (IEVENT_SERVER* events = GetGlobalEventServer()) {
            POWER_RESUME_EVENT::Connect(events, &holder, NewCallback(this, &SPEAKER::OnPowerResume), &subscriptions_,
                                        100);
        }
    } else {
        TIMER_SPEC spec{RESUME_CHECK_PERIOD_MS, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        holder = thread_->AddTimer(NewCallback(this, &SPEAKER::OnPowerResumeTimer), &spec, 0, nullptr);
        subscriptions_.Append(holder);
        // Restarts the measurement, so time spent between construction and Init is not taken for a
        // suspend.
        lastResumeCheck_ = WallClockNow();
    }

    SERVICE_REF<SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR> creator;
    if (!creator.Acquire()) return false;
    REPOSITORY* repository = GetRepository();
    const CSTRING name = repository != nullptr ? repository->GetImplementationName(creator.Get()) : CSTRING();
    LOG(sound2, 3, "Speaker is using %s.", name.GetText());
    WAVEOUT_DEVICE_HANDLE device = creator->CreateDevice(this, thread_);
    if (!device) return false;
    device_.reset(new WAVEOUT_PLAY_SAFE(this, thread_, std::move(device)));
    device_->SetFormat(configuration);
    return true;
}

// Does nothing while a wait is already held, so callers may repeat it without registering a second
// handler.
void SPEAKER::RegisterWait() {
    if (thread_ == nullptr || activity_ == nullptr || !wait_.IsEmpty()) return;
    wait_ = thread_->AddWaitHandler(new PUMP_HANDLER(*this), activity_->GetActiveEvent(), 0, nullptr);
}

void SPEAKER::CancelWait() {
    wait_.Reset(WORKER_THREAD::CALL_WAIT);
    wait_ = CALLBACK_HOLDER();
}

void SPEAKER::Start() {
    if (started_ || !device_) return;
    started_ = true;
    device_->Start();
    RegisterWait();
}

void SPEAKER::Stop() {
    if (!started_) return;
    // Cleared before the device closes: buffers that come back from then on are still released and
    // counted down, but OnBufferDone no longer refills the device.
    started_ = false;
    CancelWait();
    device_->Close();
}

int32_t SPEAKER::Pull(SOUND_BUFFER_OWNER* out, int32_t) {
    SOUND_NODE* input = GetInput(0);
    if (input == nullptr) return PULL_NOT_PULLABLE;
    for (;;) {
        SOUND_BUFFER_OWNER buffer;
        const int32_t result = input->Pull(&buffer, 0);
        // A delivered result without a buffer becomes "nothing yet", so a caller that sees
        // PULL_DELIVERED can count on the input having supplied data.
        if (!buffer) return result == PULL_DELIVERED ? PULL_NOTHING_YET : result;
        if (!buffer->IsControl()) return ProcessPulled(std::move(buffer), out);
        if (device_) {
            device_->QueueControl(std::move(buffer));
        }
    }
}

int32_t SPEAKER::Pump() {
    SOUND_BUFFER_OWNER buffer;
    while (Pull(&buffer, 0) == PULL_DELIVERED && buffer) {
        // Counted before the hand-over, so a completion arriving from inside PlayBuffer finds its
        // buffer already included. A refusal takes both counts back.
        ++buffersAtDevice_;
        ++buffersHanded_;
        const int32_t free = device_->PlayBuffer(buffer);
        if (free < 0) {
            --buffersAtDevice_;
            --buffersHanded_;
            ReleaseBuffer(std::move(buffer), RELEASE_REFUSED);
            CancelWait();
            return 0;
        }
        // With answers of 2, 1 and 0 free slots, three buffers go out and the loop ends here. The
        // wait must go too: the event stays set while audio is queued and would keep firing with
        // no room to fill.
        if (free == 0) {
            CancelWait();
            return 0;
        }
        if (activity_->GetMask() == 0) return 1;
    }
    return 1;
}

void SPEAKER::OnBufferDone(SOUND_BUFFER_OWNER buffer) {
    // The flag stops a completion raised while this one is refilling the device from starting a
    // nested refill; the nested call only releases its buffer.
    if (started_ && !inBufferDone_ && device_) {
        inBufferDone_ = true;
        if (device_->HasFreeSlot()) {
            if (!IsWaiting()) {
                // Either no queue has audio or the pump ran dry with room left. A pump that
                // returns 0 needs nothing more, as it has already settled the wait.
                if (activity_->GetMask() == 0 || Pump() == 1) {
                    if (keepAlive_ == 0) {
                        RegisterWait();
                    } else {
                        PlaySilence();
                    }
                }
            } else if (keepAlive_ > 0 && activity_->GetMask() == 0) {
                PlaySilence();
                CancelWait();
            }
        }
        inBufferDone_ = false;
    }
    if (!buffer) return;
    // Silence was never added to the count, so taking it off here would drive the count below the
    // real number of audio buffers.
    if ((buffer->flags & SOUND_BUFFER_SILENCE) == 0) --buffersAtDevice_;
    ReleaseBuffer(std::move(buffer), RELEASE_PLAYED);
}

// Fills every free slot, so the completions of these buffers keep calling OnBufferDone, where new
// audio is picked up without the wait.
void SPEAKER::PlaySilence() {
    if (pool_ == nullptr || deviceFormat_ == nullptr || !device_) return;
    for (;;) {
        SOUND_BUFFER_OWNER silence = pool_->AllocData(deviceFormat_, nullptr, -1);
        if (!silence) return;
        silence->ClearFrom(0, false);
        silence->flags |= SOUND_BUFFER_SILENCE;
        const int32_t free = device_->PlayBuffer(silence);
        if (free < 0) {
            ReleaseBuffer(std::move(silence), RELEASE_REFUSED);
            return;
        }
        if (free == 0) return;
    }
}

void SPEAKER::AddKeepAlive() {
    const uint32_t before = keepAlive_++;
    // Only the step from 0 to 1 on an idle speaker has to act. If audio is flowing, OnBufferDone
    // sees the count when the queues run empty.
    if (before == 0 && IsWaiting()) {
        PlaySilence();
        CancelWait();
    }
}

void SPEAKER::ReleaseKeepAlive() {
    // The count is unsigned; a surplus release stops at 0 instead of wrapping to a huge value.
    if (keepAlive_ > 0) --keepAlive_;
}

void SPEAKER::OnPowerResumeTimer(const TIMER_PAYLOAD*) {
    const int64_t now = WallClockNow();
    // Compares the gap between two ticks, not the total running time, because the mark moves on
    // each tick. With a threshold of 5 and a last check at 100, a tick at 105 does nothing and one
    // at 106 closes the device.
    if (now - lastResumeCheck_ > resumeThreshold_) {
        LOG(sound2, 3, "SPEAKER::OnPowerResumeTimer");
        CloseWaveoutDevice();
    }
    lastResumeCheck_ = now;
}

void SPEAKER::CloseWaveoutDevice() {
    if (device_) device_->Close();
    LOG(sound2, 3, "SPEAKER::CloseWaveoutDevice");
}

void SPEAKER::OnPowerResume(const EMPTY_EVENT_PAYLOAD*) {
    if (thread_ == nullptr) return;
    if (thread_->IsCurrentThread()) {
        CloseWaveoutDevice();
        return;
    }
    // The posted call holds the shared cell rather than this object, so it can run after the
    // speaker has been destroyed and then finds null.
    std::shared_ptr<std::atomic<SPEAKER*>> self = self_;
    WORKER_THREAD::CallOnThread(thread_, WORKER_THREAD::CALL_ALWAYS_POST, [self]() {
        if (SPEAKER* speaker = self->load()) speaker->CloseWaveoutDevice();
    });
}
