/*
 * Takes one sentence from the client through an engine and a sound bridge to playback, reports the
 * end once and then destroys itself. Normally PrepareToSay makes the bridge and starts the engine,
 * and Say starts playback; with a prerecorded engine no bridge is made and Say starts the engine.
 * The engine's end and the end of playback may come in either order, and the second of them
 * finishes the client. DropBridge, ToTTSManager_Finished and StoreFinal may free the object, so
 * code that goes on after them relies on another state not being final yet.
 */
#include "drivers/speech/tts_controller.h"

#include "basic/debug_logger.h"
#include "config/config_getters.h"
#include "drivers/speech/sound_lock.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/itts_engine.h"
#include "platform/event.h"

namespace {

std::atomic<int32_t> g_lastId{0};
std::atomic<TTS_CONTROLLER::DESTROY_HOOK> g_destroyHook{nullptr};

// A reference to an engine that the repository counts: taken up and given
// back.
bool AddEngineRef(ITTS_ENGINE* engine) {
    // False means that no reference was counted, so none may be given back.
    REPOSITORY* repository = GetRepository();
    return repository && repository->AddRef(ITTS_ENGINE::NAME(), engine) != nullptr;
}

void ReleaseEngineRef(ITTS_ENGINE* engine) {
    if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(ITTS_ENGINE::NAME(), engine);
}

}  // namespace

// The engine for one call, with a reference of its own, so that a release
// by another party meanwhile cannot free it; touches the controller only
// when it is made.
class TTS_CONTROLLER::ENGINE_CALL {
public:
    explicit ENGINE_CALL(TTS_CONTROLLER* controller) {
        // ReleaseEngine clears the pointer under this lock before it gives the reference back, so
        // an engine found here is still referenced while AddEngineRef runs.
        std::lock_guard<std::mutex> guard(controller->engineLock_);
        engine_ = controller->engine_;
        counted_ = engine_ && controller->engineCounted_ && AddEngineRef(engine_);
    }
    ~ENGINE_CALL() {
        if (counted_) ReleaseEngineRef(engine_);
    }
    ENGINE_CALL(const ENGINE_CALL&) = delete;
    ENGINE_CALL& operator=(const ENGINE_CALL&) = delete;

    explicit operator bool() const { return engine_ != nullptr; }
    ITTS_ENGINE* operator->() const { return engine_; }

private:
    ITTS_ENGINE* engine_ = nullptr;
    bool counted_ = false;
};

void TTS_CONTROLLER::SetDestroyHook(DESTROY_HOOK hook) { g_destroyHook.store(hook); }

TTS_CONTROLLER::TTS_CONTROLLER(ITTS_ENGINE* engine) : id_(++g_lastId) {
    debugHelper_.Acquire();
    event_.reset(platform::CreateEvent(true, false));
    engine_ = engine;
    engineCounted_ = engine && AddEngineRef(engine);
    soundGraph_.Acquire();
    logging_ = GetConfigBool("tts", "controller_logging", false);
    normalPriorityPrepare_ = GetConfigBool("tts", "normal_priority_prepare", false);
    prerecorded_ = engine && engine->IsPrerecorded() != 0;
    soundThread_ = GetSoundSystemThread();
    if (THREAD_SERVER* server = GetThreadServer()) mainThread_ = server->GetMainThread();
}

TTS_CONTROLLER::~TTS_CONTROLLER() {
    LogStep("~TTS_CONTROLLER");
    const STATES finalStates = GetStates();
    ReleaseEngine();
    if (bridge_) bridge_->Release();
    soundGraph_.Release();
    sayDoneFunctor_.reset();
    event_.reset();
    debugHelper_.Release();
    // Told last, so whoever waits for it sees everything the controller held released.
    if (DESTROY_HOOK hook = g_destroyHook.load()) hook(id_, finalStates);
}

TTS_CONTROLLER::STATES TTS_CONTROLLER::GetStates() const {
    return STATES{engineState_.load(), clientState_.load(), bridgeState_.load(), soundState_.load()};
}

