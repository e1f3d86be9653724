// RESTYLE_CONTEXT: the working state of one restyle. For each restyled
// object it collects the rules that match the object's description and
// merges their declarations with the object's own attributes into a list
// that names every property at most once and holds only what has to be
// applied again. Both arrays are kept across objects of one restyle and
// only emptied between them. Main thread only.
#pragma once

#include "ui/description/markup/attribute_applier.h"
#include "ui/description/styles/css_rule_index.h"

#include <cstdint>
#include <vector>

class DYNAMIC_OBJECT;

// One property of the merged list: the cell to apply, or none for a
// reset (the property set to nil).
using MERGED_DECLARATION = STYLE_MERGE_WORKSET::ENTRY;

// Where a property's item stands in the merged list, and how far the merge
// has decided it.
struct PROPERTY_INDEX_ENTRY {
    static constexpr uint32_t POSITION_MASK = 0x3FFFFFFF;
    static constexpr uint32_t NO_ITEM = POSITION_MASK;         // decided without an item
    static constexpr uint32_t CHECK_OVERRIDDEN = 0x40000000;   // a lower binding must unbind first
    static constexpr uint32_t DECIDED = 0x80000000;            // lower declarations are ignored

    uint32_t atom;
    uint32_t word;

    uint32_t Position() const { return word & POSITION_MASK; }
};

class RESTYLE_CONTEXT {
public:
    // Run kinds: a rule's evaluation bits, or OWN_KIND for the object's own
    // attributes.
    static constexpr uint32_t RESET_KIND = 1;
    static constexpr uint32_t OWN_KIND = 2;

    // The index is borrowed; it outlives the context.
    explicit RESTYLE_CONTEXT(const CSS_RULE_INDEX& rules) : rules_(rules) {}

    // Collect in state mode: rules switched back by a state change (their
    // evaluation bits 1) stay out.
    void SetStateMode(bool stateMode) { result_.stateMode = stateMode; }

    // Builds the merged list for the described object: the runs of the
    // matched rules' important declarations, then the description's own
    // cells, then the ordinary declarations from the last rule to the
    // first, each merged by its kind.
    void MergeDeclarations(PARSE_NODE& description);
    // One run of cells [runBegin, runEnd), merged from the last to the first.
    void MergeResetRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin);
    void MergeFlaggedRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin);
    void MergeFullRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin);

    // Merges the description's declarations and applies the list to the
    // applier's target from its last item to its first. Nothing without a
    // description or a target; answers the last apply result.
    int32_t ApplyMerged(ATTRIBUTE_APPLIER& applier, PARSE_NODE* description);

    const STYLE_MERGE_WORKSET& GetMerged() const { return merged_; }
    const std::vector<PROPERTY_INDEX_ENTRY>& GetPropertyIndex() const { return index_; }
    const CSS_STYLE_RESULT& GetMatchResult() const { return result_; }

private:
    // The entry of the atom, or null with *insertAt the place that keeps
    // the index sorted.
    PROPERTY_INDEX_ENTRY* Find(uint32_t atom, size_t* insertAt);
    // Appends the item and inserts its index entry at `insertAt`.
    void Add(size_t insertAt, uint32_t atom, uint32_t entryFlags, const MERGED_DECLARATION& item);
    void MergeRun(const ATTRIBUTE_CELL* runEnd, const ATTRIBUTE_CELL* runBegin, uint32_t kind);

    const CSS_RULE_INDEX& rules_;
    CSS_STYLE_RESULT result_;
    STYLE_MERGE_WORKSET merged_;
    std::vector<PROPERTY_INDEX_ENTRY> index_;
};
