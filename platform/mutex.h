// Mutexes: waitable locks owned by a thread. The owner may take one again
// (each take needs its release); a mutex whose owner ends without releasing
// it is abandoned: the next wait gets it with WAIT_ABANDONED_0 + i.
#pragma once

#include "platform/handle.h"

namespace platform {

// A new mutex, owned by the calling thread when `initiallyOwned`; nullptr
// when no handle is left. Take it with WaitForSingleObject.
HANDLE CreateMutex(bool initiallyOwned);
// Gives back one take. False when the calling thread does not own it or the
// handle is not a mutex.
bool ReleaseMutex(HANDLE mutex);

}  // namespace platform
