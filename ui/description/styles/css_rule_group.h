// CSS_RULE_GROUP: the rules of one style sheet, or of one conditional block
// of it, with their declaration cells.
//
// A rule is one selector of a rule's comma list with the position and
// counts of the rule's declarations in the group's cell array; every
// selector of a list shares them. A rule's important cells lie directly
// before its ordinary ones. A params block's cells are bracketed by a
// start marker (kind 1) and an end marker (kind 2).
//
// A group may carry a condition (compiled code) and child groups, one per
// conditional block.
//
// Before its rules are matched a group is refreshed: every declaration is
// resolved against the style variables (the params blocks' values) into a
// resolved cell, which is what the rules apply from then on. Main thread
// only.
#pragma once

#include "basic/variant.h"
#include "ui/description/parse_node.h"
#include "ui/description/styles/css_selector.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CSS_CONTEXT;
class CSS_RULE_INDEX;

struct CSS_RULE {
    static constexpr uint16_t ANOTHER_SELECTOR_FOLLOWS = 0x1;   // extra: the list goes on
    static constexpr uint16_t BINDS_MODELS = 0x4;               // extra: a declaration names BINDING
    static constexpr uint16_t IMPORTANT_UNIT = 8;               // extra per important declaration
    static constexpr uint16_t ORDINARY_UNIT = 4;                // ordinaryCount per declaration
    static constexpr uint16_t EVALUATION_BITS = 0x3;            // ordinaryCount's low bits
    // Evaluation bits: a rule switched on is applied in full by the next
    // restyle; one switched off resets its properties there; the purge at
    // the end of the restyle leaves the first an ordinary rule and drops
    // the second from the index. 0: not in force.
    static constexpr uint16_t SWITCHED_ON = 3;
    static constexpr uint16_t SWITCHED_OFF = 1;
    static constexpr uint16_t ORDINARY = 2;
    static constexpr uint32_t LEVEL_BITS = 0x30000000;          // sort key bits of the rule level

    CSS_SELECTOR selector;
    uint32_t sortKey = 0;
    uint32_t declarations = 0;     // first ordinary cell in the group's cell array
    uint16_t ordinaryCount = 0;    // ordinary declarations * 4 | evaluation bits
    uint16_t extra = 0;            // important declarations * 8 | flags above

    int32_t OrdinaryCells() const { return ordinaryCount / ORDINARY_UNIT; }
    int32_t ImportantCells() const { return extra / IMPORTANT_UNIT; }
    uint16_t EvaluationBits() const { return uint16_t(ordinaryCount & EVALUATION_BITS); }
    void SetEvaluationBits(uint16_t bits) {
        ordinaryCount = uint16_t((ordinaryCount & ~EVALUATION_BITS) | (bits & EVALUATION_BITS));
    }
};

struct CSS_CELL_MARKER {
    static constexpr uint8_t NESTED_GROUP = 0;
    static constexpr uint8_t BLOCK_START = 1;
    static constexpr uint8_t BLOCK_END = 2;
    uint32_t position;
    uint8_t kind;
};

class CSS_RULE_GROUP {
public:
    CSS_RULE_GROUP() = default;
    ~CSS_RULE_GROUP() { Clear(); }
    CSS_RULE_GROUP(const CSS_RULE_GROUP&) = delete;
    CSS_RULE_GROUP& operator=(const CSS_RULE_GROUP&) = delete;

    // Releases the rules, the cells, the markers, the children and the
    // condition.
    void Clear();

    // A new child group (owned here), or null when the heap refused.
    CSS_RULE_GROUP* AddChild();
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    CSS_RULE_GROUP& GetChild(int32_t index) { return *children_[size_t(index)]; }
    const CSS_RULE_GROUP& GetChild(int32_t index) const { return *children_[size_t(index)]; }

    // A new rule at the end.
    CSS_RULE& AddRule();
    // Drops the rules from `first` to the end.
    void DropRulesFrom(int32_t first);
    int32_t GetRuleCount() const { return int32_t(rules_.size()); }
    CSS_RULE& GetRule(int32_t index) { return *rules_[size_t(index)]; }

