// MAP_EXCLUSION_LIST: the screen areas that a map display must leave free.
// A record belongs to an element or was added by a script command under an
// id; the two are kept apart, so an id is never taken for an element. Ids
// come from one process-wide counter, the first is 1. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class KVUI_OBJECT;

struct MAP_EXCLUSION_AREA {
    KVUI_OBJECT* element = nullptr;            // null for a script's area; borrowed
    int32_t id = 0;                            // 0 for an element's area
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool present = false;
};

class MAP_EXCLUSION_LIST {
public:
    // A script's area under the next id; answers the id.
    int32_t AddArea(int32_t top, int32_t left, int32_t width, int32_t height, bool present);
    // Overwrites the first script area with that id; false when none has it.
    bool UpdateArea(int32_t id, int32_t top, int32_t left, int32_t width, int32_t height, bool present);
    // Removes the first script area with that id; false when none has it.
    bool RemoveArea(int32_t id);

    // The element's area, found or appended, takes what the element tells
    // of its place on screen (not present when it tells nothing).
    void UpdateElementArea(KVUI_OBJECT* element);
    // Every element's area is taken again; script areas stay as they are.
    void UpdateElementAreas();
    // Removes the element's area (an element that goes); false when none.
    bool RemoveElementArea(const KVUI_OBJECT* element);

    const std::vector<MAP_EXCLUSION_AREA>& GetAreas() const { return areas_; }

private:
    MAP_EXCLUSION_AREA* FindScriptArea(int32_t id);
    static void Fill(MAP_EXCLUSION_AREA& area);

    std::vector<MAP_EXCLUSION_AREA> areas_;
};
