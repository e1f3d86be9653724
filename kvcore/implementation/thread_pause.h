// Who holds a framework thread paused (WORKER_THREAD::Pause). The holder
// owns what the parked thread owns until it unpauses: a waited call it
// posts to that thread runs on the holder itself, since the parked thread
// would answer only after the unpause.
#pragma once

class WORKER_THREAD;

// True on the thread that holds `thread` paused.
bool IsPausedByCaller(const WORKER_THREAD* thread);
