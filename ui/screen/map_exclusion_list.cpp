/*
 * Keeps one vector of screen rectangles, in which script areas are looked up by id and element
 * areas by pointer. Fill asks the element itself for its place, so an element's area is as fresh
 * as the last update call; a script area holds what its caller passed.
 */
#include "ui/screen/map_exclusion_list.h"

#include "ui/elements/kvui_object.h"

namespace {

int32_t g_lastAreaId = 0;

}  // namespace

int32_t MAP_EXCLUSION_LIST::AddArea(int32_t top, int32_t left, int32_t width, int32_t height, bool present) {
    MAP_EXCLUSION_AREA area;
    area.id = ++g_lastAreaId;
    area.top = top;
    area.left = left;
    area.width = width;
    area.height = height;
    area.present = present;
    areas_.push_back(area);
    return area.id;
}

MAP_EXCLUSION_AREA* MAP_EXCLUSION_LIST::FindScriptArea(int32_t id) {
    for (MAP_EXCLUSION_AREA& area : areas_) {
        // Element areas carry id 0, so without the null test a lookup of 0 would return one of
        // them.
        if (area.element == nullptr && area.id == id) return &area;
    }
    return nullptr;
}

bool MAP_EXCLUSION_LIST::UpdateArea(int32_t id, int32_t top, int32_t left, int32_t width, int32_t height,
                                    bool present) {
    MAP_EXCLUSION_AREA* area = FindScriptArea(id);
    if (area == nullptr) return false;
    area->top = top;
    area->left = left;
    area->width = width;
    area->height = height;
    area->present = present;
    return true;
}

bool MAP_EXCLUSION_LIST::RemoveArea(int32_t id) {
    MAP_EXCLUSION_AREA* area = FindScriptArea(id);
    if (area == nullptr) return false;
    areas_.erase(areas_.begin() + (area - areas_.data()));
    return true;
}

void MAP_EXCLUSION_LIST::Fill(MAP_EXCLUSION_AREA& area) {
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
    // A width or height of 0 or less counts as absent. An absent area keeps its previous
    // coordinates, so readers must test `present` first.
    area.present = area.element->GetExclusionArea(top, left, width, height) && width > 0 && height > 0;
    if (!area.present) return;
    area.top = top;
    area.left = left;
    area.width = width;
    area.height = height;
}

void MAP_EXCLUSION_LIST::UpdateElementArea(KVUI_OBJECT* element) {
    if (element == nullptr) return;
    for (MAP_EXCLUSION_AREA& area : areas_) {
        if (area.element == element) {
            Fill(area);
            return;
        }
    }
    // The id stays 0 and the counter is not advanced. The search above keeps this to one area per
    // element.
    MAP_EXCLUSION_AREA area;
    area.element = element;
    Fill(area);
    areas_.push_back(area);
}

void MAP_EXCLUSION_LIST::UpdateElementAreas() {
    for (MAP_EXCLUSION_AREA& area : areas_) {
        if (area.element != nullptr) Fill(area);
    }
}

bool MAP_EXCLUSION_LIST::RemoveElementArea(const KVUI_OBJECT* element) {
    for (auto it = areas_.begin(); it != areas_.end(); ++it) {
        if (it->element != nullptr && it->element == element) {
            // The erase invalidates the iterator, so the loop must end here.
            areas_.erase(it);
            return true;
        }
    }
    return false;
}
