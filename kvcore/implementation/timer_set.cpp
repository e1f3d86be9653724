/*
 * Keeps one thread's timers in linked lists, a waiting entry being in one list at a time. Add
 * builds an entry and Insert places it by due time; TimerQueueRunDue takes due entries off, parks
 * those the application's state forbids, and runs the others through Fire, which tells whether the
 * callback removed its own timer. Unpark brings parked entries back, while Disable moves entries
 * to a list that nothing here fires. The lists take no lock, so an event that should unpark timers
 * is posted to the owner thread when one is set.
 */
#include "kvcore/implementation/timer_set.h"

#include "kvcore/implementation/app_state.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/wait.h"

#include <memory>

namespace {

// Subscriptions on their way to the event server's thread. Dropped unrun
// (that thread's queue went first), they are only forgotten: the event
// server goes before the main thread and its signals went with it.
struct HANDED_SUBSCRIPTIONS {
    ~HANDED_SUBSCRIPTIONS() { list.Forget(); }
    CONNECTION_LIST list;
};

// Drops connections on the event server's thread; forgets them when the
// server is already gone.
void DropOnEventThread(CONNECTION_LIST& connections) {
    if (GetGlobalEventServer() != nullptr) {
        connections.Clear(2);
    } else {
        connections.Forget();
    }
}

}  // namespace

TIMER_SET::TIMER_SET() : lastTick_(KernelTickCount64()) {}

TIMER_SET::~TIMER_SET() {
    // At shutdown the event server (shutdown order 2) goes before the
    // thread server (order 1) unless the walk reached SingleThreaded, where
    // the loops drop their subscriptions: then the connections died with it.
    ClearSubscriptions();
    FreeList(normal_);
    FreeList(frameAligned_);
    FreeList(parked_);
    FreeList(disabled_);
}

void TIMER_SET::FreeList(TIMER_LIST& list) {
    while (list.head) {
        TIMER_ENTRY* entry = list.head;
        Unlink(entry);
        FreeEntry(entry);
    }
}

void TIMER_SET::FreeEntry(TIMER_ENTRY* entry) { delete entry; }

void TIMER_SET::Append(TIMER_LIST& list, TIMER_ENTRY* entry) {
    entry->next = nullptr;
    entry->prev = list.tail;
    if (list.tail) {
        list.tail->next = entry;
    } else {
        list.head = entry;
    }
    list.tail = entry;
    entry->list = &list;
    ++list.count;
}

// Works from entry->list, so the caller need not know which list holds the entry. An entry that is
// in no list is left as it is.
void TIMER_SET::Unlink(TIMER_ENTRY* entry) {
    TIMER_LIST* list = entry->list;
    if (!list) return;
    if (entry->prev) {
        entry->prev->next = entry->next;
    } else {
        list->head = entry->next;
    }
    if (entry->next) {
        entry->next->prev = entry->prev;
    } else {
        list->tail = entry->prev;
    }
    entry->next = nullptr;
    entry->prev = nullptr;
    entry->list = nullptr;
    --list->count;
}

void TIMER_SET::Add(TIMER_CALLBACK* callback, const TIMER_SPEC& spec) {
    const uint64_t now = KernelTickCount64();
    TIMER_DATA* owned = (spec.flags & TIMER_SPEC::OWNS_DATA) ? spec.data : nullptr;
    TIMER_ENTRY* entry = new TIMER_ENTRY{std::unique_ptr<TIMER_DATA>(owned),
                                         std::unique_ptr<TIMER_CALLBACK>(callback),
                                         spec.period,
                                         spec.flags,
                                         spec.data,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         now,
                                         0,
                                         0};
    Insert(entry, now + spec.period);
}

