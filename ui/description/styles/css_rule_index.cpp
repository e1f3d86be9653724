/*
 * Keeps style rules in buckets keyed by what their subject demands, so a node is tested against
 * likely candidates instead of the whole sheet. Add and AddGroup fill the buckets;
 * CollectMatchingRules gathers candidates, runs the full selector match on them and leaves the
 * hits in ascending sort key. The AttributeChain functions then read that result to pick or replay
 * cells. The evaluation bits stored on the rules are shared state: MarkStateRules sets them,
 * collecting filters by them, and Purge drops rules by them. Entries hold bare pointers, so rules
 * and groups must stay in place while they are indexed.
 */
#include "ui/description/styles/css_rule_index.h"

#include "basic/variant_array.h"

#include <algorithm>

namespace {

// A rule with no bits is skipped in both modes. A rule with the value 1 is skipped in state mode
// only, so of the two values MarkStateRules writes, 3 is collected for a state change and 1 is
// not.
bool Collectable(const CSS_RULE& rule, bool stateMode) {
    const uint16_t bits = rule.EvaluationBits();
    return bits != 0 && !(bits == 1 && stateMode);
}

// Inserts at the sorted position, so the result is in ascending key order whichever bucket a rule
// came from. With keys 5 and 9 held, key 7 goes to index 1. An entry whose key is already present
// is dropped, which also covers a rule reached twice through a repeated class.
void AddMatch(std::vector<CSS_INDEX_ENTRY>& out, const CSS_INDEX_ENTRY& entry, PARSE_NODE& node, bool stateMode) {
    if (!Collectable(*entry.rule, stateMode) || !CssSelector_Match(entry.rule->selector, node)) return;
    const uint32_t key = entry.rule->sortKey;
    auto at = std::lower_bound(out.begin(), out.end(), key,
                               [](const CSS_INDEX_ENTRY& e, uint32_t k) { return e.rule->sortKey < k; });
    if (at != out.end() && at->rule->sortKey == key) return;
    out.insert(at, entry);
}

// The cells [first, first + count) of the group, last first.
const ATTRIBUTE_CELL* FindInRange(const CSS_RULE_GROUP& group, int32_t first, int32_t count, uint32_t atom) {
    // Searching backwards makes the later of two declarations of one property win. With first 4
    // and count 2, cell 5 is tried before cell 4. Indexes outside the group's cells are passed
    // over.
    for (int32_t i = first + count - 1; i >= first; --i) {
        if (i >= 0 && i < group.GetCellCount() && group.GetStyleCell(i).atom == atom) return &group.GetStyleCell(i);
    }
    return nullptr;
}

const ATTRIBUTE_CELL* FindImportant(const CSS_INDEX_ENTRY& entry, uint32_t atom) {
    // A rule's important cells lie directly before its ordinary ones: with declarations at 10 and
    // three important cells, those are 7, 8 and 9, and the ordinary ones start at 10.
    const int32_t count = entry.rule->ImportantCells();
    return FindInRange(*entry.group, int32_t(entry.rule->declarations) - count, count, atom);
}

const ATTRIBUTE_CELL* FindOrdinary(const CSS_INDEX_ENTRY& entry, uint32_t atom) {
    return FindInRange(*entry.group, int32_t(entry.rule->declarations), entry.rule->OrdinaryCells(), atom);
}

void VisitRange(const CSS_RULE_GROUP& group, int32_t first, int32_t count,
                const std::function<void(const ATTRIBUTE_CELL&)>& visit) {
    // The start is clamped but the end is still counted from the unclamped first: first -1 with
    // count 3 visits cells 0 and 1.
    for (int32_t i = std::max(first, 0); i < first + count && i < group.GetCellCount(); ++i) {
        visit(group.GetStyleCell(i));
    }
}

void VisitImportant(const CSS_INDEX_ENTRY& entry, const std::function<void(const ATTRIBUTE_CELL&)>& visit) {
    const int32_t count = entry.rule->ImportantCells();
    VisitRange(*entry.group, int32_t(entry.rule->declarations) - count, count, visit);
}

}  // namespace

