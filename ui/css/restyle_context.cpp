/*
 * Merges declarations from the strongest to the weakest, so the first cell to decide a property
 * wins and weaker ones matter only for a binding to undo. MergeDeclarations has the matching rules
 * collected, then passes their cells and the object's own, run by run, to the merge for their
 * kind. The merges share the list of items to apply and an index sorted by atom that gives each
 * item's position. Items point at the original cells, which must stay in place until the list is
 * applied.
 */
#include "ui/css/restyle_context.h"

#include "basic/variant.h"

namespace {

bool IsBinding(const ATTRIBUTE_CELL& cell) {
    const uint8_t type = cell.value.GetType();
    return type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE;
}

bool HasFlag(const ATTRIBUTE_CELL& cell, uint8_t flag) { return (cell.value.GetFlags() & flag) != 0; }

template <class ENTRY>
void GrowWhenFull(std::vector<ENTRY>& entries) {
    // Grows by half plus 2, so a capacity of 0 becomes 2 and one of 10 becomes 17.
    if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + entries.capacity() / 2 + 2);
}

const ATTRIBUTE_CELL* CellAt(const CSS_INDEX_ENTRY& entry, int32_t index) {
    return &entry.group->GetStyleCell(index);
}

}  // namespace

// Binary search for the first atom not below the one sought. With atoms 3, 7 and 9, a search for 8
// answers null and the insert place 2.
PROPERTY_INDEX_ENTRY* RESTYLE_CONTEXT::Find(uint32_t atom, size_t* insertAt) {
    size_t low = 0;
    size_t high = index_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (index_[middle].atom < atom) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *insertAt = low;
    return low < index_.size() && index_[low].atom == atom ? &index_[low] : nullptr;
}

void RESTYLE_CONTEXT::Add(size_t insertAt, uint32_t atom, uint32_t entryFlags, const MERGED_DECLARATION& item) {
    // Taken before the push, when the count is the index the new item will get.
    const uint32_t position = uint32_t(merged_.entries.size());
    GrowWhenFull(index_);
    index_.insert(index_.begin() + std::ptrdiff_t(insertAt), PROPERTY_INDEX_ENTRY{atom, position | entryFlags});
    GrowWhenFull(merged_.entries);
    merged_.entries.push_back(item);
}

// A reset adds an item without a cell and leaves it undecided, so a weaker own or full declaration
// can still fill it in.
void RESTYLE_CONTEXT::MergeResetRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin) {
    for (const ATTRIBUTE_CELL* c = runEnd; c-- != runBegin;) {
        const bool binding = IsBinding(*c);
        size_t insertAt = 0;
        if (PROPERTY_INDEX_ENTRY* found = Find(c->atom, &insertAt)) {
            // Only a plain value from a full run carries this flag. The first reset or own cell
            // below it settles whether a binding must go, and clearing the flag keeps weaker cells
            // from being asked again.
            if ((found->word & PROPERTY_INDEX_ENTRY::CHECK_OVERRIDDEN) == 0) continue;
            found->word &= ~PROPERTY_INDEX_ENTRY::CHECK_OVERRIDDEN;
            MERGED_DECLARATION& item = merged_.entries[found->Position()];
            if (binding && !item.binds) item.removeBinding = true;
            continue;
        }
        Add(insertAt, c->atom, 0, MERGED_DECLARATION{c->atom, nullptr, binding, false});
    }
}

void RESTYLE_CONTEXT::MergeFlaggedRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin) {
    for (const ATTRIBUTE_CELL* c = runEnd; c-- != runBegin;) {
        const bool binding = IsBinding(*c);
        const bool reapply = HasFlag(*c, VARIANT::STYLE_VALUE);
        const bool bound = HasFlag(*c, VARIANT::STYLE_DYNAMIC);
        size_t insertAt = 0;
        if (PROPERTY_INDEX_ENTRY* found = Find(c->atom, &insertAt)) {
            MERGED_DECLARATION& item = merged_.entries[found->Position()];
            if ((found->word & PROPERTY_INDEX_ENTRY::CHECK_OVERRIDDEN) != 0) {
                found->word &= ~PROPERTY_INDEX_ENTRY::CHECK_OVERRIDDEN;
                // A cell flagged STYLE_VALUE is judged by its STYLE_DYNAMIC flag, any other by the
                // type of its value.
                if (!item.binds && (reapply ? bound : binding)) item.removeBinding = true;
            } else if ((found->word & PROPERTY_INDEX_ENTRY::DECIDED) == 0) {
                item.declaration = c;
                if (binding) item.removeBinding = false;
                found->word |= PROPERTY_INDEX_ENTRY::DECIDED;
            }
            continue;
        }
        if (reapply) {
            Add(insertAt, c->atom, PROPERTY_INDEX_ENTRY::DECIDED,
                MERGED_DECLARATION{c->atom, c, false, !binding && bound});
        } else {
            // Decided without an item: the own value stays as it was applied.
            GrowWhenFull(index_);
            index_.insert(index_.begin() + std::ptrdiff_t(insertAt),
                          PROPERTY_INDEX_ENTRY{c->atom, PROPERTY_INDEX_ENTRY::NO_ITEM | PROPERTY_INDEX_ENTRY::DECIDED});
        }
    }
}

