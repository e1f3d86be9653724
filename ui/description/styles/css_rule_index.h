// CSS_RULE_INDEX: the active rules of a style sheet by the key of their
// subject (id, first class, tag, or none), and the style lookup of one
// node: the matching rules in key order, and the winning cell of a
// property among the rules' declarations and the node's own cells.
#pragma once

#include "ui/description/styles/css_rule_group.h"

#include <cstdint>
#include <functional>
#include <vector>

class VARIANT_ARRAY;

struct CSS_INDEX_ENTRY {
    CSS_RULE* rule;
    CSS_RULE_GROUP* group;   // holds the rule's cells
};

// The matched rules of one node.
struct CSS_STYLE_RESULT {
    static constexpr uint32_t LEVEL_1 = 0x10000000;
    static constexpr uint32_t LEVEL_2 = 0x20000000;

    std::vector<CSS_INDEX_ENTRY> entries;   // ascending sort keys
    PARSE_NODE* node = nullptr;
    uint16_t level1Start = 0;   // both 0: no level starts
    uint16_t level2Start = 0;
    bool hasImportant = false;
    bool binds = false;
    bool stateMode = false;     // input: collect for a state change only
};

class CSS_RULE_INDEX {
public:
    // Files the rule under its subject's id, else its first class, else
    // its tag, else as universal; a rule that tests states joins the state
    // list too. A rule already filed there is not filed again.
    void Add(CSS_RULE_GROUP& group, CSS_RULE& rule);
    // Files every rule of the group and of its active nested groups.
    void AddGroup(CSS_RULE_GROUP& group);
    void Clear();

    // Fills the result with the matching rules of the node; the number
    // of entries.
    int32_t CollectMatchingRules(PARSE_NODE& node, CSS_STYLE_RESULT& result) const;
    // After a restyle: every bucket drops the rules with neither evaluation
    // bit set, after clearing bit 0 of every rule when `clearMark` is set;
    // the others keep their order.
    void Purge(bool clearMark);
    // Changed-state word S: a state-testing rule whose mask shares a bit
    // with S gets evaluation bits 3, or 1 when S also shares a bit with
    // its mask shifted left by one.
    void MarkStateRules(uint16_t changed);

private:
    using BUCKET = std::vector<std::pair<uint32_t, CSS_INDEX_ENTRY>>;
    static void Insert(BUCKET& bucket, uint32_t key, const CSS_INDEX_ENTRY& entry);
    static void AddMatches(const BUCKET& bucket, uint32_t key, PARSE_NODE& node, std::vector<CSS_INDEX_ENTRY>& out,
                           bool stateMode);

    BUCKET ids_;
    BUCKET tags_;
    BUCKET classes_;
    std::vector<CSS_INDEX_ENTRY> universal_;
    std::vector<CSS_INDEX_ENTRY> stateRules_;
};

// One bucket of the purge (see CSS_RULE_INDEX::Purge).
void PurgeCssRuleBucket(std::vector<std::pair<uint32_t, CSS_INDEX_ENTRY>>& bucket, bool clearMark);
void PurgeCssRuleBucket(std::vector<CSS_INDEX_ENTRY>& bucket, bool clearMark);

inline void CssMarkStateRules(CSS_RULE_INDEX& index, uint16_t changed) { index.MarkStateRules(changed); }

// The winning cell for the property, or null: important declarations
// (level 1 first when the result has level starts), then the node's own
// cells, then ordinary declarations, each source last cell first.
const ATTRIBUTE_CELL* AttributeChain_FindLast(const CSS_STYLE_RESULT& result, uint32_t atom);
// Every cell in applying order (later cells override earlier ones):
// ordinary declarations by ascending key, the node's cells, then the
// important declarations.
void AttributeChain_WalkForward(const CSS_STYLE_RESULT& result, const std::function<void(const ATTRIBUTE_CELL&)>& visit);

// Compares a freshly evaluated value with the stored cell. When it
// changed: its style flags become STYLE_VALUE, plus STYLE_DYNAMIC for a
// model path, model or compiled code; an owned value is moved to the end
// of `changed`; true. Otherwise nothing changes and the answer is false.
bool CssNoteChangedValue(VARIANT& value, const ATTRIBUTE_CELL& stored, VARIANT_ARRAY& changed);
