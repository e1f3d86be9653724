/*
 * Maps objects, by address, to the hooks to be told of their death, using a chained hash table
 * whose entries each hold a compact hook list. ObjectDied takes the object's entry out, calls its
 * hooks, deletes the entry and then calls the observers, which hear of every object reported to
 * the table. A list deletes just those hooks that were added as owned. Nothing here locks; the
 * functions that add, remove or notify check the thread with ASSERT_OWNER_THREAD instead. One
 * process-wide table is created on first request and deleted explicitly.
 */
#include "basic/listener_table.h"

#include "basic/dynamic_object.h"
#include "basic/hash_primes.h"
#include "basic/memory.h"
#include "basic/owner_thread.h"

#include <cassert>
#include <cstring>

// --- LISTENER_LIST ----------------------------------------------------------

struct LISTENER_LIST::BLOCK {
    uintptr_t* items;   // hook pointers with their owned marks
    uint16_t count;
    uint16_t capacity;
};

namespace {

// Strips the mark bits; Add asserts that a hook address has its two low bits clear.
LISTENER_HOOK* HookOf(uintptr_t word) { return reinterpret_cast<LISTENER_HOOK*>(word & ~uintptr_t(3)); }

void DeleteIfOwned(uintptr_t word) {
    if ((word & 1) != 0) delete HookOf(word);
}

}  // namespace

// word_ has three forms: 0 for an empty list, a hook pointer with its owned mark for one hook, and
// a BLOCK pointer with BLOCK_MARK for two or more. Null here means one of the first two.
LISTENER_LIST::BLOCK* LISTENER_LIST::GetBlock() const {
    return (word_ & BLOCK_MARK) != 0 ? reinterpret_cast<BLOCK*>(word_ & ~BLOCK_MARK) : nullptr;
}

int32_t LISTENER_LIST::GetCount() const {
    if (word_ == 0) return 0;
    const BLOCK* block = GetBlock();
    return block != nullptr ? block->count : 1;
}

// An index out of range gives 0, which GetHook turns into null and IsOwned into false.
uintptr_t LISTENER_LIST::GetWord(int32_t index) const {
    if (index < 0 || index >= GetCount()) return 0;
    const BLOCK* block = GetBlock();
    return block != nullptr ? block->items[index] : word_;
}

LISTENER_HOOK* LISTENER_LIST::GetHook(int32_t index) const { return HookOf(GetWord(index)); }

bool LISTENER_LIST::IsOwned(int32_t index) const { return (GetWord(index) & OWNED_MARK) != 0; }

void LISTENER_LIST::Add(LISTENER_HOOK* hook, bool owned) {
    if (hook == nullptr) return;
    const uintptr_t item = reinterpret_cast<uintptr_t>(hook) | (owned ? OWNED_MARK : 0);
    assert((reinterpret_cast<uintptr_t>(hook) & 3) == 0);
    if (word_ == 0) {
        word_ = item;
        return;
    }
    BLOCK* block = GetBlock();
    if (block == nullptr) {
        block = static_cast<BLOCK*>(AllocMemory(sizeof(BLOCK)));
        block->items = static_cast<uintptr_t*>(AllocMemory(4 * sizeof(uintptr_t)));
        // The single hook moves over together with its owned mark, so its ownership is kept.
        block->items[0] = word_;
        block->count = 1;
        block->capacity = 4;
        word_ = reinterpret_cast<uintptr_t>(block) | BLOCK_MARK;
    }
    assert(block->count < 0xFFFF);
    if (block->count == block->capacity) {
        // Capacities run 4, 8, 14, 23 and so on, computed in 32 bits and capped at what the 16-bit
        // field can hold.
        const uint32_t grown = block->capacity + block->capacity / 2 + 2;
        block->capacity = static_cast<uint16_t>(grown > 0xFFFF ? 0xFFFF : grown);
        block->items =
            static_cast<uintptr_t*>(ReallocMemory(block->items, size_t(block->capacity) * sizeof(uintptr_t)));
    }
    block->items[block->count++] = item;
}

