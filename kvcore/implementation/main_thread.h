// MAIN_THREAD: the framework thread object of the application's main
// thread. It does not start a thread of its own: the application shell
// runs it on its thread (THREAD_SERVER::RunMainThread). Its loop is the
// MAIN_THREAD_LOOP, on the main thread reactor's wait set when that
// service exists; it adds idle tasks, tick and frame listeners and the
// low-performance switch.
//
//     IDLE_TASK_SPEC spec{"poi_index", 100, 0, -1, -1};
//     CALLBACK_HOLDER task = main->AddIdleTask(NewCallback(this, &POI::IndexStep), spec, 0, nullptr);
//     ...
//     task.Reset(2);  // removed; a running idle round ends
#pragma once

#include "kvcore/implementation/frame_listeners.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/worker_thread.h"

class IMAIN_THREAD_REACTOR;
class MAIN_THREAD_LOOP;

class MAIN_THREAD : public WORKER_THREAD {
public:
    static constexpr const char* NAME_TEXT = "main";

    // Names the calling thread the main thread (its TLS record).
    MAIN_THREAD(THREAD_SERVER* server, uint32_t tlsIndex);
    // Destroys the loop, then gives the reactor service back.
    ~MAIN_THREAD() override;

    // Takes the caller's OS thread object (not owned; the one made with
    // this object never ran and is destroyed) and runs the thread's body on
    // the calling thread until the loop ends. A configuration step that
    // found no director when the loop was made is registered here.
    void Run(THREAD* caller) override;
    // Creates the loop, lets the reactor service register its phase
    // callbacks and has the thread's configuration applied when ConfigReady
    // is entered. The thread server is made before the director, so the
    // loop is usually made without one: the step then waits for Run.
    void CreateLoop() override;
    // Clears the loop's running flag: the main loop ends after its round.
    // CloseStart ends the main loop this way, the quit the basic loop.
    void StopMainLoop();

    // Registrations on the main thread (CallOnThread with `callFlags`); each
    // takes the callback over. `second`, when given, receives the holder too.
    CALLBACK_HOLDER AddIdleTask(IDLE_TASK_CALLBACK* callback, const IDLE_TASK_SPEC& spec, uint32_t callFlags,
                                CALLBACK_HOLDER* second);
    CALLBACK_HOLDER AddTickListener(TICK_LISTENER* callback, const TICK_LISTENER_SPEC& spec, uint32_t callFlags,
                                    CALLBACK_HOLDER* second);
    // `word` 0: the early list, else the late list.
    CALLBACK_HOLDER AddFrameListener(FRAME_LISTENER* callback, uint32_t word, uint32_t callFlags,
                                     CALLBACK_HOLDER* second);

    // The frame pacer's low-performance burst on or off.
    void EnterLowPerformance();
    void LeaveLowPerformance();
    // Forgets held keys and touches and drops input queued before now.
    void ResetInputWatch();

    MAIN_THREAD_LOOP* GetMainLoop() const;
    IMAIN_THREAD_REACTOR* GetReactorService() const { return reactorService_; }

protected:
    THREAD_LOOP* NewLoop() override;
    void Unregister(REGISTRATION* registration) override;

private:
    // Fills the holders of a registration that could not be made.
    static CALLBACK_HOLDER Refuse(CALLBACK_HOLDER* second);
    // Registers the configuration step at ConfigReady; false without a
    // director.
    bool RegisterConfigStep();

    IMAIN_THREAD_REACTOR* reactorService_ = nullptr;
    bool configStepPending_ = false;
};