void RESTYLE_CONTEXT::MergeFullRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin) {
    for (const ATTRIBUTE_CELL* c = runEnd; c-- != runBegin;) {
        const bool binding = IsBinding(*c);
        size_t insertAt = 0;
        if (PROPERTY_INDEX_ENTRY* found = Find(c->atom, &insertAt)) {
            // Tested before the item is looked up, because a decided entry can hold NO_ITEM, a
            // position with no item behind it.
            if ((found->word & PROPERTY_INDEX_ENTRY::DECIDED) != 0) continue;
            found->word |= PROPERTY_INDEX_ENTRY::DECIDED;
            MERGED_DECLARATION& item = merged_.entries[found->Position()];
            item.declaration = c;
            if (binding) item.removeBinding = false;
            continue;
        }
        // A plain value still has to learn whether it covers a weaker binding; a binding does not
        // ask.
        const uint32_t flags = PROPERTY_INDEX_ENTRY::DECIDED | (binding ? 0 : PROPERTY_INDEX_ENTRY::CHECK_OVERRIDDEN);
        Add(insertAt, c->atom, flags, MERGED_DECLARATION{c->atom, c, false, binding});
    }
}

void RESTYLE_CONTEXT::MergeRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin, uint32_t kind) {
    if (runEnd == runBegin) return;
    if (kind == RESET_KIND) {
        MergeResetRun(runEnd, runBegin);
    } else if (kind == OWN_KIND) {
        MergeFlaggedRun(runEnd, runBegin);
    } else {
        MergeFullRun(runEnd, runBegin);
    }
}

void RESTYLE_CONTEXT::MergeDeclarations(PARSE_NODE& description) {
    result_.entries.clear();
    merged_.entries.clear();
    index_.clear();
    rules_.CollectMatchingRules(description, result_);

    const int32_t count = int32_t(result_.entries.size());
    // Important declarations lie directly before a rule's ordinary ones.
    auto important = [&](int32_t from, int32_t downTo) {
        for (int32_t i = from; i >= downTo; --i) {
            const CSS_INDEX_ENTRY& entry = result_.entries[size_t(i)];
            const int32_t cells = entry.rule->ImportantCells();
            if (cells == 0) continue;
            // With declarations at 5 and 2 important cells, the run is cells 3 and 4.
            const int32_t first = int32_t(entry.rule->declarations) - cells;
            MergeRun(CellAt(entry, first) + cells, CellAt(entry, first), entry.rule->EvaluationBits());
        }
    };
    if (result_.hasImportant) {
        if (result_.level1Start != 0 || result_.level2Start != 0) {
            // Strongest first: with 10 entries and levels starting at 4 and 7, entries 6 to 4 are
            // merged, then 9 to 7, then 3 to 0. This is the reverse of the order in
            // CssApplyImportant, so the two must change together.
            important(result_.level2Start - 1, result_.level1Start);
            important(count - 1, result_.level2Start);
            important(result_.level1Start - 1, 0);
        } else {
            important(count - 1, 0);
        }
    }
    // Merged between the two kinds of rule cells, so own attributes yield to important
    // declarations and beat ordinary ones.
    MergeRun(description.cells + description.cellCount, description.cells, OWN_KIND);
    for (int32_t i = count - 1; i >= 0; --i) {
        const CSS_INDEX_ENTRY& entry = result_.entries[size_t(i)];
        const int32_t cells = entry.rule->OrdinaryCells();
        if (cells == 0) continue;
        const int32_t first = int32_t(entry.rule->declarations);
        MergeRun(CellAt(entry, first) + cells, CellAt(entry, first), entry.rule->EvaluationBits());
    }
}

int32_t RESTYLE_CONTEXT::ApplyMerged(ATTRIBUTE_APPLIER& applier, PARSE_NODE* description) {
    if (description == nullptr || applier.GetTarget() == nullptr) return 0;
    MergeDeclarations(*description);
    // The leading :: reaches the free function; without it the name would find this member.
    return ::ApplyMerged(merged_, applier, applier.GetTarget());
}
