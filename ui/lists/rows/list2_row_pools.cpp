/*
 * Keeps the element groups of a list's rows for reuse and follows them through a realisation.
 * BeginRealisation marks the groups stale, the caller clears the mark on those it places, and
 * HideStale unbinds and hides the rest without letting them go. ReleaseStale and Trim then give up
 * groups still marked. The selected group and the shown rows are plain pointers without a
 * reference of their own.
 */
#include "ui/lists/rows/list2_row_pools.h"

#include "ui/lists/groups/element_group.h"

#include <algorithm>
#include <functional>
#include <utility>

// The mark lives in the group's state, not in the slot, so an empty slot is not stale.
bool LIST2_ROW_POOLS::ROW_SLOT::IsStale() const {
    return group != nullptr && (group->GetState() & ELEMENT_GROUP::DROP_MARK) != 0;
}

void LIST2_ROW_POOLS::ROW_SLOT::SetStale(bool stale) {
    if (group == nullptr) return;
    if (stale) {
        group->SetStateBits(ELEMENT_GROUP::DROP_MARK);
    } else {
        group->ClearStateBits(ELEMENT_GROUP::DROP_MARK);
    }
}

// Finds the pool by binary search and inserts a missing one at its sorted place. An insertion can
// move the other pools, so a reference from an earlier call must not be kept across one that may
// add a pool.
LIST2_ROW_POOLS::ROW_POOL& LIST2_ROW_POOLS::PoolFor(uint32_t templateAtom, const LIST_ROW_GROUP* rowGroup) {
    auto less = [](const ROW_POOL& pool, const std::pair<uint32_t, const LIST_ROW_GROUP*>& key) {
        // std::less gives unrelated pointers a definite order, which the plain operator does not
        // promise.
        return pool.templateAtom != key.first ? pool.templateAtom < key.first
                                              : std::less<const LIST_ROW_GROUP*>()(pool.rowGroup, key.second);
    };
    const std::pair<uint32_t, const LIST_ROW_GROUP*> key(templateAtom, rowGroup);
    auto at = std::lower_bound(pools_.begin(), pools_.end(), key, less);
    if (at == pools_.end() || at->templateAtom != templateAtom || at->rowGroup != rowGroup) {
        at = pools_.insert(at, ROW_POOL{templateAtom, rowGroup, {}});
    }
    return *at;
}

LIST2_ROW_POOLS::ROW_SLOT* LIST2_ROW_POOLS::FindSlot(const ELEMENT_GROUP* group) {
    return const_cast<ROW_SLOT*>(static_cast<const LIST2_ROW_POOLS*>(this)->FindSlot(group));
}

const LIST2_ROW_POOLS::ROW_SLOT* LIST2_ROW_POOLS::FindSlot(const ELEMENT_GROUP* group) const {
    // Empty slots hold a null group, so a null argument would otherwise match the first of them.
    if (group == nullptr) return nullptr;
    for (const ROW_POOL& pool : pools_) {
        for (const ROW_SLOT& slot : pool.slots) {
            if (slot.group == group) return &slot;
        }
    }
    return nullptr;
}

int32_t LIST2_ROW_POOLS::GetBoundIndex(const ELEMENT_GROUP* group) const {
    const ROW_SLOT* slot = FindSlot(group);
    return slot != nullptr ? slot->bound : -1;
}

int32_t LIST2_ROW_POOLS::GetPoolSlot(const ELEMENT_GROUP* group) const {
    for (const ROW_POOL& pool : pools_) {
        for (size_t i = 0; i < pool.slots.size(); ++i) {
            if (pool.slots[i].group == group) return int32_t(i);
        }
    }
    return -1;
}

void LIST2_ROW_POOLS::ForgetShownGroup(const ELEMENT_GROUP* group) {
    // Takes out each row that names the group and keeps the order of the others.
    shownRows_.erase(std::remove_if(shownRows_.begin(), shownRows_.end(),
                                    [group](const SHOWN_ROW& row) { return row.group == group; }),
                     shownRows_.end());
}

