// The elements' way to the running screen: the element slot holds this
// link from the UI's preparation on, and it asks the current screen, so
// elements made before or after a screen find the one that runs. What the
// screen does not hold yet answers as no screen would: without style
// sheets no style session (nothing is restyled).
#pragma once

#include "ui/elements/slots.h"

class SCREEN_ELEMENT_LINK : public ELEMENT_SCREEN {
public:
    ELEMENT_STYLE_SESSION* OpenStyleSession(uint32_t stateChange) override;
    void UpdateMapExclusionArea(COMMON& element) override;
    bool IsInMapExclusionList(const COMMON& element) override;
    void LeaveMapExclusionList(COMMON& element) override;
    // The process-wide focus settings.
    const FOCUS_SETTINGS& GetFocusSettings() override;
    // The current screen's dispatcher clears the focus when the element
    // has it; otherwise the element's focus look goes.
    void TakeFocusFrom(COMMON& element) override;
    int32_t CheckFocusLayer() override;
    // The current screen's dispatcher gives the element the focus.
    void SetFocusTo(COMMON& element) override;
    void ForgetPressedElement(COMMON& element) override;
    LAYER_LISTS* GetLayerLists() override;
    bool AreUiEffectsEnabled() override;
    // The current screen's input dispatcher.
    UI_POINTER GetPointer() override;
    DYNAMIC_OBJECT* GetDragCandidate() override;
    void SetDragCandidate(DYNAMIC_OBJECT* layer) override;
    void CapturePointer() override;
    void TakeOverDrag(DYNAMIC_OBJECT* layer) override;
    EVENT_LISTENER_REGISTRY* GetListenerRegistry() override;
    DYNAMIC_OBJECT* AddGestureRecognizer(const char* name, DYNAMIC_OBJECT* object) override;
    void ShowTooltip(const WSTRING& text, int32_t type) override;
};

// The process-wide link (installed at PrepareForUI).
SCREEN_ELEMENT_LINK& GetScreenElementLink();
