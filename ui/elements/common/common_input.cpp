/*
 * Carries a dispatched event to the element and holds the element's base reactions to it.
 * HandleEvent converts a pointer position to layer content, then calls the element's own operation
 * for that event type. The base answers here run the matching handler attributes, but only while
 * the element is enabled and visible. Feedback to a press goes through PlayUiSoundEffect and the
 * tooltip of the screen. The attribute atoms are linked to the global table before the code that
 * looks them up or hands them out.
 */
#include "ui/elements/common/common_input.h"

#include "basic/atom_table.h"
#include "basic/config_text_lookup.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

namespace {

constexpr uint32_t ATOM_SOUND = 444;
constexpr uint32_t ATOM_SOUND2 = 445;
constexpr uint32_t ATOM_TOOLTIP = 706;
constexpr uint32_t ATOM_DTOOLTIP = 707;

// The order is part of the contract: GetSoundAttributeAtom reads entries 0 and 1,
// GetTooltipAttributeAtom entries 2 and 3. The null name ends the table, so new entries go between
// DTOOLTIP and that last line.
STATIC_ATOM g_inputAtoms[] = {
    {"SOUND", ATOM_SOUND},
    {"SOUND2", ATOM_SOUND2},
    {"TOOLTIP", ATOM_TOOLTIP},
    {"DTOOLTIP", ATOM_DTOOLTIP},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_inputAtomList = {nullptr, g_inputAtoms};

// The one static instance registers the table during static initialisation, before main runs.
struct INPUT_ATOM_REGISTRATION {
    INPUT_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_inputAtomList); }
} g_inputAtomRegistration;

void LinkInputAtoms() { GetGlobalAtomTable()->LinkStaticTable(g_inputAtoms); }

constexpr int32_t TOOLTIP_DISABLED_PRESS = 2;
const char* const DISABLED_PRESS_EFFECT = "effects.ui.disabled";

// The DTOOLTIP text of a cell: a narrow text is a text id, translated
// (empty when the dictionaries do not know it); a wide text is used as it
// is; any other value gives none.
WSTRING TooltipText(const VARIANT& value) {
    // Wide text is tested first because it is shown without a lookup. A null pointer of either
    // text type ends in an empty string, which OnDisabledPress takes as no tooltip found.
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) return WSTRING::ConstructCopy(value.GetWText());
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return WSTRING();
    SERVICE_REF<ILOCALIZATION> localization;
    if (!localization.Acquire()) return WSTRING();
    const char16_t* text = localization->TranslateOrReport(value.GetText(), ILOCALIZATION::TYPE_LANGUAGE, true);
    return text != nullptr ? WSTRING::ConstructCopy(text) : WSTRING();
}

}  // namespace

// A null or empty name is silence, so callers may pass an attribute's text on without checking it.
void PlayUiSoundEffect(const char* name) {
    if (name == nullptr || *name == 0) return;
    // Looked up for each sound: without the service nothing plays.
    SERVICE_REF<SOUND_SYSTEM::IOVU_SOUND_GRAPH> graph;
    if (!graph.Acquire()) return;
    (void)graph->PlayEffect(0, name);
}

// Adds the layer's scroll offset and takes away its position. With a layer at x 100 scrolled by
// 30, screen x 150 becomes 150 + 30 - 100 = 80. Without an owner layer or its graphic layer the
// screen point is returned unchanged.
void COMMON_INPUT::ToLocalPoint(const COMMON& element, int32_t screenX, int32_t screenY, int32_t* x, int32_t* y) {
    *x = screenX;
    *y = screenY;
    KVUI_LAYER* ownerLayer = element.GetOwnerLayer();
    const KVLAYER* graphic = ownerLayer != nullptr ? ownerLayer->GetGraphicLayer() : nullptr;
    if (graphic == nullptr) return;
    *x += graphic->GetOffsetX() - graphic->GetPosition().x;
    *y += graphic->GetOffsetY() - graphic->GetPosition().y;
    int32_t wrap = 0;
    bool fixed = false;
    // At or past the wrap height the point belongs to content that starts over. With a wrap of
    // 500, y 620 becomes 120; with the fixed mode 0x4000 is taken off instead of the wrap height.
    // The subtraction is done once, not repeated.
    if (ownerLayer->GetVerticalWrap(&wrap, &fixed) && *y >= wrap) *y -= fixed ? 0x4000 : wrap;
}

