/*
 * Walks the attribute runs of a chain and reduces them to the last cell for each property. Collect
 * reads the runs forward, keeps one pair per atom pointing at the slot of its latest cell, and
 * nulls the slot it replaces. The slots from the returned base upwards are left for the caller to
 * apply and pop.
 */
#include "ui/description/markup/definition_chain.h"

namespace {

template <class ENTRY>
void GrowWhenFull(std::vector<ENTRY>& entries) {
    // Asks for half as much again plus two, so an empty vector can grow too: capacity 0 asks for
    // 2, 2 for 5, 5 for 9.
    if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + entries.capacity() / 2 + 2);
}

}  // namespace

DEFINITION_CHAIN_ITERATOR::DEFINITION_CHAIN_ITERATOR(const DEFINITION_CHAIN& chain, bool reverse)
    : chain_(chain), next_(reverse ? chain.GetInherited().size() : 0), atOwn_(false), reverse_(reverse) {}

bool DEFINITION_CHAIN_ITERATOR::Next(DEFINITION_CHAIN::RUN* run) {
    const std::vector<DEFINITION_CHAIN::RUN>& inherited = chain_.GetInherited();
    if (reverse_) {
        while (next_ > 0) {
            const DEFINITION_CHAIN::RUN& candidate = inherited[--next_];
            if (candidate.count > 0) {
                *run = candidate;
                return true;
            }
        }
        return false;
    }
    while (next_ < inherited.size()) {
        const DEFINITION_CHAIN::RUN& candidate = inherited[next_++];
        if (candidate.count > 0) {
            *run = candidate;
            return true;
        }
    }
    // atOwn_ makes the own run come out once; later calls end here.
    if (atOwn_ || chain_.GetOwn().count == 0) return false;
    atOwn_ = true;
    *run = chain_.GetOwn();
    return true;
}

void ATTRIBUTE_APPLY_SCRATCH::Push(const ATTRIBUTE_CELL* cell) {
    GrowWhenFull(stack_);
    stack_.push_back(cell);
}

void ATTRIBUTE_APPLY_SCRATCH::Remember(uint32_t atom, int32_t slot) {
    size_t low = 0;
    size_t high = pairs_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (pairs_[middle].atom < atom) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < pairs_.size() && pairs_[low].atom == atom) {
        // The earlier cell loses its place, so the property is applied at its last position: atoms
        // 5, 7, 5 from base 0 leave null, 7, 5.
        stack_[size_t(pairs_[low].slot)] = nullptr;
        pairs_[low].slot = slot;
        return;
    }
    GrowWhenFull(pairs_);
    pairs_.insert(pairs_.begin() + std::ptrdiff_t(low), PAIR{atom, slot});
}

int32_t ATTRIBUTE_APPLY_SCRATCH::Collect(const DEFINITION_CHAIN& chain) {
    const int32_t base = GetStackCount();
    DEFINITION_CHAIN_ITERATOR runs(chain, false);
    DEFINITION_CHAIN::RUN run;
    while (runs.Next(&run)) {
        for (uint32_t i = 0; i < run.count; ++i) {
            const ATTRIBUTE_CELL* cell = &run.cells[i];
            // Must come before Push: the current count is the index the cell is about to get.
            Remember(cell->atom, GetStackCount());
            Push(cell);
        }
    }
    // Emptied before anything is applied: applying may start another chain.
    pairs_.clear();
    return base;
}
