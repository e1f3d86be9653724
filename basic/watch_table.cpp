/*
 * Ties value objects to their viewers, callbacks and models through a sorted array of records
 * behind one global pointer. Add creates the table on demand and marks the object as watched;
 * TakeOut clears the mark and drops the table with its last record. Setters change the record
 * first and let go of the old viewer or callback afterwards, because that can run code that comes
 * back here. The hooks given to the variants lead from a variant to its owner through FindOwner.
 */
#include "basic/watch_table.h"

#include "basic/memory.h"
#include "basic/owner_thread.h"
#include "basic/value_object.h"
#include "basic/value_object_model.h"
#include "basic/viewer.h"

#include <cstring>

namespace {

WATCH_TABLE* g_watchTable = nullptr;

VALUE_OBJECT* FindOwnerHook(VARIANT* value) { return WATCH_TABLE::FindOwner(value); }

const VARIANT_WATCH_HOOKS g_hooks = {&FindOwnerHook, &VALUE_OBJECT::NotifyChanged};

void DeleteViewer(VIEWER* viewer) {
    if (viewer == nullptr) return;
    viewer->Detach();   // out of its model's list before it goes
    delete viewer;
}

}  // namespace

// Only the array is freed: TakeOut deletes the table once its last record has left, so no viewer,
// callback or model is still owned here.
WATCH_TABLE::~WATCH_TABLE() { FreeMemory(records_); }

// Finds the first record whose address is not below the key; on a miss that is the position where
// an insertion keeps the order. With keys 10, 20 and 30, a search for 25 ends at 2, and one for 40
// ends at 3, the count, which must not be read as a record.
int32_t WATCH_TABLE::Search(const VALUE_OBJECT* object, bool& found) const {
    const uintptr_t key = reinterpret_cast<uintptr_t>(object);
    int32_t low = 0;
    int32_t high = count_;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (reinterpret_cast<uintptr_t>(records_[middle].object) < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    found = low < count_ && records_[low].object == object;
    return low;
}

WATCH_RECORD* WATCH_TABLE::Add(VALUE_OBJECT* object) {
    ASSERT_OWNER_THREAD();
    // Watched variants reach their owners through these hooks.
    SetVariantWatchHooks(&g_hooks);
    if (g_watchTable == nullptr) g_watchTable = new WATCH_TABLE();
    WATCH_TABLE& table = *g_watchTable;
    // Get looks for a record only while this bit is set, so it is set even if the record already
    // exists.
    object->value_.SetWatched(true);
    bool found = false;
    const int32_t index = table.Search(object, found);
    if (found) return &table.records_[index];
    if (table.count_ == table.capacity_) {
        // Capacity goes 0, 2, 5, 9, 15; the added 2 gets it off zero. The array may move here,
        // which is one reason earlier record pointers stop being valid.
        table.capacity_ = table.capacity_ + table.capacity_ / 2 + 2;
        table.records_ =
            static_cast<WATCH_RECORD*>(ReallocMemory(table.records_, size_t(table.capacity_) * sizeof(WATCH_RECORD)));
    }
    std::memmove(&table.records_[index + 1], &table.records_[index],
                 size_t(table.count_ - index) * sizeof(WATCH_RECORD));
    table.records_[index] = WATCH_RECORD{object, nullptr, nullptr, nullptr};
    ++table.count_;
    return &table.records_[index];
}

WATCH_RECORD* WATCH_TABLE::Get(VALUE_OBJECT* object) {
    if (g_watchTable == nullptr || object == nullptr || !object->value_.IsWatched()) return nullptr;
    bool found = false;
    const int32_t index = g_watchTable->Search(object, found);
    return found ? &g_watchTable->records_[index] : nullptr;
}

// Needs an existing table and a valid index. The record is returned by value because its slot is
// overwritten and the array may be freed; the caller then owns what it points to.
WATCH_RECORD WATCH_TABLE::TakeOut(int32_t index) {
    WATCH_TABLE& table = *g_watchTable;
    const WATCH_RECORD record = table.records_[index];
    std::memmove(&table.records_[index], &table.records_[index + 1],
                 size_t(table.count_ - index - 1) * sizeof(WATCH_RECORD));
    --table.count_;
    record.object->value_.SetWatched(false);
    if (table.count_ == 0) {
        // Cleared before the delete, so the global never points to a table being destroyed.
        g_watchTable = nullptr;
        delete &table;
    }
    return record;
}

void WATCH_TABLE::Dispose(const WATCH_RECORD& record) {
    // The viewer goes before the model, so that its Detach still finds the model alive should it
    // be bound to this one.
    DeleteViewer(record.viewer);
    if (record.callback != nullptr) record.callback->Release();
    delete record.model;
}

void WATCH_TABLE::Remove(VALUE_OBJECT* object) {
    ASSERT_OWNER_THREAD();
    // The watched bit is cleared even without a table or a record, so the object never stays
    // marked after this call.
    if (g_watchTable == nullptr) {
        object->value_.SetWatched(false);
        return;
    }
    bool found = false;
    const int32_t index = g_watchTable->Search(object, found);
    if (!found) {
        object->value_.SetWatched(false);
        return;
    }
    // The table is consistent before the viewer, callback and model go:
    // their destructors may come back here.
    Dispose(TakeOut(index));
}

void WATCH_TABLE::RemoveIfUnused(VALUE_OBJECT* object) {
    const WATCH_RECORD* record = Get(object);
    if (record != nullptr && record->viewer == nullptr && record->callback == nullptr && record->model == nullptr) {
        Remove(object);
    }
}

void WATCH_TABLE::Unbind(VALUE_OBJECT* object) {
    ASSERT_OWNER_THREAD();
    object->ClearFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP);
    WATCH_RECORD* record = Get(object);
    if (record == nullptr) return;
    VIEWER* viewer = record->viewer;
    // Emptied before the delete, so code run by the viewer's destructor cannot find the dying
    // viewer here.
    record->viewer = nullptr;
    DeleteViewer(viewer);
    // Looks the record up afresh, since deleting the viewer may have moved or removed records and
    // left the local pointer outdated.
    RemoveIfUnused(object);
}

