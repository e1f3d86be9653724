// SCOPE_FRAME: a name-resolution frame that exists while a handler or a
// definition is being processed. Frames answer context names such as SELF
// before the namespaces do. Every live frame is on one process-wide stack,
// in creation order; a frame leaves it when it is destroyed, wherever it
// stands. Main thread only.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;
class VARIANT;
class NAMESPACE_OWNER;

class SCOPE_FRAME {
public:
    // Pushes the frame on the stack.
    SCOPE_FRAME();
    // Removes the frame from the stack, closing the gap.
    virtual ~SCOPE_FRAME();
    SCOPE_FRAME(const SCOPE_FRAME&) = delete;
    SCOPE_FRAME& operator=(const SCOPE_FRAME&) = delete;

    // The object the frame gives for the name (borrowed), or null.
    virtual DYNAMIC_OBJECT* ResolveName(uint32_t atom);
    // True when the frame answers a value for the name; `out` (a live
    // variant) is left alone otherwise.
    virtual bool GetValue(uint32_t atom, VARIANT& out);

    // The number of live frames.
    static int32_t GetFrameCount();
};

// The exit hook: frees the stack of frames (made again when a frame comes
// later). True when there was one to free.
bool FreeScopeFrameStack();

// "CurrentState" gives the owner screen's current state (null without an
// owner); otherwise the first object a frame gives, newest first, or null.
DYNAMIC_OBJECT* ResolveInScopeFrames(NAMESPACE_OWNER* owner, uint32_t atom);

// The value of a name in the active frames into `cell` (a live variant):
// "CurrentState" gives the owner screen's current state object (nil when
// there is none); otherwise, newest frame first, a frame's value (written
// into the cell by the frame, which may also leave it as it is), else the
// object it gives. False, with the cell unchanged, when no frame answers.
bool ResolveValueInScopeFrames(NAMESPACE_OWNER* owner, uint32_t atom, VARIANT& cell);
