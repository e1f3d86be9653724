/*
 * Answers model lookups for a screen and hosts the commands that scripts call on it. Lookup and
 * enumeration ask the screen for its current namespace on each call and use the base node's own
 * members when there is none. The commands are child models whose adapters call back into methods
 * here, and most of those forward to the screen. Separately, watched_ holds models keyed by
 * object, so that repeated requests for one object share a node.
 */
#include "ui/screen/ui_model_node.h"

#include "basic/dynamic_object.h"
#include "basic/listener_table.h"
#include "databind/call_model.h"
#include "databind/lazy_member_node.h"
#include "kvcore/interface/isysmodel.h"
#include "graphics/image_names.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/namespace_model_view.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/screen/kvui_screen.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

// RESULT comes first in the template list but last in the method, as an output reference:
// Command<bool, CSTRING> fits SpriteExists(const CSTRING&, bool&). With NO_RESULT the method has
// no output parameter.
template <typename RESULT, typename... PARAMS>
std::unique_ptr<CALL_MODEL> Command(
    UI_MODEL_NODE* node, typename MEMBER_CALL_ADAPTER<UI_MODEL_NODE, RESULT, PARAMS...>::FUNCTION function) {
    return std::make_unique<CALL_MODEL>(
        std::make_unique<MEMBER_CALL_ADAPTER<UI_MODEL_NODE, RESULT, PARAMS...>>(node, function));
}

}  // namespace

UI_MODEL_NODE::UI_MODEL_NODE(KVUI_SCREEN& screen) : screen_(screen) {}

UI_MODEL_NODE::~UI_MODEL_NODE() { ClearWatched(); }

IMODEL* UI_MODEL_NODE::GetMember(int32_t kind, const char* name, int32_t length) {
    KVUI_NAMESPACE* space = screen_.GetCurrentNamespace();
    // The qualified call reaches the base lookup directly, so commands can still be found while
    // the screen has no namespace.
    if (space == nullptr) return MODEL_NODE::GetMember(kind, name, length);
    return space->ResolveModelPath(kind, name, length, this);
}

MEMBER_ENUMERATOR* UI_MODEL_NODE::CreateMemberEnumerator() {
    KVUI_NAMESPACE* space = screen_.GetCurrentNamespace();
    if (space == nullptr) return MODEL_NODE::CreateMemberEnumerator();
    std::vector<std::pair<CSTRING, IMODEL*>> commands;
    for (const ENTRY& entry : GetEntries()) commands.emplace_back(entry.name, ModelOf(entry.modelWord));
    return new NAMESPACE_ENUMERATOR(*space, std::move(commands));
}

IMODEL* UI_MODEL_NODE::FindWatched(const DYNAMIC_OBJECT* object) const { return watched_.Find(object); }

void UI_MODEL_NODE::Watch(DYNAMIC_OBJECT* object, std::unique_ptr<IMODEL> node) {
    watched_.Add(object, std::move(node));
}

void UI_MODEL_NODE::ClearWatched() { watched_.Clear(); }

IMODEL* UI_MODEL_NODE::WatchMembers(DYNAMIC_OBJECT* object, MEMBER_TABLE* table) {
    // The object alone is the key: a second call with another table still returns the node made
    // for the first table.
    if (IMODEL* node = FindWatched(object)) return node;
    auto node = std::make_unique<LAZY_MEMBER_NODE>(object, table);
    // The pointer is taken before the move, which leaves the local unique_ptr empty.
    IMODEL* kept = node.get();
    Watch(object, std::move(node));
    return kept;
}

void UI_MODEL_NODE::AddSpriteCommand() {
    // release() gives up the unique_ptr's ownership, which passes to this node with the owned
    // child.
    SetOwnedChild(Command<bool, CSTRING>(this, &UI_MODEL_NODE::SpriteExists).release(), "sprite_exists");
}

void UI_MODEL_NODE::AddScreenCommands() {
    // The first int32_t is the resulting id; the other four are top, left, width and height, and
    // the bool is present.
    SetOwnedChild(Command<int32_t, int32_t, int32_t, int32_t, int32_t, bool>(this, &UI_MODEL_NODE::AddMapExclusionArea)
                      .release(),
                  "__add_map_exclusion_area");
    SetOwnedChild(
        Command<NO_RESULT, int32_t, int32_t, int32_t, int32_t, int32_t, bool>(this, &UI_MODEL_NODE::UpdateMapExclusionArea)
            .release(),
        "__update_map_exclusion_area");
    SetOwnedChild(Command<NO_RESULT, int32_t>(this, &UI_MODEL_NODE::RemoveMapExclusionArea).release(),
                  "__remove_map_exclusion_area");
    SetOwnedChild(Command<NO_RESULT, CSTRING>(this, &UI_MODEL_NODE::Screenshot).release(), "__screenshot");
}

void UI_MODEL_NODE::SpriteExists(const CSTRING& name, bool& exists) {
    exists = ThemeFileExists(WSTRING::ConstructFromCSTRING(name));
}

void UI_MODEL_NODE::AddMapExclusionArea(const int32_t& top, const int32_t& left, const int32_t& width,
                                        const int32_t& height, const bool& present, int32_t& id) {
    id = screen_.AddMapExclusionArea(top, left, width, height, present);
}

void UI_MODEL_NODE::UpdateMapExclusionArea(const int32_t& id, const int32_t& top, const int32_t& left,
                                           const int32_t& width, const int32_t& height, const bool& present) {
    screen_.UpdateMapExclusionArea(id, top, left, width, height, present);
}

void UI_MODEL_NODE::RemoveMapExclusionArea(const int32_t& id) { screen_.RemoveMapExclusionArea(id); }

void UI_MODEL_NODE::Screenshot(const CSTRING& path) { screen_.RequestScreenshot(path); }

MODEL_NODE* ScreenModelNode() {
    ISYSMODEL* registry = GetSysModel();
    MODEL_NODE* root = registry != nullptr ? registry->GetRoot() : nullptr;
    // 6 is the length of "screen" and must change along with the name.
    IMODEL* node = root != nullptr ? root->GetMember(0, "screen", 6) : nullptr;
    // The kind is checked before the cast because a member can be a model of another kind, for
    // which the static_cast would be invalid.
    if (node == nullptr || node->GetKind() != MODEL_KIND_NODE) return nullptr;
    return static_cast<MODEL_NODE*>(node);
}
