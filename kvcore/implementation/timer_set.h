// TIMER_SET: the timers of one framework thread. They fire on that thread,
// between two waits of its loop, and are touched only there; other threads
// add and remove timers through the thread's queue (WORKER_THREAD::AddTimer).
//
// A timer is periodic until removed. Due times use the 64-bit kernel clock,
// so nothing wraps. Timers that may not fire while the application is
// minimized or unfocused park when due and come back with Unpark; timers
// without KEEP_AFTER_CLOSE are disabled at CloseSignal.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/timer_types.h"

class IEVENT_SERVER;
struct APPLICATION_WINDOW_EVENT;
class WORKER_THREAD;
struct TIMER_ENTRY;

struct TIMER_LIST {
    TIMER_ENTRY* head = nullptr;
    TIMER_ENTRY* tail = nullptr;
    uint32_t count = 0;
};

struct TIMER_ENTRY {
    // The data when the timer owns it (OWNS_DATA); it goes after the
    // callback, which is declared later.
    std::unique_ptr<TIMER_DATA> ownedData;
    std::unique_ptr<TIMER_CALLBACK> callback;
    uint32_t period;  // ms
    uint32_t flags;
    TIMER_DATA* data;  // what the callback receives
    TIMER_ENTRY* next;
    TIMER_ENTRY* prev;
    TIMER_LIST* list;    // the list it is in; null while its callback runs
    uint64_t lastFire;   // ms; the creation time at first
    uint32_t remainder;  // ms carried between fixed-rate firings
    uint64_t due;        // ms
    uint64_t firedRun = 0;  // the TimerQueueRunDue call that fired it last
};

class TIMER_SET {
public:
    TIMER_SET();
    // Drops its event subscriptions, then frees the timers still held, with
    // their callbacks and owned data.
    ~TIMER_SET();
    TIMER_SET(const TIMER_SET&) = delete;
    TIMER_SET& operator=(const TIMER_SET&) = delete;

    // A new timer (taking the callback and, with OWNS_DATA, the data), due
    // one period from now.
    void Add(TIMER_CALLBACK* callback, const TIMER_SPEC& spec);
    // Puts an entry into the frame-aligned or the normal list by due time,
    // ahead of entries due at the same time.
    void Insert(TIMER_ENTRY* entry, uint64_t due);
    // Removes the timer of `callback`. Removed from inside a running
    // callback, it is freed when the callback returns. False when there is
    // no such timer.
    bool Remove(TIMER_CALLBACK* callback);
    // With the 64-bit clock no due time wraps: records `now` and reports
    // that nothing moved.
    bool WrapCheck(uint64_t now);
    // Every parked timer is due now again (after a restore or focus gain).
    void Unpark();
    // On `eventThread`, the event server's thread: subscribes Unpark to the
    // application's restore and focus events (priority 100). A fire reaches
    // the set through `owner`'s queue, the set's own thread.
    void Subscribe(IEVENT_SERVER* server, WORKER_THREAD* owner, WORKER_THREAD* eventThread);
    // Drops the subscriptions on the event server's thread: at once when
    // called there, else posted there (the set may go meanwhile). Forgets
    // them when the event server is already gone.
    void ClearSubscriptions();
    // Moves every timer of `list` without KEEP_AFTER_CLOSE to the disabled
    // list, keeping their order.
    void Disable(TIMER_LIST& list);
    // Disable for the normal, frame-aligned and parked lists (CloseSignal).
    void DisableAll();

    // The loop's wait until the head of the normal list is due: INFINITE
    // when it is empty, 0 when due already.
    uint32_t GetWait(uint64_t now) const;

    TIMER_LIST& GetNormalList() { return normal_; }
    TIMER_LIST& GetFrameAlignedList() { return frameAligned_; }
    const TIMER_LIST& GetParkedList() const { return parked_; }
    const TIMER_LIST& GetDisabledList() const { return disabled_; }

private:
    friend void TimerQueueRunDue(TIMER_SET* set, TIMER_LIST* list, uint64_t now);

    static void Append(TIMER_LIST& list, TIMER_ENTRY* entry);
    static void Unlink(TIMER_ENTRY* entry);
    static void FreeEntry(TIMER_ENTRY* entry);
    void FreeList(TIMER_LIST& list);
    // Invokes the entry's callback; true when it was removed meanwhile.
    bool Fire(TIMER_ENTRY* entry, uint64_t now, uint32_t periods);
    // The listener of the restore and focus events.
    static void OnApplicationBack(TIMER_SET* set, const APPLICATION_WINDOW_EVENT* event);

    // The first timer of `list` due at `now` that has not fired in `run`,
    // or null.
    static TIMER_ENTRY* NextDue(TIMER_LIST& list, uint64_t now, uint64_t run);

    // Counts the TimerQueueRunDue calls.
    uint64_t runs_ = 0;
    // The timer whose callback runs, and whether it was removed meanwhile.
    TIMER_ENTRY* running_ = nullptr;
    bool removed_ = false;
    TIMER_LIST normal_;
    TIMER_LIST frameAligned_;
    TIMER_LIST parked_;
    TIMER_LIST disabled_;
    CONNECTION_LIST connections_;
    WORKER_THREAD* owner_ = nullptr;
    // Where the subscriptions were made and are dropped.
    WORKER_THREAD* eventThread_ = nullptr;
    uint64_t lastTick_;
};

// Fires every timer of `list` that is due at `now`, in due order, each at
// most once: a timer of period 0, due again at once, fires again in the
// next call. Timers that may not fire in the application's state now park.
void TimerQueueRunDue(TIMER_SET* set, TIMER_LIST* list, uint64_t now);
