// DEFINITION_CHAIN: the attribute runs that apply to one description node,
// inherited runs first (templates and element definitions, in the order
// the definition registry lists them), the node's own attributes last.
// DEFINITION_CHAIN_ITERATOR walks the non-empty runs forward, or the
// inherited runs backward.
//
// ATTRIBUTE_APPLY_SCRATCH: the process-wide working store of
// ApplyAttributeSet, kept by the UI screen: {atom, stack index} pairs
// sorted by atom and a stack of pending cells. Nested applications share
// the stack, each above its own base; both grow by half plus two and are
// never shrunk.
#pragma once

#include "ui/description/parse_node.h"

#include <cstdint>
#include <vector>

class DEFINITION_CHAIN {
public:
    // Kind of the node's own run.
    static constexpr uint32_t OWN_RUN_KIND = 2;

    struct RUN {
        const ATTRIBUTE_CELL* cells;
        uint32_t count;
        uint32_t kind;   // two bits the style engine reads; ignored here
    };

    // Appends an inherited run (borrowed cells).
    void AddInherited(const ATTRIBUTE_CELL* cells, uint32_t count, uint32_t kind = 0) {
        inherited_.push_back({cells, count, kind & 3});
    }
    // The node's own attributes (borrowed cells).
    void SetOwn(const ATTRIBUTE_CELL* cells, uint32_t count) { own_ = {cells, count, OWN_RUN_KIND}; }

    const std::vector<RUN>& GetInherited() const { return inherited_; }
    const RUN& GetOwn() const { return own_; }

private:
    std::vector<RUN> inherited_;
    RUN own_ = {nullptr, 0, OWN_RUN_KIND};
};

class DEFINITION_CHAIN_ITERATOR {
public:
    DEFINITION_CHAIN_ITERATOR(const DEFINITION_CHAIN& chain, bool reverse);

    // The next non-empty run into *run; false at the end. Backward, the own
    // run is not visited.
    bool Next(DEFINITION_CHAIN::RUN* run);

private:
    const DEFINITION_CHAIN& chain_;
    size_t next_;   // forward: the next inherited run; backward: one past it
    bool atOwn_;
    bool reverse_;
};

class ATTRIBUTE_APPLY_SCRATCH {
public:
    struct PAIR {
        uint32_t atom;
        int32_t slot;
    };

    int32_t GetStackCount() const { return int32_t(stack_.size()); }
    int32_t GetStackCapacity() const { return int32_t(stack_.capacity()); }
    int32_t GetPairCount() const { return int32_t(pairs_.size()); }

    // The collecting half of applying a chain: remembers the last occurrence of
    // each property, pushing its cell and clearing the earlier slot;
    // answers the base to apply from.
    int32_t Collect(const DEFINITION_CHAIN& chain);
    // The cell at the slot, null when cleared. Read by index: an apply may
    // grow the stack.
    const ATTRIBUTE_CELL* GetSlot(int32_t slot) const { return stack_[size_t(slot)]; }
    void PopTo(int32_t base) { stack_.resize(size_t(base)); }

private:
    void Push(const ATTRIBUTE_CELL* cell);
    void Remember(uint32_t atom, int32_t slot);

    std::vector<PAIR> pairs_;
    std::vector<const ATTRIBUTE_CELL*> stack_;
};
