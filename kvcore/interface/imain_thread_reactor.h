// IMAIN_THREAD_REACTOR: the main thread's wait set as a service. Besides
// the registered handles, its waits also pump the window messages, so a
// window message ends the main loop's wait like a signalled handle.
//
// The main thread builds its loop on the service's wait reactor when the
// service exists, else on a plain WAIT_REACTOR.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class MOUSE_SINK;
class WAIT_REACTOR;

class IMAIN_THREAD_REACTOR : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The wait set the main loop waits in; it lives as long as the service.
    virtual WAIT_REACTOR* GetWaitReactor() = 0;
    // Registers the reactor's own phase callbacks. Called once by the main
    // thread after it has built its loop on the reactor.
    virtual void Init() = 0;
    // Keyboard and mouse input queued before now is dropped.
    virtual void DiscardPendingInput() = 0;
    // Shut-down has begun: a queued WM_QUIT ends the main loop before the
    // next wait, and after any other message the queue is emptied until
    // WM_QUIT. A wait set without a message queue has nothing to do.
    virtual void SetQuitting(bool) {}
    // The main window's mouse sink (null: none). Mouse messages of its
    // window go to it straight from the queue. Not owned.
    virtual void SetMouseSink(MOUSE_SINK*) {}
};
