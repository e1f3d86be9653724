/*
 * Keeps the common life cycle of wave-out devices: the hold on program shut-down and a
 * process-wide list of devices that were released but still exist. Releasing here only marks and
 * lists a device; deleting it is left to the derived class or to AbandonReleased, and the
 * destructor takes it off the list. One mutex guards the list, since devices of different threads
 * share it.
 */
#include "drivers/sound/waveout_device.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "kvcore/interface/director_phase.h"

namespace {

// Devices given up (Release) and not deleted yet, of every thread.
std::mutex g_releasedLock;
std::vector<WAVEOUT_DEVICE*>& Released() {
    static std::vector<WAVEOUT_DEVICE*> devices;
    return devices;
}

}  // namespace

WAVEOUT_DEVICE::WAVEOUT_DEVICE(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread) : owner_(owner), thread_(thread) {
    if (director_.Acquire()) director_->LockPhase(&phaseLock_, PHASE_NO_MORE_INPUT);
}

WAVEOUT_DEVICE::~WAVEOUT_DEVICE() {
    phaseLock_.Reset(0);
    // Only a released device is on the list.
    if (!closing_) return;
    std::lock_guard<std::mutex> guard(g_releasedLock);
    std::vector<WAVEOUT_DEVICE*>& released = Released();
    released.erase(std::remove(released.begin(), released.end(), this), released.end());
}

void WAVEOUT_DEVICE::SetFormat(const SOUND_CONFIGURATION&) {}

void WAVEOUT_DEVICE::Start() {}

void WAVEOUT_DEVICE::Release() {
    // A second call must not list the device twice.
    if (closing_) return;
    closing_ = true;
    std::lock_guard<std::mutex> guard(g_releasedLock);
    Released().push_back(this);
}

void WAVEOUT_DEVICE::AbandonReleased(const WORKER_THREAD* thread) {
    for (;;) {
        WAVEOUT_DEVICE* device = nullptr;
        {
            // The lock ends with this scope because the destructor takes the same mutex, which one
            // thread cannot lock twice. Each deletion changes the list, so the search then starts
            // over.
            std::lock_guard<std::mutex> guard(g_releasedLock);
            for (WAVEOUT_DEVICE* candidate : Released()) {
                if (candidate->thread_ == thread) {
                    device = candidate;
                    break;
                }
            }
        }
        if (device == nullptr) return;
        // Its destructor takes it off the list.
        delete device;
    }
}

int32_t WAVEOUT_DEVICE::CountReleased(const WORKER_THREAD* thread) {
    std::lock_guard<std::mutex> guard(g_releasedLock);
    const std::vector<WAVEOUT_DEVICE*>& released = Released();
    return static_cast<int32_t>(std::count_if(released.begin(), released.end(),
                                              [thread](const WAVEOUT_DEVICE* device) { return device->thread_ == thread; }));
}

void WAVEOUT_DEVICE::HandBack(SOUND_BUFFER_OWNER buffer, int32_t closingCode) {
    if (closing_ || owner_ == nullptr) {
        ReleaseBuffer(std::move(buffer), closingCode);
        return;
    }
    owner_->OnBufferDone(std::move(buffer));
}