void CSS_RULE_INDEX::Insert(BUCKET& bucket, uint32_t key, const CSS_INDEX_ENTRY& entry) {
    // The upper bound lies behind all entries of the same key, so rules with equal keys keep the
    // order in which they were filed. The walk back over that run looks for the same rule pointer
    // and gives up the insertion if it finds it.
    auto at = std::upper_bound(bucket.begin(), bucket.end(), key,
                               [](uint32_t k, const std::pair<uint32_t, CSS_INDEX_ENTRY>& e) { return k < e.first; });
    for (auto same = at; same != bucket.begin() && (same - 1)->first == key; --same) {
        if ((same - 1)->second.rule == entry.rule) return;
    }
    bucket.insert(at, {key, entry});
}

namespace {

void InsertOnce(std::vector<CSS_INDEX_ENTRY>& bucket, const CSS_INDEX_ENTRY& entry) {
    for (const CSS_INDEX_ENTRY& held : bucket) {
        if (held.rule == entry.rule) return;
    }
    bucket.push_back(entry);
}

}  // namespace

// One bucket per rule is enough, because a node that matches must carry the chosen id, class or
// tag; CssSelector_Match checks the remaining conditions later. StoreCompound sorts the classes,
// so classes[0] is the lowest atom and not necessarily the first one written.
void CSS_RULE_INDEX::Add(CSS_RULE_GROUP& group, CSS_RULE& rule) {
    const CSS_INDEX_ENTRY entry{&rule, &group};
    const CSS_SELECTOR& selector = rule.selector;
    if (selector.id != 0) {
        Insert(ids_, selector.id, entry);
    } else if (!selector.classes.empty()) {
        Insert(classes_, selector.classes[0], entry);
    } else if (selector.tag != 0) {
        Insert(tags_, selector.tag, entry);
    } else {
        InsertOnce(universal_, entry);
    }
    // The state mask includes the states tested by compounds further left, so a rule that depends
    // on an ancestor's state joins this list too.
    if (selector.stateMask != 0) InsertOnce(stateRules_, entry);
}

void CSS_RULE_INDEX::AddGroup(CSS_RULE_GROUP& group) {
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) Add(group, group.GetRule(i));
    // An inactive child is skipped together with everything nested in it. Whether the group passed
    // in is itself active is not checked here.
    for (int32_t i = 0; i < group.GetChildCount(); ++i) {
        if (group.GetChild(i).IsActive()) AddGroup(group.GetChild(i));
    }
}

void CSS_RULE_INDEX::Clear() {
    ids_.clear();
    tags_.clear();
    classes_.clear();
    universal_.clear();
    stateRules_.clear();
}

void CSS_RULE_INDEX::AddMatches(const BUCKET& bucket, uint32_t key, PARSE_NODE& node,
                                std::vector<CSS_INDEX_ENTRY>& out, bool stateMode) {
    // Equal keys form one contiguous run in the sorted bucket. The search finds its start, and an
    // absent key ends the loop at once.
    auto at = std::lower_bound(bucket.begin(), bucket.end(), key,
                               [](const std::pair<uint32_t, CSS_INDEX_ENTRY>& e, uint32_t k) { return e.first < k; });
    for (; at != bucket.end() && at->first == key; ++at) AddMatch(out, at->second, node, stateMode);
}

