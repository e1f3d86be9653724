// SCREEN_RESTYLE: one walk of the screen's style sheets over its layers:
// the merge state, the display size before and after the change and the
// elements above the current one whose CSS state is stored in their
// descriptions. Built by KVUI_SCREEN::ApplyCss for one walk.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/css/restyle_context.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class COMMON;
class DYNAMIC_OBJECT;
class STYLED_GROUP;

struct SCREEN_RESTYLE {
    explicit SCREEN_RESTYLE(const CSS_RULE_INDEX& rules) : merge(rules) {}

    RESTYLE_CONTEXT merge;
    int32_t oldWidth = 0;    // 0: the previous size is unknown
    int32_t oldHeight = 0;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    // Elements with a non-zero CSS state, outermost first, held while the
    // walk passes below them.
    std::vector<DYNAMIC_OBJECT_REF> ancestors;
    // The element groups and the elements restyled in this walk: a group
    // is restyled once, through the first element met that owns it, and no
    // element twice, whether met first in its group or in its layer.
    std::unordered_set<const STYLED_GROUP*> visitedGroups;
    std::unordered_set<const DYNAMIC_OBJECT*> styledElements;
};

// The CSS state of an element: 1 pressed, 4 focused, 16 not enabled.
uint16_t CssStateOfElement(COMMON& element);
