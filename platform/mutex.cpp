#include "platform/mutex.h"

#include <algorithm>
#include <vector>

#include "platform/thread.h"
#include "platform/waitable.h"

namespace platform {

namespace {

class MUTEX_OBJECT;

// The mutexes the current thread owns, each with a reference. Only its own
// thread touches the list. A thread that ends with mutexes still owned
// abandons them (threads of this layer do so before they report their end;
// other threads when their thread-local objects are destroyed).
struct OWNED_MUTEXES {
    std::vector<MUTEX_OBJECT*> list;
    ~OWNED_MUTEXES();
};

thread_local OWNED_MUTEXES ownedMutexes;

class MUTEX_OBJECT : public WAITABLE {
public:
    bool IsReady(uint32_t threadId) const override { return owner_ == 0 || owner_ == threadId; }

    bool Acquire(uint32_t threadId) override {
        if (owner_ == 0) {
            owner_ = threadId;
            AddRef();
            ownedMutexes.list.push_back(this);
        }
        ++count_;
        const bool abandoned = abandoned_;
        abandoned_ = false;
        return abandoned;
    }

    // With the kernel lock held. True when the last take was given back and
    // the caller must drop the owner's reference.
    bool ReleaseBy(uint32_t threadId, bool* ok) {
        *ok = owner_ == threadId && count_ > 0;
        if (!*ok || --count_ > 0) return false;
        owner_ = 0;
        auto& list = ownedMutexes.list;
        list.erase(std::find(list.begin(), list.end(), this));
        WakeWaiters();
        return true;
    }

    // With the kernel lock held, on the owning thread as it ends.
    void Abandon() {
        owner_ = 0;
        count_ = 0;
        abandoned_ = true;
        WakeWaiters();
    }

private:
    // Guarded by the kernel lock.
    uint32_t owner_ = 0;
    uint32_t count_ = 0;
    bool abandoned_ = false;
};

OWNED_MUTEXES::~OWNED_MUTEXES() {
    AbandonMutexesOfCurrentThread();
}

}  // namespace

void AbandonMutexesOfCurrentThread() {
    std::vector<MUTEX_OBJECT*> owned;
    {
        KERNEL_LOCK lock;
        owned.swap(ownedMutexes.list);
        for (MUTEX_OBJECT* mutex : owned) mutex->Abandon();
    }
    for (MUTEX_OBJECT* mutex : owned) mutex->Release();
}

HANDLE CreateMutex(bool initiallyOwned) {
    MUTEX_OBJECT* mutex = new MUTEX_OBJECT;
    if (initiallyOwned) {
        KERNEL_LOCK lock;
        mutex->Acquire(GetCurrentThreadId());
    }
    return NewHandle(mutex);
}

bool ReleaseMutex(HANDLE handle) {
    WAITABLE* object = ReferenceHandle(handle);
    if (!object) return false;
    MUTEX_OBJECT* mutex = dynamic_cast<MUTEX_OBJECT*>(object);
    bool ok = false;
    bool dropOwnerReference = false;
    if (mutex) {
        KERNEL_LOCK lock;
        dropOwnerReference = mutex->ReleaseBy(GetCurrentThreadId(), &ok);
    }
    if (dropOwnerReference) mutex->Release();
    object->Release();
    return ok;
}

}  // namespace platform
