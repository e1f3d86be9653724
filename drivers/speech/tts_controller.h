// TTS_CONTROLLER: the speech controller. Four state variables record how
// far each party is: the engine E, the client K, the sound bridge B and the
// sound system S.
//
//   E  0 not started, 1 saying, 2 stop asked while saying, 3 say ended while
//      saying, 4 say end seen on the main thread, 5 engine released
//   K  0 none, 1 say-done functor set, 2 prepared, 3 saying, 4 stopped,
//      5 finishing, 6 finished
//   B  0 none, 1 created, 2 input ended before start, 3 started while input
//      runs, 4 stopped by the bridge, 5 input ended and started, 6 dropping,
//      7 dropped
//   S  0 none, 1 bridge created, 3 playback finished, 4 done
//
// The controller destroys itself when E is 0 or 5, K 0 or 6, B 0 or 7 and
// S 0 or 4. That test runs right after each of the four last changes
// (E <- 5, B <- 7, K <- 6, S <- 4), each made together with its test under
// the controller's lock (the sound thread held at a safe point), so exactly
// one party destroys it. The client's operations run their engine and
// bridge steps under the same lock; SayEnded, which an engine may call from
// any thread, takes none of its own and hands its second half to the main
// thread. Logs on "sound2" when "tts" "controller_logging" is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "basic/handle_owner.h"
#include "drivers/speech/speech_request.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/itts_controller.h"
#include "kvcore/interface/itts_debug_helper.h"
#include "kvcore/interface/service_ref.h"

class TTS_CONTROLLER final : public ITTS_CONTROLLER {
public:
    struct STATES {
        int32_t engine;
        int32_t client;
        int32_t bridge;
        int32_t sound;
    };
    // Called by every controller at the end of its destruction, with its id
    // and the states it ended in (for diagnostics and tests); null for none.
    typedef void (*DESTROY_HOOK)(int32_t id, const STATES& states);
    static void SetDestroyHook(DESTROY_HOOK hook);

    // Counts the engine up (it may be null: nothing is then said).
    explicit TTS_CONTROLLER(ITTS_ENGINE* engine);

    WORKER_THREAD* GetLock() override { return soundThread_; }
    platform::HANDLE GetEvent() override { return event_.get(); }
    int32_t PutSamples(const int16_t* samples, uint32_t count) override;
    int32_t PutData(const void* data, uint32_t length) override;
    void SayEnded() override;
    int32_t SetEngineParameter(int32_t a, int32_t b) override;
    void Stop_ByBridge() override;
    // The engine's (0 once it is released, or without one).
    int32_t GetSampleRate() override;
    void SetSayDoneFunctor(SAY_DONE_FUNCTOR* functor) override;
    void PrepareToSay(const SPEECH_REQUEST& request) override;
    void Say() override;
    void Stop_ByTTSManager() override;

    int32_t GetId() const { return id_; }
    STATES GetStates() const;
    bool IsPrerecorded() const { return prerecorded_; }

private:
    class ENGINE_CALL;

    ~TTS_CONTROLLER() override;

    // Internal steps.
    void ToEngine_Say(const SPEECH_REQUEST& request);
    bool ToEngine_Stop();
    void CreateBridge();
    void DropBridge();
    // True when the bridge must be dropped next (done by the caller, with
    // the bridge lock no longer held).
    bool ToBridge_SayEnded();
    bool ToBridge_Start();
    void ToTTSManager_Finished();
    void SayEnded_MT();
    void FromSoundSystem_Finished();

    // Gives the engine reference back (once).
    void ReleaseEngine();
    // Stores one of the four last changes and runs the final test, under
    // the lock; true when the controller destroyed itself (the caller must
    // not touch it any more).
    bool StoreFinal(std::atomic<int32_t>& state, int32_t value);
    bool IsDone() const;
    void LogStep(const char* step) const;

    SERVICE_REF<ITTS_DEBUG_HELPER> debugHelper_;
    std::atomic<int32_t> engineState_{0};
    std::atomic<int32_t> clientState_{0};
    std::atomic<int32_t> bridgeState_{0};
    std::atomic<int32_t> soundState_{0};
    const int32_t id_;
    bool logging_ = false;
    HANDLE_OWNER event_;
    // The engine while it is held; engineCounted_ when the repository
    // counts the reference.
    std::mutex engineLock_;
    ITTS_ENGINE* engine_ = nullptr;
    bool engineCounted_ = false;
    bool prerecorded_ = false;
    bool normalPriorityPrepare_ = false;
    // Bridge, its state changes and the queue handle.
    std::recursive_mutex bridgeLock_;
    SOUND_SYSTEM::SOUND_BRIDGE* bridge_ = nullptr;
    std::unique_ptr<SAY_DONE_FUNCTOR> sayDoneFunctor_;
    SPEECH_REQUEST request_;
    SERVICE_REF<SOUND_SYSTEM::IOVU_SOUND_GRAPH> soundGraph_;
    SOUND_SYSTEM::SOUND_QUEUE* queue_ = nullptr;

    WORKER_THREAD* soundThread_ = nullptr;
    WORKER_THREAD* mainThread_ = nullptr;
    std::atomic<bool> finishing_{false};
    // Guards the final test together with the lock.
    std::mutex finalLock_;
    bool destroying_ = false;
};
