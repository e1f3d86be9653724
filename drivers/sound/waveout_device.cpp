#include "drivers/sound/waveout_device.h"

#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/service_ref.h"

WAVEOUT_DEVICE::WAVEOUT_DEVICE(WAVEOUT_DEVICE_OWNER* owner, WORKER_THREAD* thread) : owner_(owner), thread_(thread) {
    SERVICE_REF<IPROGRAM_DIRECTOR> director;
    if (director.Acquire()) director->LockPhase(&phaseLock_, PHASE_NO_MORE_INPUT);
}

WAVEOUT_DEVICE::~WAVEOUT_DEVICE() { phaseLock_.Reset(0); }

void WAVEOUT_DEVICE::SetFormat(const SOUND_CONFIGURATION&) {}

void WAVEOUT_DEVICE::Start() {}

void WAVEOUT_DEVICE::Release() { closing_ = true; }

void WAVEOUT_DEVICE::HandBack(SOUND_BUFFER_OWNER buffer, int32_t closingCode) {
    if (closing_ || owner_ == nullptr) {
        ReleaseBuffer(std::move(buffer), closingCode);
        return;
    }
    owner_->OnBufferDone(std::move(buffer));
}
