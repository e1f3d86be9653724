// ITHREAD_SERVER: hands out the framework threads by name and tells which
// framework thread is calling.
#pragma once

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class MAIN_THREAD;
class THREAD;
class WORKER_THREAD;

class ITHREAD_SERVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Clears the main thread, the unnamed counter and the single-threaded
    // flag, publishes the server process-wide and creates the main thread
    // object (which names the calling thread the main thread).
    virtual void Init() = 0;
    // The calling thread's framework thread; null when it has none.
    virtual WORKER_THREAD* CurrentThread() = 0;
    // Its name, or "?" when the calling thread has none.
    virtual CSTRING CurrentThreadName() = 0;
    // The main thread object, created (and entered under "main") on the
    // first call.
    virtual WORKER_THREAD* GetMainThread() = 0;
    // The named thread, created and started on first use; an empty or
    // null name makes a new thread "unnamed_%d". After the single-threaded
    // switch a new name gives the main thread.
    virtual WORKER_THREAD* GetThread(const char* name) = 0;
    // A new thread with its loop that the server does not keep (the caller
    // deletes it); started when `start` is set.
    virtual WORKER_THREAD* CreateThread(const char* name, bool start) = 0;
    // Runs the main thread on the caller's thread object until the
    // application ends; sets the single-threaded flag afterwards.
    virtual void RunMainThread(THREAD* thread) = 0;
    // A new main thread object.
    virtual MAIN_THREAD* CreateMainThreadObject() = 0;
};