// The index must be valid, as it is not checked. The hook itself is not deleted; that is left to
// the caller, which must have fetched the word beforehand.
void LISTENER_LIST::RemoveAt(int32_t index) {
    BLOCK* block = GetBlock();
    if (block == nullptr) {
        word_ = 0;
        return;
    }
    std::memmove(&block->items[index], &block->items[index + 1],
                 size_t(block->count - index - 1) * sizeof(uintptr_t));
    // Back to the one-word form, so that a block outside Add holds at least two hooks.
    if (--block->count == 1) {
        word_ = block->items[0];
        FreeMemory(block->items);
        FreeMemory(block);
    }
}

int32_t LISTENER_LIST::RemoveMatching(const void* argument) {
    int32_t removed = 0;
    for (int32_t i = 0; i < GetCount();) {
        const uintptr_t item = GetWord(i);
        if (HookOf(item)->Matches(argument)) {
            // Removed before it is deleted, so the hook's destructor sees a list without it. i
            // stays put because the next hook has moved into this place.
            RemoveAt(i);
            DeleteIfOwned(item);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void LISTENER_LIST::Clear() {
    // Empty the list first: a hook's destructor must find it consistent.
    const uintptr_t word = word_;
    word_ = 0;
    if ((word & BLOCK_MARK) != 0) {
        BLOCK* block = reinterpret_cast<BLOCK*>(word & ~BLOCK_MARK);
        for (uint16_t i = 0; i < block->count; ++i) DeleteIfOwned(block->items[i]);
        FreeMemory(block->items);
        FreeMemory(block);
    } else if (word != 0) {
        DeleteIfOwned(word);
    }
}

// --- LISTENER_TABLE ---------------------------------------------------------

struct LISTENER_TABLE::ENTRY {
    ENTRY* next;
    DYNAMIC_OBJECT* object;
    LISTENER_LIST hooks;
};

// With no buckets yet, this Rehash moves nothing and just allocates the first array.
LISTENER_TABLE::LISTENER_TABLE() : buckets_(nullptr), bucketCount_(0), count_(0) { Rehash(NextHashPrime(100)); }

LISTENER_TABLE::~LISTENER_TABLE() {
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        while (ENTRY* entry = buckets_[b]) {
            buckets_[b] = entry->next;
            delete entry;
        }
    }
    delete[] buckets_;
    count_ = 0;
    observers_.Clear();
}

uint32_t LISTENER_TABLE::BucketOf(const DYNAMIC_OBJECT* object) const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) % bucketCount_);
}

LISTENER_TABLE::ENTRY* LISTENER_TABLE::FindEntry(const DYNAMIC_OBJECT* object) const {
    for (ENTRY* entry = buckets_[BucketOf(object)]; entry != nullptr; entry = entry->next) {
        if (entry->object == object) return entry;
    }
    return nullptr;
}

// Follows the address of each link, so the head of a chain needs no special case. The caller takes
// over the returned entry.
LISTENER_TABLE::ENTRY* LISTENER_TABLE::Unlink(const DYNAMIC_OBJECT* object) {
    for (ENTRY** link = &buckets_[BucketOf(object)]; *link != nullptr; link = &(*link)->next) {
        ENTRY* entry = *link;
        if (entry->object == object) {
            *link = entry->next;
            --count_;
            return entry;
        }
    }
    return nullptr;
}

void LISTENER_TABLE::Rehash(uint32_t bucketCount) {
    ENTRY** buckets = new ENTRY*[bucketCount]();
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        while (ENTRY* entry = buckets_[b]) {
            buckets_[b] = entry->next;
            // Not BucketOf, which still divides by the old bucketCount_ at this point. Entries are
            // relinked rather than copied, so pointers to them stay valid.
            const uint32_t target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->object) % bucketCount);
            entry->next = buckets[target];
            buckets[target] = entry;
        }
    }
    delete[] buckets_;
    buckets_ = buckets;
    bucketCount_ = bucketCount;
}