void WATCH_TABLE::SetViewer(VALUE_OBJECT* object, VIEWER* viewer) {
    if (viewer == nullptr) {
        Unbind(object);
        return;
    }
    WATCH_RECORD* record = Add(object);
    VIEWER* old = record->viewer;
    record->viewer = viewer;
    // Setting the same viewer again must not delete it. The record is not used after this point,
    // as the delete may change the table.
    if (old != viewer) DeleteViewer(old);
}

void WATCH_TABLE::SetCallback(VALUE_OBJECT* object, DYNAMIC_OBJECT* callback) {
    if (callback == nullptr) {
        // Uses Get rather than Add, so that clearing a callback never creates a record.
        WATCH_RECORD* record = Get(object);
        if (record == nullptr) return;
        DYNAMIC_OBJECT* old = record->callback;
        record->callback = nullptr;
        if (old != nullptr) old->Release();
        RemoveIfUnused(object);
        return;
    }
    // The new reference is taken before the old one is released: setting the same callback again
    // takes its count from 1 to 2 and back, not through 0.
    callback->AddRef();
    WATCH_RECORD* record = Add(object);
    DYNAMIC_OBJECT* old = record->callback;
    record->callback = callback;
    if (old != nullptr) old->Release();
}

int32_t WATCH_TABLE::GetCount() { return g_watchTable != nullptr ? g_watchTable->count_ : 0; }

bool WATCH_TABLE::Exists() { return g_watchTable != nullptr; }

VALUE_OBJECT* WATCH_TABLE::FindOwner(const VARIANT* value) {
    if (g_watchTable == nullptr) return nullptr;
    // The variant sits at the same offset in every value object, so the
    // records are sorted by their variants' addresses too.
    const uintptr_t key = reinterpret_cast<uintptr_t>(value);
    const WATCH_TABLE& table = *g_watchTable;
    int32_t low = 0;
    int32_t high = table.count_;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const uintptr_t held = reinterpret_cast<uintptr_t>(&table.records_[middle].object->value_);
        // No insertion position is needed, so the search can stop at the first exact hit. An
        // address that is not the start of a watched object's variant ends in null.
        if (held == key) return table.records_[middle].object;
        if (held < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}