void COMMON_INPUT::HandleEvent(UI_EVENT& event) {
    if (event.GetPhase() == UI_EVENT::PHASE_CAPTURE) return;
    DYNAMIC_OBJECT_REF keepSelf(&element_);   // a handler may drop the element
    int32_t x = 0;
    int32_t y = 0;
    // Events that are not pointer events leave x and y at 0. The point is computed before the
    // switch so that move, press, release and cancel all use the same conversion.
    if (POINTER_EVENT* pointer = event.AsPointer()) {
        VARIANT value;
        pointer->GetProperty(ATOM_EL_SCREENX, value);
        const int32_t screenX = value.AsInt();
        pointer->GetProperty(ATOM_EL_SCREENY, value);
        ToLocalPoint(element_, screenX, value.AsInt(), &x, &y);
        value.Clear();
    }
    switch (event.type) {
    case UI_EVENT_KEYDOWN:
    case UI_EVENT_KEYUP: {
        if (event.GetClass() != UI_EVENT::CLASS_KEY) return;
        const auto& key = static_cast<const KEY_EVENT&>(event);
        const bool down = event.type == UI_EVENT_KEYDOWN;
        // A nonzero answer means the key was taken. It cancels the event and ends here, so the
        // list owner is not asked as well.
        if ((down ? element_.OnKeyDown(key.keyCode, key.rawKeyCode) : element_.OnKeyUp(key.keyCode, key.rawKeyCode)) != 0) {
            event.Cancel();
            return;
        }
        // A row passes a key it does not take to its list.
        DYNAMIC_OBJECT* owner = element_.GetAttachment() != nullptr ? element_.GetAttachment()->listOwner : nullptr;
        // The kind test must stay ahead of the static_cast below: listOwner is a plain
        // DYNAMIC_OBJECT and need not be a COMMON.
        if (owner == nullptr || owner->GetKind() != COMMON::KIND) return;
        auto* list = static_cast<COMMON*>(owner);
        if ((down ? list->OnKeyDown(key.keyCode, key.rawKeyCode) : list->OnKeyUp(key.keyCode, key.rawKeyCode)) != 0) {
            event.Cancel();
        }
        return;
    }
    case UI_EVENT_MOVE: element_.OnPointerMove(x, y); return;
    case UI_EVENT_PRESS: element_.OnPointerDown(x, y); return;
    case UI_EVENT_RELEASE:
        if (event.GetActivationType() == UI_EVENT::ACTIVATION_VOICE &&
            element_.GetObjectAttr(ATOM_UI_ONVR_ACTIVATE) != nullptr) {
            element_.RunHandlerAttr(ATOM_UI_ONVR_ACTIVATE);
            element_.OnPointerCancel(x, y);
        } else {
            element_.OnPointerUp(x, y);
        }
        return;
    case UI_EVENT_LONGCLICK: {
        uint8_t suppressRelease = 0;
        // Both conditions are needed: a long click that was handled but left suppressRelease at 0
        // does not cancel the event.
        if (element_.OnLongClick(&suppressRelease, 0) != 0 && suppressRelease != 0) event.Cancel();
        return;
    }
    case UI_EVENT_CANCEL: element_.OnPointerCancel(x, y); return;
    // The qualified name calls the base class version directly and does not go through virtual
    // dispatch, which could lead back here.
    default: element_.KVUI_OBJECT::HandleEvent(event); return;
    }
}

int32_t COMMON_INPUT::OnPointerDown() {
    if (!element_.IsEnabled() || !element_.IsVisible()) return 0;
    if (element_.GetObjectAttr(ATOM_UI_ONCLICK) != nullptr) return element_.RunHandlerAttr(ATOM_UI_ONCLICK);
    // Nothing runs on the press when there is only a release handler; the 1 still reports that the
    // element has a use for it.
    return element_.GetObjectAttr(ATOM_UI_ONRELEASE) != nullptr ? 1 : 0;
}

