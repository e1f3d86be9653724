// The requests to end the process from outside (SIGINT, SIGTERM), turned
// into calls on an ordinary thread instead of signal handlers.
//
// StartTerminationSignalWatch blocks both signals in the calling thread,
// which every thread started later inherits, and starts the thread
// "termination_signals", which waits for them and calls the handler once
// per signal received. Call it early, before other threads are started.
#pragma once

namespace platform {

// `signalNumber` is the signal received; the handler runs on the watch
// thread and must post its work elsewhere.
typedef void (*TERMINATION_HANDLER)(int signalNumber);

// False when the signals cannot be blocked or the thread cannot be made
// (the signals then keep their default action). A second call only
// replaces the handler.
bool StartTerminationSignalWatch(TERMINATION_HANDLER handler);

}  // namespace platform