int32_t CSS_RULE_INDEX::CollectMatchingRules(PARSE_NODE& node, CSS_STYLE_RESULT& result) const {
    // The mode is the caller's input and is kept; the other fields are reset, so a result object
    // can be used again for another node.
    const bool stateMode = result.stateMode;
    result.entries.clear();
    result.node = &node;
    result.level1Start = result.level2Start = 0;
    result.hasImportant = result.binds = false;
    if (node.name != 0) AddMatches(ids_, node.name, node, result.entries, stateMode);
    // Looks up all classes in the node's list, since a rule is filed under just one of its
    // classes. The first CLASS cell decides, the same one the selector match reads. In an array,
    // element 0 is the count and the atoms follow from element 1.
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        if (node.cells[i].atom != CssClassAtom()) continue;
        const VARIANT& value = node.cells[i].value;
        if (value.GetType() == VT_ATOM) {
            AddMatches(classes_, value.GetAtom(), node, result.entries, stateMode);
        } else if (value.GetType() == VT_INT_ARRAY && value.GetPayload() != 0) {
            const int32_t* block = reinterpret_cast<const int32_t*>(value.GetPayload());
            for (int32_t k = 1; k <= block[0]; ++k) AddMatches(classes_, uint32_t(block[k]), node, result.entries, stateMode);
        }
        break;
    }
    if (node.tag != 0) AddMatches(tags_, node.tag, node, result.entries, stateMode);
    for (const CSS_INDEX_ENTRY& entry : universal_) AddMatch(result.entries, entry, node, stateMode);

    for (const CSS_INDEX_ENTRY& entry : result.entries) {
        if ((entry.rule->extra & CSS_RULE::BINDS_MODELS) != 0) result.binds = true;
        if (entry.rule->ImportantCells() != 0) result.hasImportant = true;
    }
    if (result.hasImportant) {
        const int32_t count = int32_t(result.entries.size());
        int32_t first1 = count;
        int32_t first2 = count;
        // Entries ascend by key, so walking down leaves in each variable the lowest index that
        // reaches its level. Keys 0x5, 0x10000002 and 0x20000001 give first1 = 1 and first2 = 2.
        for (int32_t i = count - 1; i >= 0; --i) {
            const uint32_t key = result.entries[size_t(i)].rule->sortKey;
            if (key >= CSS_STYLE_RESULT::LEVEL_1) first1 = i;
            if (key >= CSS_STYLE_RESULT::LEVEL_2) first2 = i;
        }
        // The starts are stored only when both levels have entries. If either is absent, plain
        // descending key order already gives the same precedence among important cells, so both
        // stay 0.
        if (first2 < count && first1 < first2) {
            result.level1Start = uint16_t(first1);
            result.level2Start = uint16_t(first2);
        }
    }
    return int32_t(result.entries.size());
}

namespace {

// Clears the mark of the entry's rule when asked; true when the rule stays.
bool KeepAfterPurge(const CSS_INDEX_ENTRY& entry, bool clearMark) {
    // With clearMark, bits 1 become 0 and the rule goes, while 3 becomes 2 and it stays. Clearing
    // twice changes nothing, so a rule that is also in the state list gets the same verdict there.
    if (clearMark) entry.rule->SetEvaluationBits(uint16_t(entry.rule->EvaluationBits() & ~1u));
    return entry.rule->EvaluationBits() != 0;
}

}  // namespace

void PurgeCssRuleBucket(std::vector<std::pair<uint32_t, CSS_INDEX_ENTRY>>& bucket, bool clearMark) {
    // Compacts in place: kept never runs ahead of i, so no unread entry is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < bucket.size(); ++i) {
        if (KeepAfterPurge(bucket[i].second, clearMark)) bucket[kept++] = bucket[i];
    }
    bucket.resize(kept);
}

void PurgeCssRuleBucket(std::vector<CSS_INDEX_ENTRY>& bucket, bool clearMark) {
    size_t kept = 0;
    for (size_t i = 0; i < bucket.size(); ++i) {
        if (KeepAfterPurge(bucket[i], clearMark)) bucket[kept++] = bucket[i];
    }
    bucket.resize(kept);
}

void CSS_RULE_INDEX::Purge(bool clearMark) {
    PurgeCssRuleBucket(ids_, clearMark);
    PurgeCssRuleBucket(classes_, clearMark);
    PurgeCssRuleBucket(tags_, clearMark);
    PurgeCssRuleBucket(universal_, clearMark);
    PurgeCssRuleBucket(stateRules_, clearMark);
}

void CSS_RULE_INDEX::MarkStateRules(uint16_t changed) {
    for (const CSS_INDEX_ENTRY& entry : stateRules_) {
        const uint16_t mask = entry.rule->selector.stateMask;
        if ((changed & mask) == 0) continue;
        // Replaces the bits outright. For mask 0x4, a changed word of 0x4 gives 3, and 0xC gives 1
        // because it also contains 0x8. Rules whose mask is not touched keep their bits.
        entry.rule->SetEvaluationBits((changed & uint16_t(mask << 1)) != 0 ? 1 : 3);
    }
}

