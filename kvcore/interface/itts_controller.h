// ITTS_CONTROLLER: carries one spoken sentence from the client's request
// until it has been heard or stopped. The client (main thread), the speech
// engine (its own thread or the sound thread), the sound bridge and the
// sound system each move the controller on; it destroys itself once all of
// them are done, so nobody deletes it from outside.
//
// ITTS_CONTROLLER_SERVER makes controllers.
#pragma once

#include <cstdint>

#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/handle.h"

class ITTS_ENGINE;
class SPEECH_REQUEST;
class WORKER_THREAD;

// Called once when the sentence has been heard or stopped.
typedef CALLBACK_OBJECT<void()> SAY_DONE_FUNCTOR;

class ITTS_CONTROLLER {
public:
    // The thread whose hold at a safe point is the controller's lock (the
    // sound system's thread); null when there is none.
    virtual WORKER_THREAD* GetLock() = 0;
    // A manual-reset event, not signalled, for the engine's use.
    virtual platform::HANDLE GetEvent() = 0;
    // Sound data of a synthesising engine, handed to the sound bridge; -1
    // without a bridge.
    virtual int32_t PutSamples(const int16_t* samples, uint32_t count) = 0;
    virtual int32_t PutData(const void* data, uint32_t length) = 0;
    // The engine has finished the sentence (any thread).
    virtual void SayEnded() = 0;
    // Passes an engine parameter on to the engine.
    virtual int32_t SetEngineParameter(int32_t a, int32_t b) = 0;
    // The bridge has stopped by itself.
    virtual void Stop_ByBridge() = 0;
    // The sample rate of the engine's audio, which the bridge plays (0 when
    // unknown).
    virtual int32_t GetSampleRate() = 0;
    // Takes the functor over; a different functor set before is destroyed.
    virtual void SetSayDoneFunctor(SAY_DONE_FUNCTOR* functor) = 0;
    virtual void PrepareToSay(const SPEECH_REQUEST& request) = 0;
    virtual void Say() = 0;
    // The client stops the sentence.
    virtual void Stop_ByTTSManager() = 0;

protected:
    virtual ~ITTS_CONTROLLER() = default;
};

class ITTS_CONTROLLER_SERVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A new controller for the engine (which it counts up); it owns itself.
    virtual ITTS_CONTROLLER* CreateController(ITTS_ENGINE* engine) = 0;
};
