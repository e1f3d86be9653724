#include "drivers/sound/sound_system.h"

#include <memory>

#include "basic/implementation_registry.h"
#include "filesys/file_stream.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/director_phase.h"

namespace SOUND_SYSTEM {
namespace {

class SOUND_SYSTEM_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new OVU_SOUND_GRAPH(); }
};

OVU_SOUND_GRAPH* g_soundSystem = nullptr;

// Looks the sound system up once; the reference is kept until shut-down.
void KeepSoundSystem(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository == nullptr || g_soundSystem != nullptr) return;
    SERVICE_OBJECT* service = repository->GetService(IOVU_SOUND_GRAPH::NAME());
    g_soundSystem = dynamic_cast<OVU_SOUND_GRAPH*>(service);
    // Another implementation of the interface (a test's) is not kept.
    if (service != nullptr && g_soundSystem == nullptr) repository->ReleaseService(IOVU_SOUND_GRAPH::NAME(), service);
}

void ReleaseSoundSystem() {
    OVU_SOUND_GRAPH* system = g_soundSystem;
    g_soundSystem = nullptr;
    REPOSITORY* repository = GetRepository();
    if (system != nullptr && repository != nullptr) repository->ReleaseService(IOVU_SOUND_GRAPH::NAME(), system);
}

SOUND_SYSTEM_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IOVU_SOUND_GRAPH::NAME(), "OVU_SOUND_GRAPH", 2);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &KeepSoundSystem, &ReleaseSoundSystem, 100);

// Notifies and deletes a completion on the main thread (at once without
// one, or when already there).
void CompleteOnMainThread(SOUND_DONE_CALLBACK* done) {
    if (done == nullptr) return;
    std::shared_ptr<SOUND_DONE_CALLBACK> owned(done);
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    auto notify = [owned]() { owned->Invoke(); };
    if (main == nullptr) {
        notify();
        return;
    }
    WORKER_THREAD::CallOnThread(main, WORKER_THREAD::CALL_ALWAYS_POST, notify);
}

}  // namespace

OVU_SOUND_GRAPH* GetSoundSystem() { return g_soundSystem; }

OVU_SOUND_GRAPH::OVU_SOUND_GRAPH() = default;

OVU_SOUND_GRAPH::~OVU_SOUND_GRAPH() = default;

SOUND_BRIDGE* OVU_SOUND_GRAPH::CreateBridge(ITTS_CONTROLLER*) {
    // Speech bridges come with the speech bridge of the effect server.
    return nullptr;
}

bool OVU_SOUND_GRAPH::Play(int32_t, int32_t, FILE_STREAM* stream, uint32_t, SOUND_DONE_CALLBACK* done) {
    // Not running: nothing plays, the request ends at once.
    delete stream;
    CompleteOnMainThread(done);
    return false;
}

void OVU_SOUND_GRAPH::Stop(int32_t) {}

void OVU_SOUND_GRAPH::StopQueue(SOUND_QUEUE*, int32_t, int32_t) {}

void OVU_SOUND_GRAPH::SetCompressorSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) {
    compressors_.SetSettings(index, settings);
}

void OVU_SOUND_GRAPH::SetCompressorEnabled(int32_t index, bool enabled) {
    compressors_.SetVoiceEnabled(index, enabled);
    ApplyCompressors();
}

void OVU_SOUND_GRAPH::ApplyCompressors() {
    if (working_) compressors_.Apply();
}

}  // namespace SOUND_SYSTEM