    // Moves the cell into the cell array (the source becomes a nil cell).
    void AppendCell(ATTRIBUTE_CELL& cell);
    int32_t GetCellCount() const { return int32_t(cells_.size()); }
    const ATTRIBUTE_CELL& GetCell(int32_t index) const { return cells_[size_t(index)]; }
    void AddMarker(uint32_t position, uint8_t kind) { markers_.push_back(CSS_CELL_MARKER{position, kind}); }
    const std::vector<CSS_CELL_MARKER>& GetMarkers() const { return markers_; }

    // The condition: compiled code (VT_CODE) shared with the caller's, or
    // nil for none.
    void SetCondition(const VARIANT& code);
    const VARIANT& GetCondition() const { return condition_; }
    bool IsActive() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    // The evaluation bits of the rules need a reset (CssResetEvaluation).
    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    // Cuts the cell storage to its size, once.
    void Compact();

    // --- Refresh (css_rule_group_refresh.cpp) ---
    // Resolves every declaration in order: a params block's resolved values
    // become style variables for the declarations after them, an active
    // nested group is refreshed where it stands, and the first refresh
    // files the rules into the context's index.
    void Refresh(CSS_CONTEXT& context);
    // Nothing for an inactive group; one whose condition fails is
    // deactivated; otherwise refreshed.
    void RefreshIfApplicable(CSS_CONTEXT& context);
    // Resolves the declaration into `out`: into a fresh cell, or, when
    // `existing` is set, updating the earlier resolution there (an
    // expression whose substituted cells did not change stays the same
    // object).
    static void ResolveDeclaration(ATTRIBUTE_CELL& out, const ATTRIBUTE_CELL& declaration, bool existing,
                                   CSS_CONTEXT& context);
    // The declaration cell the rules apply: the resolved one once the
    // group has been refreshed, else the cell as read.
    const ATTRIBUTE_CELL& GetStyleCell(int32_t index) const { return StyleCells()[index]; }
    bool IsPrepared() const { return prepared_; }
    bool IsIndexed() const { return indexed_; }

private:
    const ATTRIBUTE_CELL* StyleCells() const {
        return resolved_.size() == cells_.size() && !cells_.empty() ? resolved_.data() : cells_.data();
    }

    std::vector<std::unique_ptr<CSS_RULE>> rules_;
    std::vector<ATTRIBUTE_CELL> cells_;   // values owned here
    std::vector<CSS_CELL_MARKER> markers_;
    std::vector<std::unique_ptr<CSS_RULE_GROUP>> children_;
    std::vector<ATTRIBUTE_CELL> resolved_;   // values owned here
    VARIANT condition_;
    bool prepared_ = false;
    bool indexed_ = false;
    bool active_ = true;
    bool dirty_ = true;
    bool compacted_ = false;
};

// A new nested group (an @media block), recorded with the position of the
// group's cell count; null when the heap refused.
CSS_RULE_GROUP* CssOpenNestedGroup(CSS_RULE_GROUP& group);
// In a dirty group every rule's evaluation bits become 1, those that were
// 3 become 0, and the group is clean; nested groups likewise.
void CssResetEvaluation(CSS_RULE_GROUP& group);
// Switches the rules of the group and its nested groups off: a rule that
// has styled the UI stays in the index (when given) until the restyle has
// reset its properties; one that never got to it goes.
void CssDeactivateGroup(CSS_RULE_GROUP& group, CSS_RULE_INDEX* index);
// Cuts the cell storage of the group and its nested groups, once each.
void CssCompactGroups(CSS_RULE_GROUP& group);

// Reads the declarations after "{" up to and including the closing "}"
// into the group: for the rule, or, without one, as a params block (names
// keep their case, every value constant, between markers).
void CssReadDeclarations(UI_PARSER& parser, CSS_RULE_GROUP& group, CSS_RULE* rule);