const ATTRIBUTE_CELL* AttributeChain_FindLast(const CSS_STYLE_RESULT& result, uint32_t atom) {
    const int32_t count = int32_t(result.entries.size());
    // Runs from the higher index down to the lower one, so higher keys win; a start below downTo
    // searches nothing.
    auto important = [&](int32_t from, int32_t downTo) -> const ATTRIBUTE_CELL* {
        for (int32_t i = from; i >= downTo; --i) {
            if (const ATTRIBUTE_CELL* cell = FindImportant(result.entries[size_t(i)], atom)) return cell;
        }
        return nullptr;
    };
    if (result.hasImportant) {
        const ATTRIBUTE_CELL* cell = nullptr;
        // With eight entries and starts 2 and 5, the order is 4 to 2, then 7 to 5, then 1 to 0.
        // AttributeChain_WalkForward visits these ranges in the opposite order, and the two must
        // be changed together.
        if (result.level1Start != 0 || result.level2Start != 0) {
            cell = important(result.level2Start - 1, result.level1Start);
            if (cell == nullptr) cell = important(count - 1, result.level2Start);
            if (cell == nullptr) cell = important(result.level1Start - 1, 0);
        } else {
            cell = important(count - 1, 0);
        }
        if (cell != nullptr) return cell;
    }
    if (result.node != nullptr) {
        for (uint32_t i = result.node->cellCount; i > 0; --i) {
            if (result.node->cells[i - 1].atom == atom) return &result.node->cells[i - 1];
        }
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        if (const ATTRIBUTE_CELL* cell = FindOrdinary(result.entries[size_t(i)], atom)) return cell;
    }
    return nullptr;
}

void AttributeChain_WalkForward(const CSS_STYLE_RESULT& result, const std::function<void(const ATTRIBUTE_CELL&)>& visit) {
    const int32_t count = int32_t(result.entries.size());
    for (const CSS_INDEX_ENTRY& entry : result.entries) {
        VisitRange(*entry.group, int32_t(entry.rule->declarations), entry.rule->OrdinaryCells(), visit);
    }
    if (result.node != nullptr) {
        for (uint32_t i = 0; i < result.node->cellCount; ++i) visit(result.node->cells[i]);
    }
    if (!result.hasImportant) return;
    auto important = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) VisitImportant(result.entries[size_t(i)], visit);
    };
    // Visits the lowest precedence first: with starts 2 and 5 of eight entries, 0 to 1, then 5 to
    // 7, then 2 to 4, so the level 1 cells are applied last.
    if (result.level1Start != 0 || result.level2Start != 0) {
        important(0, result.level1Start);
        important(result.level2Start, count);
        important(result.level1Start, result.level2Start);
    } else {
        important(0, count);
    }
}

bool CssNoteChangedValue(VARIANT& value, const ATTRIBUTE_CELL& stored, VARIANT_ARRAY& changed) {
    const VARIANT& old = stored.value;
    bool differs;
    // Owned values are compared by content, and only when the types agree. For the others the
    // payload itself is compared, except for nil, where it is ignored; of their flags only MARK
    // counts as a change.
    if (value.IsOwned()) {
        differs = value.GetType() != old.GetType() || VARIANT::Compare(value, old) != 0;
    } else {
        differs = value.GetType() != old.GetType() ||
                  (value.GetType() != VT_NIL && value.GetPayload() != old.GetPayload()) ||
                  ((value.GetFlags() ^ old.GetFlags()) & VARIANT::MARK) != 0;
    }
    if (!differs) return false;
    const uint8_t type = value.GetType();
    const bool dynamic = type == VT_MODEL_PATH || type == VT_MODEL || type == VT_CODE;
    value.SetStyleFlags(uint8_t(VARIANT::STYLE_VALUE | (dynamic ? VARIANT::STYLE_DYNAMIC : 0)));
    if (value.IsOwned()) {
        // If no slot can be added, the value stays with the caller and the answer is still true.
        VARIANT* slot = changed.AddEmpty();
        if (slot != nullptr) {
            slot->MoveFrom(value);
            slot->SetStyleFlags(uint8_t(VARIANT::STYLE_VALUE | (dynamic ? VARIANT::STYLE_DYNAMIC : 0)));
        }
    }
    return true;
}
