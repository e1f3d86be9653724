/*
 * Passes what elements ask about focus, input, layers and styles to the screen that is current at
 * the moment of the call. The link holds no data of its own and caches nothing about the screen,
 * so a call made while no screen runs gets a neutral answer instead of a stale one. A hook puts
 * the single static instance into the element slot while the UI is prepared. For a state change
 * the link hands out a style session, through which the changed rules are then written element by
 * element.
 */
#include "ui/screen/screen_element_link.h"

#include "ui/screen/input/gestures.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/director_phase.h"
#include "ui/css/restyle_context.h"
#include "ui/description/styles/css_facade.h"
#include "ui/description/markup/css_link.h"
#include "ui/elements/element_attribute_applier.h"
#include "ui/elements/common.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/settings_node.h"

namespace {

void InstallElementLink(void* /*argument*/) { SetElementScreen(&GetScreenElementLink()); }

// Nothing here calls InstallElementLink directly: constructing this object during static
// initialization registers it for the phase. The null is the argument the function ignores.
HOOK_REGISTRATION g_elementLinkHook(PHASE_PREPARE_FOR_UI, &InstallElementLink, nullptr, 100);

// The rules of one element state change written to elements: only the
// rules the change switched on or off are collected.
class SCREEN_STYLE_SESSION final : public ELEMENT_STYLE_SESSION {
public:
    SCREEN_STYLE_SESSION(CSS_RULE_INDEX& index, KVUI_NAMESPACE* scope) : context_(index), scope_(scope) {
        // Must be on before the first ApplyMerged, so that merging is limited to the rules of the
        // state change.
        context_.SetStateMode(true);
    }
    // The applier is made anew for each element, while context_ is kept across calls, so one
    // session can serve several elements touched by the same change.
    void ApplyMerged(PARSE_NODE& node, COMMON& element) override {
        // A row member is written through its row group.
        std::unique_ptr<ATTRIBUTE_APPLIER> applier = MakeElementAttributeApplier(scope_, element);
        context_.ApplyMerged(*applier, &node);
    }

private:
    RESTYLE_CONTEXT context_;
    KVUI_NAMESPACE* scope_;   // the UI's global namespace, borrowed
};

}  // namespace

SCREEN_ELEMENT_LINK& GetScreenElementLink() {
    // Built on the first call and kept until the program ends, so the address stored in the
    // element slot stays valid.
    static SCREEN_ELEMENT_LINK link;
    return link;
}

// Gives null as soon as the screen, its CSS link, the parser or the rule index is missing. A
// session that is returned was made with new and belongs to the caller.
ELEMENT_STYLE_SESSION* SCREEN_ELEMENT_LINK::OpenStyleSession(uint32_t stateChange) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
    ICSSPARSER* sheets = link != nullptr ? link->GetParser() : nullptr;
    if (sheets == nullptr) return nullptr;
    CSS_CONTEXT parts;
    sheets->GetParts(parts);
    if (parts.index == nullptr) return nullptr;
    // The session works over this same index, so the rules are marked before it is built. The cast
    // keeps the low 16 bits: 0x10004 would be marked as 4.
    CssMarkStateRules(*parts.index, uint16_t(stateChange));
    return new SCREEN_STYLE_SESSION(*parts.index, screen->GetGlobalNamespace());
}

LAYER_LISTS* SCREEN_ELEMENT_LINK::GetLayerLists() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    // Points into the running screen, so it must not be kept beyond that screen's life.
    return screen != nullptr ? &screen->GetLayerLists() : nullptr;
}

bool SCREEN_ELEMENT_LINK::AreUiEffectsEnabled() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    // With no screen the effects count as enabled.
    return screen == nullptr || screen->GetSettings().AreEffectsEnabled();
}

void SCREEN_ELEMENT_LINK::UpdateMapExclusionArea(COMMON& element) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->UpdateMapExclusionAreas(&element);
}

bool SCREEN_ELEMENT_LINK::IsInMapExclusionList(const COMMON& element) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen == nullptr) return false;
    for (const MAP_EXCLUSION_AREA& area : screen->GetMapExclusions().GetAreas()) {
        // Elements are matched by address, so only the very same object counts.
        if (area.element == &element) return true;
    }
    return false;
}

void SCREEN_ELEMENT_LINK::LeaveMapExclusionList(COMMON& element) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->RemoveMapExclusionArea(&element);
}

const FOCUS_SETTINGS& SCREEN_ELEMENT_LINK::GetFocusSettings() { return KVUI_INPUT::GetFocusSettings(); }

void SCREEN_ELEMENT_LINK::TakeFocusFrom(COMMON& element) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    // Only the element that has the focus goes through the dispatcher. For any other element, or
    // with no screen, just the look is removed, so the focus held elsewhere is not disturbed.
    if (screen != nullptr && screen->GetInput().GetFocused() == &element) {
        screen->GetInput().SetFocus(nullptr, 0);
    } else {
        element.HideFocus();
    }
}

int32_t SCREEN_ELEMENT_LINK::CheckFocusLayer() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? screen->GetInput().CheckFocusLayer() : 0;
}

void SCREEN_ELEMENT_LINK::SetFocusTo(COMMON& element) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().SetFocus(&element, 0);
}

void SCREEN_ELEMENT_LINK::ForgetPressedElement(COMMON& /*element*/) {}

UI_POINTER SCREEN_ELEMENT_LINK::GetPointer() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? screen->GetInput().GetPointer() : UI_POINTER();
}

DYNAMIC_OBJECT* SCREEN_ELEMENT_LINK::GetDragCandidate() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? screen->GetInput().GetDragCandidate() : nullptr;
}

void SCREEN_ELEMENT_LINK::SetDragCandidate(DYNAMIC_OBJECT* layer) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().SetDragCandidate(layer);
}

void SCREEN_ELEMENT_LINK::CapturePointer() {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().CapturePointer();
}

void SCREEN_ELEMENT_LINK::TakeOverDrag(DYNAMIC_OBJECT* layer) {
    // A layer grabbed for dragging follows the drag: it hears every DRAG of
    // the drag under way and its end.
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().AddDragFollower(layer);
}

EVENT_LISTENER_REGISTRY* SCREEN_ELEMENT_LINK::GetListenerRegistry() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    // The registry belongs to the current screen's dispatcher; ask again rather than keep the
    // pointer across screens.
    return screen != nullptr ? &screen->GetInput().GetListeners() : nullptr;
}

DYNAMIC_OBJECT* SCREEN_ELEMENT_LINK::AddGestureRecognizer(const char* name, DYNAMIC_OBJECT* object) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen == nullptr) return nullptr;
    GESTURE_MANAGER& gestures = screen->GetInput().GetGestures();
    HELD_OBJECT<GESTURE_RECOGNIZER> recognizer = gestures.CreateRecognizer(name, object);
    // The manager takes over the recognizer by move. A null result can mean no screen or no
    // recognizer for that name, and the caller cannot tell which.
    return recognizer != nullptr ? gestures.Add(std::move(recognizer)) : nullptr;
}

void SCREEN_ELEMENT_LINK::ShowTooltip(const WSTRING& text, int32_t type) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().ShowTooltip(text, type);
}
