// Debugger presence and breaks.
#pragma once

namespace platform {

// True when a debugger (tracer) is attached to the process.
bool IsDebuggerAttached();
// Stops in the attached debugger; does nothing without one (a break with
// no debugger would end the program through the crash handler).
void DebugBreakIfAttached();

}  // namespace platform
