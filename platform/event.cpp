/*
 * Keeps a signalled flag in a waitable object behind a handle. SetEvent and ResetEvent find the
 * object through its handle, change the flag under the kernel lock, and wake waiters when it is
 * set.
 */
#include "platform/event.h"

#include "platform/waitable.h"

namespace platform {

namespace {

class EVENT_OBJECT : public WAITABLE {
public:
    EVENT_OBJECT(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    bool IsReady(uint32_t) const override { return signalled_; }

    bool Acquire(uint32_t) override {
        // The flag does not count: two Sets before one Acquire still let an auto-reset event be
        // taken only once.
        if (!manualReset_) signalled_ = false;
        return false;
    }

    void Set(bool signalled) {
        KERNEL_LOCK lock;
        signalled_ = signalled;
        if (signalled) WakeWaiters();
    }

private:
    const bool manualReset_;
    bool signalled_;  // guarded by the kernel lock
};

bool SetEventState(HANDLE handle, bool signalled) {
    WAITABLE* object = ReferenceHandle(handle);
    if (!object) return false;
    // A handle to another kind of object casts to null; the reference is dropped either way.
    EVENT_OBJECT* event = dynamic_cast<EVENT_OBJECT*>(object);
    if (event) event->Set(signalled);
    object->Release();
    return event != nullptr;
}

}  // namespace

HANDLE CreateEvent(bool manualReset, bool initiallySignalled) {
    return NewHandle(new EVENT_OBJECT(manualReset, initiallySignalled));
}

bool SetEvent(HANDLE event) {
    return SetEventState(event, true);
}

bool ResetEvent(HANDLE event) {
    return SetEventState(event, false);
}

}  // namespace platform