void TTS_CONTROLLER::LogStep(const char* step) const {
    if (logging_) LOG(sound2, 3, "TTS_CONTROLLER(%d)::%s", id_, step);
}

// 0 counts as final because that party never took part: a prerecorded sentence ends with E 5, K 6,
// B 0 and S 0.
bool TTS_CONTROLLER::IsDone() const {
    const int32_t e = engineState_.load();
    const int32_t k = clientState_.load();
    const int32_t b = bridgeState_.load();
    const int32_t s = soundState_.load();
    return (e == 0 || e == 5) && (b == 0 || b == 7) && (k == 0 || k == 6) && (s == 0 || s == 4);
}

// Example: with E 5, K 6, B 7 and S 3, storing S 4 passes the test and destroys the object. Were E
// still 4, this would return false and the later store of E 5 would do it.
bool TTS_CONTROLLER::StoreFinal(std::atomic<int32_t>& state, int32_t value) {
    bool destroy = false;
    {
        THREAD_PAUSE_GUARD lock(soundThread_);
        std::lock_guard<std::mutex> guard(finalLock_);
        state.store(value);
        if (!destroying_ && IsDone()) destroying_ = destroy = true;
    }
    // Done after the block has ended, since finalLock_ is a member and must be unlocked before the
    // object is freed.
    if (destroy) delete this;
    return destroy;
}

// A second call finds null and does nothing. The reference is given back outside engineLock_,
// which is not recursive and would deadlock if the release led back into an engine call.
void TTS_CONTROLLER::ReleaseEngine() {
    ITTS_ENGINE* engine = nullptr;
    bool counted = false;
    {
        std::lock_guard<std::mutex> guard(engineLock_);
        engine = engine_;
        counted = engineCounted_;
        engine_ = nullptr;
    }
    if (engine && counted) ReleaseEngineRef(engine);
}

// --- Bridge input ---

int32_t TTS_CONTROLLER::PutSamples(const int16_t* samples, uint32_t count) {
    // DropBridge detaches the bridge under the same lock, so it is not released during the write;
    // afterwards the result is -1.
    std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
    return bridge_ ? bridge_->PutSamples(samples, count) : -1;
}

int32_t TTS_CONTROLLER::PutData(const void* data, uint32_t length) {
    std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
    return bridge_ ? bridge_->PutData(data, length) : -1;
}

int32_t TTS_CONTROLLER::SetEngineParameter(int32_t a, int32_t b) {
    ENGINE_CALL engine(this);
    return engine ? engine->SetParameter(a, b) : 0;
}

int32_t TTS_CONTROLLER::GetSampleRate() {
    ENGINE_CALL engine(this);
    return engine ? engine->GetSampleRate() : 0;
}

// --- Internal steps ---

void TTS_CONTROLLER::ToEngine_Say(const SPEECH_REQUEST& request) {
    LogStep("ToEngine_Say");
    // The engine may end the sentence before Say returns, and the
    // controller may then be gone: what follows uses copies only.
    const SPEECH_REQUEST sentence(request);
    ITTS_DEBUG_HELPER* helper = debugHelper_.Get();
    // Set before the call: a SayEnded from within Say moves E from 1 to 3, and a later store would
    // overwrite that.
    engineState_.store(1);
    {
        ENGINE_CALL engine(this);
        if (engine) engine->Say(this, sentence);
    }
    if (helper) helper->Checkpoint(ITTS_DEBUG_HELPER::CHECKPOINT_ENGINE_SAY_CALLED, &sentence);
}

// False only when this call moved E from 1 to 2 and asked the engine to stop; the bridge is then
// left for SayEnded to drop. An engine not started goes straight to 5. Any other state stays as it
// is and gives true.
bool TTS_CONTROLLER::ToEngine_Stop() {
    LogStep("ToEngine_Stop");
    int32_t expected = 0;
    if (engineState_.compare_exchange_strong(expected, 5)) {
        ReleaseEngine();
        return true;
    }
    expected = 1;
    if (engineState_.compare_exchange_strong(expected, 2)) {
        ENGINE_CALL engine(this);
        if (engine) engine->Stop();
        return false;
    }
    return true;
}

