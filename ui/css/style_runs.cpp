/*
 * Passes on the cells of matched rules: ordinary ones join a definition chain with their rule's
 * evaluation bits, important ones go straight to an applier.
 */
#include "ui/css/style_runs.h"

namespace {

void ApplyImportantRange(ATTRIBUTE_APPLIER& applier, const CSS_STYLE_RESULT& result, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
        const CSS_INDEX_ENTRY& entry = result.entries[size_t(i)];
        const int32_t count = entry.rule->ImportantCells();
        if (count == 0) continue;
        const int32_t first = int32_t(entry.rule->declarations) - count;
        ApplyAttributeList(applier, &entry.group->GetStyleCell(first), count);
    }
}

}  // namespace

void CssAddStyleRuns(DEFINITION_CHAIN& chain, const CSS_STYLE_RESULT& result) {
    for (const CSS_INDEX_ENTRY& entry : result.entries) {
        const int32_t count = entry.rule->OrdinaryCells();
        // A rule with important cells only adds no run to the chain.
        if (count == 0) continue;
        chain.AddInherited(&entry.group->GetStyleCell(int32_t(entry.rule->declarations)), uint32_t(count),
                           entry.rule->EvaluationBits());
    }
}

void CssApplyImportant(ATTRIBUTE_APPLIER& applier, const CSS_STYLE_RESULT& result) {
    if (!result.hasImportant) return;
    const int32_t count = int32_t(result.entries.size());
    if (result.level1Start != 0 || result.level2Start != 0) {
        // The range applied last has the final word. With 8 entries and levels starting at 2 and
        // 5, the order is 0 to 1, 5 to 7, then 2 to 4.
        ApplyImportantRange(applier, result, 0, result.level1Start);
        ApplyImportantRange(applier, result, result.level2Start, count);
        ApplyImportantRange(applier, result, result.level1Start, result.level2Start);
    } else {
        ApplyImportantRange(applier, result, 0, count);
    }
}
