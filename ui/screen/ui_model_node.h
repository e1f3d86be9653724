// UI_MODEL_NODE: the screen's model node "ui": the commands scripts call
// ("sprite_exists", the map exclusion areas, "__screenshot"). Main thread
// only.
#pragma once

#include "basic/kvstring.h"
#include "databind/model_node.h"

#include <cstdint>

class KVUI_SCREEN;

class UI_MODEL_NODE : public MODEL_NODE {
public:
    // The screen is borrowed and outlives the node.
    explicit UI_MODEL_NODE(KVUI_SCREEN& screen);

    // Adds "sprite_exists".
    void AddSpriteCommand();
    // Adds the map exclusion and screenshot commands.
    void AddScreenCommands();

    // The commands, as the call models run them.
    void SpriteExists(const CSTRING& name, bool& exists);
    void AddMapExclusionArea(const int32_t& top, const int32_t& left, const int32_t& width, const int32_t& height,
                             const bool& present, int32_t& id);
    void UpdateMapExclusionArea(const int32_t& id, const int32_t& top, const int32_t& left, const int32_t& width,
                                const int32_t& height, const bool& present);
    void RemoveMapExclusionArea(const int32_t& id);
    void Screenshot(const CSTRING& path);

private:
    KVUI_SCREEN& screen_;
};
