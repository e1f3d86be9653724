// MAIN_THREAD: the framework thread object of the application's main
// thread. It does not start a thread of its own: the application shell
// runs it on its thread (THREAD_SERVER::RunMainThread).
#pragma once

#include "kvcore/implementation/worker_thread.h"

class MAIN_THREAD : public WORKER_THREAD {
public:
    static constexpr const char* NAME_TEXT = "main";

    // Names the calling thread the main thread (its TLS record).
    MAIN_THREAD(THREAD_SERVER* server, uint32_t tlsIndex);
    ~MAIN_THREAD() override;

    // Takes the caller's OS thread object (not owned; the one made with
    // this object never ran and is destroyed) and runs the thread's body on
    // the calling thread until the loop ends.
    void Run(THREAD* caller) override;
    // Creates the loop and has the thread's configuration applied when
    // ConfigReady is entered (when a program director exists).
    void CreateLoop() override;
    // Clears the loop's running flag: the main loop ends after its round.
    // CloseStart ends the first stage this way, the quit the second.
    void StopMainLoop();
    // The second stage, after CloseStart: serves the posted calls (the
    // close phases) and timers until the quit clears the flag again.
    void ServeUntilQuit();
};
