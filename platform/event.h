// Events: waitable flags. A manual-reset event stays signalled until reset
// and releases every waiter; an auto-reset event releases exactly one waiter
// and resets itself as it does.
#pragma once

#include "platform/handle.h"

namespace platform {

// A new event; nullptr when no handle is left.
HANDLE CreateEvent(bool manualReset, bool initiallySignalled);
// False for an invalid handle or one that is not an event.
bool SetEvent(HANDLE event);
bool ResetEvent(HANDLE event);

}  // namespace platform