void TTS_CONTROLLER::CreateBridge() {
    LogStep("CreateBridge");
    SOUND_SYSTEM::SOUND_BRIDGE* bridge = soundGraph_ ? soundGraph_->CreateBridge(this) : nullptr;
    std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
    if (!bridge) {
        // Nothing will play: the sound side counts as done.
        LOG(sound2, 1, "TTS_CONTROLLER(%d)::CreateBridge no sound bridge", id_);
        bridgeState_.store(7);
        soundState_.store(4);
        return;
    }
    bridgeState_.store(1);
    soundState_.store(1);
    bridge_ = bridge;
}

void TTS_CONTROLLER::DropBridge() {
    LogStep("DropBridge");
    SOUND_SYSTEM::SOUND_BRIDGE* bridge = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
        const int32_t state = bridgeState_.load();
        // B turns 6 under the lock, so a second caller returns here and the bridge is released
        // once.
        if (state == 6 || state == 7) return;
        bridgeState_.store(6);
        bridge = bridge_;
        bridge_ = nullptr;
    }
    if (bridge) bridge->Release();
    StoreFinal(bridgeState_, 7);
}

// Works as a pair with ToBridge_Start, and whichever comes second returns true. Start first: B
// goes 1, 3, then 5 here. End first: B goes 1, 2 here, then 5 in ToBridge_Start. Until both have
// happened the bridge is still needed.
bool TTS_CONTROLLER::ToBridge_SayEnded() {
    LogStep("ToBridge_SayEnded");
    std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
    const int32_t state = bridgeState_.load();
    if (state == 1) {
        bridgeState_.store(2);
        if (bridge_) bridge_->EndInput();
        return false;
    }
    if (state == 3 || state == 4) {
        bridgeState_.store(5);
        if (bridge_) bridge_->EndInput();
        return true;
    }
    return false;
}

bool TTS_CONTROLLER::ToBridge_Start() {
    LogStep("ToBridge_Start");
    std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
    const int32_t state = bridgeState_.load();
    if (state != 1 && state != 2) return false;
    bridgeState_.store(state == 1 ? 3 : 5);
    if (bridge_) queue_ = bridge_->Start(NewCallback(this, &TTS_CONTROLLER::FromSoundSystem_Finished));
    return state == 2;
}

void TTS_CONTROLLER::ToTTSManager_Finished() {
    // SayEnded_MT, FromSoundSystem_Finished and Stop_ByTTSManager can all get here; the first one
    // in invokes the functor.
    if (finishing_.exchange(true)) return;
    LogStep("ToTTSManager_Finished");
    // K stays 5 while the functor runs, which is not final, so the controller outlives the call. A
    // stop requested from within it does nothing.
    clientState_.store(5);
    if (sayDoneFunctor_) {
        if (logging_) LOG(sound2, 3, "TTS_CONTROLLER(%d) calling say done functor", id_);
        sayDoneFunctor_->Invoke();
    }
    StoreFinal(clientState_, 6);
}

// --- Client operations ---

void TTS_CONTROLLER::SetSayDoneFunctor(SAY_DONE_FUNCTOR* functor) {
    THREAD_PAUSE_GUARD lock(soundThread_);
    // The controller owns the functor. Resetting the pointer to the object it already holds would
    // delete that object and keep its address.
    if (functor != sayDoneFunctor_.get()) sayDoneFunctor_.reset(functor);
    clientState_.store(1);
}

void TTS_CONTROLLER::PrepareToSay(const SPEECH_REQUEST& request) {
    LogStep("PrepareToSay");
    clientState_.store(2);
    if (prerecorded_) {
        request_ = request;
        return;
    }
    // The bridge comes before the engine is started, because samples may arrive during the
    // engine's Say.
    CreateBridge();
    THREAD_PAUSE_GUARD lock(soundThread_);
    {
        ENGINE_CALL engine(this);
        // Unless the switch asks for normal priority, preparation already runs raised; Say raises
        // it in either case.
        if (engine) engine->SetRaisedPriority(!normalPriorityPrepare_);
    }
    ToEngine_Say(request);
}