void TIMER_SET::Insert(TIMER_ENTRY* entry, uint64_t due) {
    entry->due = due;
    TIMER_LIST& list = (entry->flags & TIMER_SPEC::FRAME_ALIGNED) ? frameAligned_ : normal_;
    // Stops at the first entry due at the same time or later. With 100, 200 and 300 waiting, a new
    // 200 goes between 100 and the old 200.
    TIMER_ENTRY* before = list.head;
    while (before && before->due < due) before = before->next;
    if (!before) {
        Append(list, entry);
        return;
    }
    entry->next = before;
    entry->prev = before->prev;
    if (before->prev) {
        before->prev->next = entry;
    } else {
        list.head = entry;
    }
    // Must come after the branch above, which still needs the old before->prev to find the
    // neighbour or to see that the entry becomes the head.
    before->prev = entry;
    entry->list = &list;
    ++list.count;
}

bool TIMER_SET::Remove(TIMER_CALLBACK* callback) {
    // Tested before the lists are searched: a fixed-rate entry is back in its list while its
    // callback runs, so the search would find it and delete the callback that is executing.
    if (running_ && running_->callback.get() == callback) {
        // Its callback is on the stack: freed when it returns.
        removed_ = true;
        return true;
    }
    TIMER_LIST* lists[] = {&normal_, &frameAligned_, &parked_, &disabled_};
    for (TIMER_LIST* list : lists) {
        for (TIMER_ENTRY* entry = list->head; entry; entry = entry->next) {
            if (entry->callback.get() != callback) continue;
            Unlink(entry);
            FreeEntry(entry);
            return true;
        }
    }
    return false;
}

bool TIMER_SET::WrapCheck(uint64_t now) {
    if (now >= lastTick_) lastTick_ = now;
    return false;
}

// All entries get the same due time and Insert puts equals in front, so timers parked as A, B come
// back as B, A. lastFire stays untouched, so a fixed-rate timer later counts the periods that
// passed while it was parked.
void TIMER_SET::Unpark() {
    const uint64_t now = KernelTickCount64();
    while (parked_.head) {
        TIMER_ENTRY* entry = parked_.head;
        Unlink(entry);
        Insert(entry, now);
    }
}

void TIMER_SET::Subscribe(IEVENT_SERVER* server, WORKER_THREAD* owner, WORKER_THREAD* eventThread) {
    owner_ = owner;
    eventThread_ = eventThread;
    CALLBACK_HOLDER holder;
    APPLICATION_RESTORED_EVENT::Connect(server, &holder, NewCallback(this, &TIMER_SET::OnApplicationBack), &connections_,
                                        100);
    APPLICATION_FOCUSED_EVENT::Connect(server, &holder, NewCallback(this, &TIMER_SET::OnApplicationBack), &connections_,
                                       100);
}

void TIMER_SET::ClearSubscriptions() {
    if (connections_.IsEmpty()) return;
    // The connections sit in the event server's lists, which take no lock:
    // only its thread may unlink them. Elsewhere they are handed over
    // without waiting (that thread may be waiting for this one to end).
    if (!eventThread_ || eventThread_->IsCurrentThread()) {
        DropOnEventThread(connections_);
        return;
    }
    // The posted task shares ownership of the moved connections and captures nothing of this set,
    // so it can run after the set is destroyed.
    auto handed = std::make_shared<HANDED_SUBSCRIPTIONS>();
    connections_.MoveTo(&handed->list);
    WORKER_THREAD::CallOnThread(eventThread_, 0, [handed]() { DropOnEventThread(handed->list); });
}

// Does not check whether timers may fire now. After a restore without focus, timers lacking
// FIRE_UNFOCUSED are simply parked again by the next TimerQueueRunDue over their list.
void TIMER_SET::OnApplicationBack(TIMER_SET* set, const APPLICATION_WINDOW_EVENT*) {
    if (set->owner_) {
        WORKER_THREAD::CallOnThread(set->owner_, 0, [set]() { set->Unpark(); });
    } else {
        set->Unpark();
    }
}

void TIMER_SET::Disable(TIMER_LIST& list) {
    TIMER_ENTRY* entry = list.head;
    while (entry) {
        // Read before Unlink, which clears entry->next; the walk would otherwise end at the first
        // moved timer.
        TIMER_ENTRY* next = entry->next;
        if (!(entry->flags & TIMER_SPEC::KEEP_AFTER_CLOSE)) {
            Unlink(entry);
            Append(disabled_, entry);
        }
        entry = next;
    }
}