void LISTENER_TABLE::Add(DYNAMIC_OBJECT* object, LISTENER_HOOK* hook, bool owned) {
    ASSERT_OWNER_THREAD();
    if (object == nullptr || hook == nullptr) return;
    // This table does not clear the flag when the last hook is removed, so a set flag does not
    // prove that an entry exists.
    object->control_ |= DYNAMIC_OBJECT::LISTENED;
    ENTRY* entry = FindEntry(object);
    if (entry == nullptr) {
        if (count_ + 1 > bucketCount_) Rehash(NextHashPrime(count_ + 1));
        entry = new ENTRY{nullptr, object, {}};
        // Computed after the possible Rehash, which changes the bucket an object belongs to.
        const uint32_t b = BucketOf(object);
        entry->next = buckets_[b];
        buckets_[b] = entry;
        ++count_;
    }
    entry->hooks.Add(hook, owned);
}

void LISTENER_TABLE::RemoveMatching(DYNAMIC_OBJECT* object, const void* argument) {
    ASSERT_OWNER_THREAD();
    ENTRY* entry = FindEntry(object);
    if (entry == nullptr) return;
    entry->hooks.RemoveMatching(argument);
    // A hook's destructor may have changed the table: look the entry up
    // again before dropping it.
    entry = FindEntry(object);
    if (entry != nullptr && entry->hooks.IsEmpty()) delete Unlink(object);
}

void LISTENER_TABLE::ObjectDied(DYNAMIC_OBJECT* object) {
    ASSERT_OWNER_THREAD();
    // Out of the table first: hooks that remove themselves meanwhile find
    // nothing to remove.
    if (ENTRY* entry = Unlink(object)) {
        for (int32_t i = entry->hooks.GetCount() - 1; i >= 0; --i) {
            if (i < entry->hooks.GetCount()) entry->hooks.GetHook(i)->ObjectDied(object);
        }
        delete entry;   // deletes the owned hooks
    }
    // Runs backwards and checks the count again, since an observer may remove others. If the call
    // at index 2 of three leaves one observer, index 1 is skipped and index 0 still called.
    for (int32_t i = observers_.GetCount() - 1; i >= 0; --i) {
        if (i < observers_.GetCount()) observers_.GetHook(i)->ObjectDied(object);
    }
}

void LISTENER_TABLE::AddObserver(LISTENER_HOOK* observer) {
    ASSERT_OWNER_THREAD();
    // Observers are added as owned, so removing them or destroying the table deletes them.
    observers_.Add(observer, true);
}

int32_t LISTENER_TABLE::RemoveObservers(const void* argument) {
    ASSERT_OWNER_THREAD();
    return observers_.RemoveMatching(argument);
}

void LISTENER_TABLE::MarkListened(DYNAMIC_OBJECT* object) {
    if (object != nullptr) object->control_ |= DYNAMIC_OBJECT::LISTENED;
}

// Null when the object has no entry. The list belongs to the table and is gone once the entry is
// dropped.
const LISTENER_LIST* LISTENER_TABLE::Find(const DYNAMIC_OBJECT* object) const {
    const ENTRY* entry = FindEntry(object);
    return entry != nullptr ? &entry->hooks : nullptr;
}

// --- The process-wide table --------------------------------------------------

namespace {
LISTENER_TABLE* g_listenerTable = nullptr;
}  // namespace

LISTENER_TABLE* GetListenerTable() {
    ASSERT_OWNER_THREAD();
    if (g_listenerTable == nullptr) g_listenerTable = new LISTENER_TABLE();
    return g_listenerTable;
}

// Does not create the table: null before the first GetListenerTable and after DeleteListenerTable.
LISTENER_TABLE* FindListenerTable() { return g_listenerTable; }

int DeleteListenerTable() {
    ASSERT_OWNER_THREAD();
    if (g_listenerTable == nullptr) return 0;
    LISTENER_TABLE* table = g_listenerTable;
    // Cleared before the delete, so a hook destructor calling FindListenerTable gets null and not
    // the table being destroyed.
    g_listenerTable = nullptr;
    delete table;
    return 1;
}