int32_t COMMON_INPUT::OnLongClick() {
    if (!element_.IsEnabled() || !element_.IsVisible()) return 0;
    return element_.RunHandlerAttr(ATOM_UI_ONLONGCLICK);
}

int32_t COMMON_INPUT::OnPointerUp() {
    if (!element_.IsEnabled() || !element_.IsVisible()) return 0;
    return element_.RunHandlerAttr(ATOM_UI_ONRELEASE);
}

int32_t COMMON_INPUT::OnDisabledPress() {
    LinkInputAtoms();
    WSTRING text;
    // Climbs from the element towards the root until a text is found. A DTOOLTIP that gives an
    // empty text, such as an id without a translation, does not stop the climb, so a parent's
    // tooltip can still be shown. A parent that is not a KVUI_OBJECT ends it.
    for (DYNAMIC_OBJECT* object = &element_; object != nullptr && text.GetLength() == 0;) {
        auto* ui = dynamic_cast<KVUI_OBJECT*>(object);
        if (ui == nullptr) break;
        if (const VARIANT* value = ui->FindAttr(ATOM_DTOOLTIP)) text = TooltipText(*value);
        object = ui->GetParent();
    }
    if (text.GetLength() > 0) {
        if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->ShowTooltip(text, TOOLTIP_DISABLED_PRESS);
        // The setting is read only when a tooltip text was found. Without a text the disabled
        // effect is played whatever the setting says.
        if (!ReadConfigBool(u"sound", u"click_sound_on_tooltip", true)) return 1;
    }
    PlayUiSoundEffect(DISABLED_PRESS_EFFECT);
    return 1;
}

void COMMON_INPUT::PlayClickSound(const char* defaultEffect, uint32_t soundProperty) {
    LinkInputAtoms();
    if ((element_.GetDisplay() & COMMON::NOSOUND) != 0) return;
    const VARIANT* sound = element_.FindAttr(soundProperty);
    // Only a narrow text replaces the default effect. A text that is present but empty makes the
    // click silent, since PlayUiSoundEffect ignores it and the default is not tried.
    if (sound != nullptr && sound->GetType() == VT_TEXT && sound->GetText() != nullptr) {
        PlayUiSoundEffect(sound->GetText());
        return;
    }
    PlayUiSoundEffect(defaultEffect);
}

// --- Pressing ---

void COMMON_INPUT::Select() {
    if ((element_.GetState() & COMMON::PRESSED) != 0) return;
    // The bit is set before the handler runs, so a Select called from inside ONSELECT returns at
    // the first test instead of recursing.
    element_.SetStateBits(COMMON::PRESSED);
    DYNAMIC_OBJECT_REF keepSelf(&element_);   // a handler may drop the element
    element_.RestyleElementTree(COMMON::CSS_SET_SELECTED);
    element_.RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
    element_.UpdatePhase();
    element_.DropFocusIfUnavailable();
}

void COMMON_INPUT::Deselect() {
    if ((element_.GetState() & COMMON::PRESSED) == 0) return;
    element_.ClearStateBits(COMMON::PRESSED);
    // The phase and focus updates below still use the element after ONDESELECT has run, so the
    // reference must live to the end of the method.
    DYNAMIC_OBJECT_REF keepSelf(&element_);
    element_.RestyleElementTree(COMMON::CSS_CLEAR_SELECTED);
    element_.RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONDESELECT));
    element_.UpdatePhase();
    element_.DropFocusIfUnavailable();
}

// Linking comes first because the id is read from the table entry, not from the constant the entry
// was filled with.
uint32_t GetSoundAttributeAtom(bool second) {
    LinkInputAtoms();
    return second ? g_inputAtoms[1].id : g_inputAtoms[0].id;
}

uint32_t GetTooltipAttributeAtom(bool disabled) {
    LinkInputAtoms();
    return disabled ? g_inputAtoms[3].id : g_inputAtoms[2].id;
}