void TTS_CONTROLLER::Say() {
    LogStep("Say");
    clientState_.store(3);
    THREAD_PAUSE_GUARD lock(soundThread_);
    if (prerecorded_) {
        ToEngine_Say(request_);
        return;
    }
    {
        ENGINE_CALL engine(this);
        if (engine) engine->SetRaisedPriority(true);
    }
    // True when the engine ended during preparation: all input is already in the bridge.
    if (ToBridge_Start()) DropBridge();
}

void TTS_CONTROLLER::Stop_ByTTSManager() {
    LogStep("Stop_ByTTSManager");
    THREAD_PAUSE_GUARD lock(soundThread_);
    const int32_t client = clientState_.load();
    // Playback has not been started, so this call does the sound side's part itself instead of
    // waiting for FromSoundSystem_Finished.
    if (client == 1 || client == 2) {
        clientState_.store(4);
        if (prerecorded_) {
            ReleaseEngine();
            engineState_.store(5);
        } else if (ToEngine_Stop()) {
            DropBridge();
        }
        // S is stored before E is read. If SayEnded_MT has already run, this call finishes the
        // client; if it runs later, it finds S at 4 and does so. K is 4 here, so a plain store
        // without the final test is enough.
        soundState_.store(4);
        const int32_t engine = engineState_.load();
        if (engine == 4 || engine == 5) ToTTSManager_Finished();
    } else if (client == 3) {
        clientState_.store(4);
        SOUND_SYSTEM::SOUND_QUEUE* queue = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
            queue = queue_;
        }
        if (queue && soundGraph_) soundGraph_->StopQueue(queue, 0, 4);
        ToEngine_Stop();
    }
}

// --- Engine and sound notifications ---

void TTS_CONTROLLER::SayEnded() {
    LogStep("SayEnded");
    ReleaseEngine();
    int32_t expected = 1;
    // Leaves a 2 in place, so that a stopped sentence drops its bridge below even if playback
    // never started.
    engineState_.compare_exchange_strong(expected, 3);
    if (!prerecorded_) {
        if (engineState_.load() == 2) {
            DropBridge();
        } else if (ToBridge_SayEnded()) {
            DropBridge();
        }
    }
    // For a sentence in progress E is 2 or 3 here, neither of them final, so the object survives
    // DropBridge and lives until SayEnded_MT has run.
    RunOnThread(mainThread_, [this]() { SayEnded_MT(); });
}

void TTS_CONTROLLER::SayEnded_MT() {
    LogStep("SayEnded_MT");
    THREAD_PAUSE_GUARD lock(soundThread_);
    engineState_.store(4);
    const int32_t sound = soundState_.load();
    // Finishing comes before E turns 5: with E at 4 the store of K 6 cannot destroy the object,
    // which the next line still uses.
    if (sound == 3 || sound == 4 || prerecorded_) ToTTSManager_Finished();
    StoreFinal(engineState_, 5);
}

void TTS_CONTROLLER::FromSoundSystem_Finished() {
    LogStep("FromSoundSystem_Finished");
    THREAD_PAUSE_GUARD lock(soundThread_);
    soundState_.store(3);
    const int32_t engine = engineState_.load();
    if (engine == 4 || engine == 5) ToTTSManager_Finished();
    StoreFinal(soundState_, 4);
}

void TTS_CONTROLLER::Stop_ByBridge() {
    LogStep("Stop_ByBridge");
    {
        std::lock_guard<std::recursive_mutex> guard(bridgeLock_);
        const int32_t state = bridgeState_.load();
        // A bridge being dropped keeps its state.
        if (state >= 1 && state <= 3) bridgeState_.store(4);
    }
    ToEngine_Stop();
}
