/*
 * Holds the rules, cells and child groups of a style sheet and switches them on and off as a tree.
 * Cell values are owned by hand, so they are released one by one before their arrays are emptied.
 * The free functions at the end work on a group and then on its children, apart from
 * CssOpenNestedGroup, which adds one child.
 */
#include "ui/description/styles/css_rule_group.h"

#include "ui/description/styles/css_rule_index.h"

#include <new>

void CSS_RULE_GROUP::Clear() {
    rules_.clear();
    for (ATTRIBUTE_CELL& cell : cells_) cell.value.Clear();
    cells_.clear();
    for (ATTRIBUTE_CELL& cell : resolved_) cell.value.Clear();
    resolved_.clear();
    prepared_ = indexed_ = false;
    markers_.clear();
    children_.clear();
    condition_.Clear();
}

CSS_RULE_GROUP* CSS_RULE_GROUP::AddChild() {
    std::unique_ptr<CSS_RULE_GROUP> child(new (std::nothrow) CSS_RULE_GROUP());
    if (child == nullptr) return nullptr;
    children_.push_back(std::move(child));
    return children_.back().get();
}

CSS_RULE& CSS_RULE_GROUP::AddRule() {
    // Each rule has its own allocation, so references to it and its selector stay valid while the
    // array grows.
    rules_.push_back(std::make_unique<CSS_RULE>());
    return *rules_.back();
}

void CSS_RULE_GROUP::DropRulesFrom(int32_t first) {
    if (first >= 0 && first < GetRuleCount()) rules_.erase(rules_.begin() + first, rules_.end());
}

void CSS_RULE_GROUP::AppendCell(ATTRIBUTE_CELL& cell) {
    cells_.push_back(cell);   // the value's bytes, flags and all
    // Overwritten, not cleared: the array's copy now owns what the bytes refer to, and clearing
    // would release it.
    cell.value = VARIANT();
}

void CSS_RULE_GROUP::SetCondition(const VARIANT& code) {
    condition_.Clear();
    condition_.InitCopy(code);
}

void CSS_RULE_GROUP::Compact() {
    if (compacted_) return;
    compacted_ = true;
    cells_.shrink_to_fit();
}

CSS_RULE_GROUP* CssOpenNestedGroup(CSS_RULE_GROUP& group) {
    CSS_RULE_GROUP* child = group.AddChild();
    // The marker fixes the child's turn among the cells: opened after five cells it gets position
    // 5, and Refresh visits it before cell 5.
    if (child != nullptr) group.AddMarker(uint32_t(group.GetCellCount()), CSS_CELL_MARKER::NESTED_GROUP);
    return child;
}

void CssResetEvaluation(CSS_RULE_GROUP& group) {
    if (group.IsDirty()) {
        group.SetDirty(false);
        for (int32_t i = 0; i < group.GetRuleCount(); ++i) {
            CSS_RULE& rule = group.GetRule(i);
            rule.SetEvaluationBits(rule.EvaluationBits() == 3 ? 0 : 1);
        }
    }
    for (int32_t i = 0; i < group.GetChildCount(); ++i) CssResetEvaluation(group.GetChild(i));
}

void CssDeactivateGroup(CSS_RULE_GROUP& group, CSS_RULE_INDEX* index) {
    group.SetActive(false);
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) {
        CSS_RULE& rule = group.GetRule(i);
        const uint16_t bits = rule.EvaluationBits();
        // A rule at 2 goes to 1 and is filed again; one at 3, not yet applied by a restyle, goes
        // to 0 and is not.
        const bool styled = bits == CSS_RULE::ORDINARY || bits == CSS_RULE::SWITCHED_OFF;
        rule.SetEvaluationBits(styled ? CSS_RULE::SWITCHED_OFF : 0);
        if (index != nullptr && rule.EvaluationBits() != 0) index->Add(group, rule);
    }
    for (int32_t i = 0; i < group.GetChildCount(); ++i) CssDeactivateGroup(group.GetChild(i), index);
}

void CssCompactGroups(CSS_RULE_GROUP& group) {
    group.Compact();
    for (int32_t i = 0; i < group.GetChildCount(); ++i) CssCompactGroups(group.GetChild(i));
}
