// LIST2_ROW_POOLS: the element groups a list made for its rows, pooled by
// {template, row group} in slots, with the model index each is bound to,
// the rows the last realisation showed and the group shown as selected.
// A slot's group carries the stale mark (ELEMENT_GROUP::DROP_MARK) from
// its making, and from the start of each realisation until the
// realisation places it. Each pooled group holds one reference, the
// pool's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ELEMENT_GROUP;
class LIST_ROW_GROUP;

class LIST2_ROW_POOLS {
public:
    struct ROW_SLOT {
        ELEMENT_GROUP* group = nullptr;   // one reference, the pool's
        int32_t bound = -1;               // model index bound, -1: none
        bool IsStale() const;
        void SetStale(bool stale);
    };
    struct ROW_POOL {
        uint32_t templateAtom;
        const LIST_ROW_GROUP* rowGroup;
        std::vector<ROW_SLOT> slots;
    };
    // A group realised at a row of the page: {group, entry, empty row}.
    struct SHOWN_ROW {
        ELEMENT_GROUP* group;
        int32_t entry;
        bool empty;
    };

    LIST2_ROW_POOLS() = default;
    LIST2_ROW_POOLS(const LIST2_ROW_POOLS&) = delete;
    LIST2_ROW_POOLS& operator=(const LIST2_ROW_POOLS&) = delete;

    // The pool of the key, made (in key order) when there is none.
    ROW_POOL& PoolFor(uint32_t templateAtom, const LIST_ROW_GROUP* rowGroup);
    std::vector<ROW_POOL>& Pools() { return pools_; }
    ROW_SLOT* FindSlot(const ELEMENT_GROUP* group);
    const ROW_SLOT* FindSlot(const ELEMENT_GROUP* group) const;
    // The model index a pooled group is bound to, -1 when none.
    int32_t GetBoundIndex(const ELEMENT_GROUP* group) const;
    // The pool slot of a group, -1 when it is not pooled.
    int32_t GetPoolSlot(const ELEMENT_GROUP* group) const;
    int32_t GetPoolCount() const { return int32_t(pools_.size()); }
    int32_t GetPoolLength(int32_t pool) const { return int32_t(pools_[size_t(pool)].slots.size()); }
    ELEMENT_GROUP* GetPoolGroup(int32_t pool, int32_t slot) const {
        return pools_[size_t(pool)].slots[size_t(slot)].group;
    }

    std::vector<SHOWN_ROW>& ShownRows() { return shownRows_; }
    const std::vector<SHOWN_ROW>& ShownRows() const { return shownRows_; }
    // Takes a group that is about to be let go off the rows shown.
    void ForgetShownGroup(const ELEMENT_GROUP* group);

    ELEMENT_GROUP* GetSelectedGroup() const { return selectedGroup_; }
    // The old group shows unselected, the new one selected.
    void SetSelectedGroup(ELEMENT_GROUP* group);

    // Releases every pooled group and empties the pools.
    void ReleaseAll();
    // Unbinds, deselects and hides every pooled group.
    void UnbindAll();
    // Releases the stale groups; their slots empty.
    void ReleaseStale();
    // Takes out every group with the drop mark, from the last pool to the
    // first and each pool from its end: the slot is emptied (and forgets
    // being the selected group), trailing empty slots go, a pool left with
    // none goes.
    void Trim();
    // The start of a realisation: every group stale, no row shown.
    void BeginRealisation();
    // Its end: the groups it did not place are unbound and hidden.
    void HideStale();

    void CountRebind() { ++rebinds_; }
    int32_t GetRebindCount() const { return rebinds_; }
    void RequestTrim() { trimRequested_ = true; }
    bool IsTrimRequested() const { return trimRequested_; }

private:
    std::vector<ROW_POOL> pools_;   // sorted by {template, row group}
    std::vector<SHOWN_ROW> shownRows_;
    ELEMENT_GROUP* selectedGroup_ = nullptr;
    int32_t rebinds_ = 0;
    bool trimRequested_ = false;
};
