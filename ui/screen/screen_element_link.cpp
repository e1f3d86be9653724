#include "ui/screen/screen_element_link.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/director_phase.h"
#include "ui/elements/common.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/settings_node.h"

namespace {

void InstallElementLink(void* /*argument*/) { SetElementScreen(&GetScreenElementLink()); }

HOOK_REGISTRATION g_elementLinkHook(PHASE_PREPARE_FOR_UI, &InstallElementLink, nullptr, 100);

}  // namespace

SCREEN_ELEMENT_LINK& GetScreenElementLink() {
    static SCREEN_ELEMENT_LINK link;
    return link;
}

ELEMENT_STYLE_SESSION* SCREEN_ELEMENT_LINK::OpenStyleSession(uint32_t /*stateChange*/) {
    // Restyling sessions come with the screen's style merging.
    return nullptr;
}

LAYER_LISTS* SCREEN_ELEMENT_LINK::GetLayerLists() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? &screen->GetLayerLists() : nullptr;
}

bool SCREEN_ELEMENT_LINK::AreUiEffectsEnabled() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen == nullptr || screen->GetSettings().AreEffectsEnabled();
}

void SCREEN_ELEMENT_LINK::UpdateMapExclusionArea(COMMON& element) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->UpdateMapExclusionAreas(&element);
}

bool SCREEN_ELEMENT_LINK::IsInMapExclusionList(const COMMON& element) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen == nullptr) return false;
    for (const MAP_EXCLUSION_AREA& area : screen->GetMapExclusions().GetAreas()) {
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

void SCREEN_ELEMENT_LINK::TakeOverDrag(DYNAMIC_OBJECT* layer) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().SetDragOwner(layer);
}

EVENT_LISTENER_REGISTRY* SCREEN_ELEMENT_LINK::GetListenerRegistry() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? &screen->GetInput().GetListeners() : nullptr;
}

void SCREEN_ELEMENT_LINK::ShowTooltip(const WSTRING& text, int32_t type) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().ShowTooltip(text, type);
}