void TIMER_SET::DisableAll() {
    Disable(normal_);
    Disable(frameAligned_);
    Disable(parked_);
}

uint32_t TIMER_SET::GetWait(uint64_t now) const {
    if (!normal_.head) return platform::INFINITE;
    const uint64_t due = normal_.head->due;
    if (due <= now) return 0;
    const uint64_t wait = due - now;
    // A very distant due time gives the longest finite wait, so it is not mistaken for an empty
    // list.
    return wait >= platform::INFINITE ? platform::INFINITE - 1 : static_cast<uint32_t>(wait);
}

bool TIMER_SET::Fire(TIMER_ENTRY* entry, uint64_t now, uint32_t periods) {
    // A callback may run a nested loop that fires other timers.
    TIMER_ENTRY* const outerRunning = running_;
    const bool outerRemoved = removed_;
    running_ = entry;
    removed_ = false;
    const TIMER_PAYLOAD payload{static_cast<uint32_t>(now), periods, entry->data};
    entry->callback->Invoke(&payload);
    // Read before the outer values return, because removed_ then speaks of the outer timer again.
    const bool removed = removed_;
    running_ = outerRunning;
    removed_ = outerRemoved;
    return removed;
}

// Searches from the head on each call, since a callback may have added, removed or moved entries.
// The lists it walks are sorted by due time, so the first entry not yet due ends the search.
TIMER_ENTRY* TIMER_SET::NextDue(TIMER_LIST& list, uint64_t now, uint64_t run) {
    for (TIMER_ENTRY* entry = list.head; entry && entry->due <= now; entry = entry->next) {
        if (entry->firedRun != run) return entry;
    }
    return nullptr;
}

void TimerQueueRunDue(TIMER_SET* set, TIMER_LIST* list, uint64_t now) {
    const APP_STATE_RECORD& app = GetAppState();
    // The first run is number 1, so a new entry, whose firedRun is 0, is never taken for one
    // already fired.
    const uint64_t run = ++set->runs_;
    while (TIMER_ENTRY* entry = TIMER_SET::NextDue(*list, now, run)) {
        TIMER_SET::Unlink(entry);
        entry->firedRun = run;
        // Both conditions must pass: when the application is minimized and unfocused, a timer with
        // only FIRE_MINIMIZED still parks.
        if ((app.minimized.load() && !(entry->flags & TIMER_SPEC::FIRE_MINIMIZED)) ||
            (!app.focused.load() && !(entry->flags & TIMER_SPEC::FIRE_UNFOCUSED))) {
            TIMER_SET::Append(set->parked_, entry);
            continue;
        }
        if (entry->flags & TIMER_SPEC::FIXED_RATE) {
            uint32_t periods = 1;
            // Time beyond whole periods is carried so that late firings do not shift the grid.
            // With period 100, last fired at 1000 with no remainder, and now 1250, carried is 250:
            // periods becomes 2, the remainder 50, and the next due time 1250 + 100 - 50 = 1300.
            uint64_t carried = entry->remainder + (now - entry->lastFire);
            if (entry->period != 0) {
                periods = static_cast<uint32_t>(carried / entry->period);
                carried %= entry->period;
            } else {
                // Period 0 skips the division and counts as one period per firing; firedRun then
                // keeps the entry, due again at once, from looping in this run.
                carried = 0;
            }
            entry->remainder = static_cast<uint32_t>(carried);
            entry->lastFire = now;
            // Back in its list while the callback runs.
            set->Insert(entry, now + entry->period - entry->remainder);
            if (set->Fire(entry, now, periods)) {
                TIMER_SET::Unlink(entry);
                TIMER_SET::FreeEntry(entry);
            }
        } else {
            entry->lastFire = now;
            // The entry is in no list during this call, so a removed one is freed without
            // unlinking. With period 100, a callback that starts at 1000 and takes 30 ms is next
            // due at 1130.
            if (set->Fire(entry, now, 1)) {
                TIMER_SET::FreeEntry(entry);
            } else {
                // The period counts from the end of the callback.
                set->Insert(entry, KernelTickCount64() + entry->period);
            }
        }
    }
}
