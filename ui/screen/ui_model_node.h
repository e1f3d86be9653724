// UI_MODEL_NODE: the screen's model node "ui": the commands scripts call
// ("sprite_exists", the map exclusion areas, "__screenshot"), model paths
// through the screen's current namespace for names it does not hold, and
// the sub-model nodes that layers hand out, kept per layer until the layer
// dies. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "ui/elements/watched_object_list.h"

#include <cstdint>
#include <memory>

class DYNAMIC_OBJECT;
class MEMBER_TABLE;
class KVUI_SCREEN;

// The system model registry's node "screen", or null.
MODEL_NODE* ScreenModelNode();

class UI_MODEL_NODE : public MODEL_NODE {
public:
    // The screen is borrowed and outlives the node.
    explicit UI_MODEL_NODE(KVUI_SCREEN& screen);
    // Unhooks from the watched objects' deaths.
    ~UI_MODEL_NODE() override;

    // A path resolved in the screen's current namespace, this node's
    // commands first.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // The current namespace's children, then the commands.
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

    // The sub-model node kept for the object, or null.
    IMODEL* FindWatched(const DYNAMIC_OBJECT* object) const;
    // Keeps the node for the object until the object dies (replacing and
    // deleting an earlier one).
    void Watch(DYNAMIC_OBJECT* object, std::unique_ptr<IMODEL> node);
    // Deletes every kept node.
    void ClearWatched();
    // The object's node of the members of the table, made on first use and
    // kept while the object lives.
    IMODEL* WatchMembers(DYNAMIC_OBJECT* object, MEMBER_TABLE* table);
    size_t GetWatchedCount() const { return size_t(watched_.GetCount()); }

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
    WATCHED_OBJECT_LIST<IMODEL> watched_;
};
