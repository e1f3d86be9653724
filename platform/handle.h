// Handles: the opaque names of the platform's waitable objects (events,
// mutexes, threads, processes). A handle holds one reference to its object;
// the object lives until its last handle is closed and nothing waits on it.
// A closed or unknown handle is detected and refused, never dereferenced.
#pragma once

#include <cstdint>

namespace platform {

struct HANDLE_TAG;
typedef HANDLE_TAG* HANDLE;  // nullptr is "no handle"

// Drops this handle's reference. False for a null, closed or unknown handle.
bool CloseHandle(HANDLE handle);

// A second handle to the same object (one more reference); nullptr when
// `handle` is not valid. Close both.
HANDLE DuplicateHandle(HANDLE handle);

}  // namespace platform
