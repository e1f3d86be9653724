// The process-wide slot of the UI elements: the running screen, which
// elements reach for what only the screen holds (its style sheets, its map
// exclusion areas, its focus settings and the input focus). The screen
// installs itself; without one, elements restyle nothing, keep no map
// exclusion areas and draw no focus highlight. New collaborators are
// repository services, not new slots.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

class COMMON;
class DYNAMIC_OBJECT;
class EVENT_LISTENER_REGISTRY;
class LAYER_LISTS;
struct PARSE_NODE;

// Focus settings of the section "screen".
struct FOCUS_SETTINGS {
    static constexpr int32_t TYPE_OFF = 0;
    static constexpr int32_t TYPE_COLOR = 1;
    static constexpr int32_t TYPE_ICON = 2;
    static constexpr int32_t TYPE_BMP = 3;
    static constexpr int32_t ALIGN_START = 0;
    static constexpr int32_t ALIGN_CENTRE = 1;
    static constexpr int32_t ALIGN_END = 2;

    bool visible = false;           // "focus_visible"
    int32_t type = TYPE_OFF;        // "focus_type"
    uint32_t color = 0xff000080;    // "focus_color", 0xRRGGBBAA
    CSTRING sprite;                 // "focus_sprite"
    int32_t halign = ALIGN_CENTRE;  // "focus_halign"
    int32_t valign = ALIGN_CENTRE;  // "focus_valign"
    int32_t focusedButtonState = 1; // "focused_button_state"
    bool followLinks = false;       // "focus_followlinks"
    int32_t activatorKey = 4;       // "focus_activator_key"
    int32_t longClickKey = 0;       // "focus_longclick_key", 0 none
    int32_t selectedWeight = 0;     // "focus_selected_weight"
    int32_t focusLayerWeight = 0;   // "focus_focus_layer_weight"
    bool characterRepeat = false;   // "keyboard_character_repeat"
    int32_t repeatDelay = 500;      // "keyboard_repeat_delay", ms
    int32_t repeatRate = 250;       // "keyboard_repeat_rate", ms
    // The highlight mode of the focus dispatcher (2 keeps highlights when
    // elements release their graphics).
    int32_t highlightMode = 0;

    // Focus shown through the elements' own focused bitmaps: "focus_visible"
    // on and "focus_type" "bmp".
    bool UsesBitmapFocus() const { return visible && type == TYPE_BMP; }
};

// The pointer as the input dispatcher keeps it, in display pixels: where
// it is now and where it was last pressed.
struct UI_POINTER {
    int32_t x = 0;
    int32_t y = 0;
    int32_t pressX = 0;
    int32_t pressY = 0;
};

// One restyling pass of the screen's style sheets.
class ELEMENT_STYLE_SESSION {
public:
    virtual ~ELEMENT_STYLE_SESSION() = default;
    // Applies the rules that match the node (with its style state) as
    // attribute writes to the element (MakeElementAttributeApplier: a row
    // member's go through its row group).
    virtual void ApplyMerged(PARSE_NODE& node, COMMON& element) = 0;
};

class ELEMENT_SCREEN {
public:
    virtual ~ELEMENT_SCREEN() = default;
    // A style session for the state change (a CSS state pair code), or
    // null when the screen has no style facade. Closed by deleting it.
    virtual ELEMENT_STYLE_SESSION* OpenStyleSession(uint32_t stateChange) = 0;
    // Recomputes the element's map exclusion area.
    virtual void UpdateMapExclusionArea(COMMON& element) = 0;
    virtual bool IsInMapExclusionList(const COMMON& element) = 0;
    virtual void LeaveMapExclusionList(COMMON& element) = 0;
    virtual const FOCUS_SETTINGS& GetFocusSettings() = 0;
    // Takes the input focus away from the element when it has it.
    virtual void TakeFocusFrom(COMMON& element) = 0;
    // The input dispatcher checks whether the focused element may keep
    // the focus where it is (1: the focus must move; 0 also without a
    // dispatcher).
    virtual int32_t CheckFocusLayer() { return 0; }
    // Forgets the element when it is the pressed one.
    virtual void ForgetPressedElement(COMMON& element) = 0;
    // The screen's lists of UI layers, or null without a screen.
    virtual LAYER_LISTS* GetLayerLists() { return nullptr; }
    // "interface"/"uieffect_enabled": off finishes blends at once.
    virtual bool AreUiEffectsEnabled() { return true; }
    // The input dispatcher's pointer; all 0 without one.
    virtual UI_POINTER GetPointer() { return UI_POINTER(); }
    // The layer that a press made the candidate for dragging, or null.
    virtual DYNAMIC_OBJECT* GetDragCandidate() { return nullptr; }
    virtual void SetDragCandidate(DYNAMIC_OBJECT* layer) { (void)layer; }
    // The pointer of the press under way stays with the pressed element
    // (its moves and release reach it also outside it).
    virtual void CapturePointer() {}
    // The layer takes over the pointer drag under way (TAKEOVER_DRAG).
    virtual void TakeOverDrag(DYNAMIC_OBJECT* layer) { (void)layer; }
    // SETFOCUS and SIMULATEHIT of an element in a layer: the input
    // dispatcher gives it the focus (and tells the focus manager), or
    // simulates a click on it. Nothing while the screen has no focus
    // manager.
    virtual void SetFocusTo(COMMON& element) { (void)element; }
    virtual void SimulateHit(COMMON& element) { (void)element; }
    // The input dispatcher's listeners of UI objects, or null.
    virtual EVENT_LISTENER_REGISTRY* GetListenerRegistry() { return nullptr; }
    // A new gesture recogniser of that name for the object, registered
    // with the screen's gesture manager (which owns it), or null for a
    // name it does not know.
    virtual DYNAMIC_OBJECT* AddGestureRecognizer(const char* name, DYNAMIC_OBJECT* object) {
        (void)name, (void)object;
        return nullptr;
    }
    // Shows the tooltip text with its type (1 a long click's TOOLTIP, 2 a
    // disabled press's DTOOLTIP) in the screen's tooltip models.
    virtual void ShowTooltip(const WSTRING& text, int32_t type) { (void)text, (void)type; }
};

// Borrowed; null while no screen runs.
ELEMENT_SCREEN* GetElementScreen();
// The screen installs itself (null when it goes); answers the previous one.
ELEMENT_SCREEN* SetElementScreen(ELEMENT_SCREEN* screen);