void LIST2_ROW_POOLS::SetSelectedGroup(ELEMENT_GROUP* group) {
    if (selectedGroup_ == group) return;
    // The old group is still called here, so it must be alive; code that releases a group clears
    // the selection first.
    if (selectedGroup_ != nullptr) selectedGroup_->SetSelected(false);
    selectedGroup_ = group;
    if (group != nullptr) group->SetSelected(true);
}

void LIST2_ROW_POOLS::ReleaseAll() {
    selectedGroup_ = nullptr;
    shownRows_.clear();
    std::vector<ROW_POOL> pools;
    // The pools are moved out before the groups are released, so whatever a release sets off finds
    // the pools already empty.
    pools.swap(pools_);
    for (ROW_POOL& pool : pools) {
        for (ROW_SLOT& slot : pool.slots) {
            if (slot.group != nullptr) slot.group->Release();
        }
    }
}

// The groups and their references stay in the slots for reuse; only their binding and showing end.
void LIST2_ROW_POOLS::UnbindAll() {
    for (ROW_POOL& pool : pools_) {
        for (ROW_SLOT& slot : pool.slots) {
            if (slot.group == nullptr) continue;
            slot.group->ReleaseChildren();
            slot.group->SetSelected(false);
            slot.group->SetShown(false);
            slot.bound = -1;
        }
    }
    selectedGroup_ = nullptr;
    shownRows_.clear();
}

void LIST2_ROW_POOLS::ReleaseStale() {
    for (ROW_POOL& pool : pools_) {
        for (ROW_SLOT& slot : pool.slots) {
            if (slot.group == nullptr || !slot.IsStale()) continue;
            // Cleared before the release, which may end the group.
            if (slot.group == selectedGroup_) selectedGroup_ = nullptr;
            slot.group->Release();
            // The slot is emptied but stays, so the other groups keep their slot numbers.
            slot = ROW_SLOT();
        }
    }
}

void LIST2_ROW_POOLS::Trim() {
    trimRequested_ = false;
    // Going backwards, erasing a pool moves only pools already visited.
    for (size_t p = pools_.size(); p-- > 0;) {
        std::vector<ROW_SLOT>& slots = pools_[p].slots;
        size_t keep = 0;   // one past the last slot that stays
        for (size_t i = slots.size(); i-- > 0;) {
            ROW_SLOT& slot = slots[i];
            if (slot.group == nullptr) continue;
            if ((slot.group->GetState() & ELEMENT_GROUP::DROP_MARK) == 0) {
                // Set once, at the last group that stays. For the slots A, marked, B, marked it
                // becomes 3: the final slot goes, and the emptied one between A and B remains.
                if (keep == 0) keep = i + 1;
                continue;
            }
            ELEMENT_GROUP* dropped = slot.group;
            slot = ROW_SLOT();
            if (dropped == selectedGroup_) selectedGroup_ = nullptr;
            ForgetShownGroup(dropped);
            dropped->Release();
        }
        if (keep == 0) {
            pools_.erase(pools_.begin() + std::ptrdiff_t(p));
        } else {
            // Gaps are not closed up, because rows find their group by slot number.
            slots.resize(keep);
        }
    }
}

void LIST2_ROW_POOLS::BeginRealisation() {
    for (ROW_POOL& pool : pools_) {
        for (ROW_SLOT& slot : pool.slots) slot.SetStale(true);
    }
    shownRows_.clear();
}

void LIST2_ROW_POOLS::HideStale() {
    for (ROW_POOL& pool : pools_) {
        for (ROW_SLOT& slot : pool.slots) {
            if (slot.group == nullptr || !slot.IsStale()) continue;
            slot.group->ReleaseChildren();
            slot.group->SetShown(false);
            // Without a bound index the slot counts as unbound, so the next entry placed in it is
            // bound afresh.
            slot.bound = -1;
            if (slot.group == selectedGroup_) SetSelectedGroup(nullptr);
        }
    }
}
