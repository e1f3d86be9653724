// INPUTTEXT: construction, the property table and methods, the keyboard
// target, the pointer operations and the graphics rebuild.
#include "ui/elements/input_text.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/ilocalization.h"
#include "services/textdraw/text_font_state.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/input_text_atoms.h"
#include "ui/elements/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/text_atoms.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/elements/validator_factory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

class PROGRAM_INPUTTEXT_TIMERS : public INPUTTEXT_TIMERS {
public:
    CALLBACK_HOLDER StartOneShot(TIMER_CALLBACK* callback, uint32_t delayMs) override {
        // The flags let the one-shot fire while the program is minimized or unfocused, so its
        // delay is not held up when the user switches away.
        TIMER_SPEC spec{delayMs, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        return MainThreadTimerHost().AddTimer(callback, &spec);
    }
};

// A null text pointer counts as neither narrow nor wide, so code behind these two checks may read
// the text without a null test.
bool IsNarrow(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }
bool IsWide(const VARIANT& value) { return value.GetType() == VT_WTEXT && value.GetWText() != nullptr; }

// A switch: no value means on.
bool SwitchValue(const VARIANT& value) { return value.GetType() == VT_NIL || value.ToBool(); }

// Looks the text up as a translation key. Without the localization service or a translation the
// key itself becomes the result, so a title that is no key still shows.
WSTRING TranslatedTitle(const char* key) {
    SERVICE_REF<ILOCALIZATION> localization;
    const char16_t* text = localization.Acquire() ? localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
    if (text != nullptr) return WSTRING::ConstructCopy(text);
    return WSTRING::ConstructFromNarrow(key, int32_t(std::strlen(key)));
}

}  // namespace

INPUTTEXT_TIMERS& ProgramInputTextTimers() {
    static PROGRAM_INPUTTEXT_TIMERS timers;
    return timers;
}

// --- The value model ---

WSTRING WSTRING_CALLBACK_MODEL::Get() { return owner_ != nullptr ? owner_->GetValue() : WSTRING(); }

void WSTRING_CALLBACK_MODEL::Set(MODEL_ARG<WSTRING> value) {
    // A value equal to the owner's ends here without a notification, which stops a viewer that
    // writes back what it was just told.
    if (owner_ == nullptr || value.Equals(owner_->GetValue())) return;
    owner_->SetText(value);
    NotifyViewers();
}

// --- Construction ---

INPUTTEXT::INPUTTEXT(KVUI_LAYER* ownerLayer)
    : TEXT(ownerLayer), validator_(std::make_unique<PLAIN_MASK>()), timers_(&ProgramInputTextTimers()) {
    keyboard_.Acquire();
}

INPUTTEXT::~INPUTTEXT() {
    // Set first: if clearing the keyboard target leads to OnKeyboardTarget(false), that call stops
    // before it touches the cursor or runs a handler on a half-destroyed element.
    destroying_ = true;
    cursor_.reset();
    if (IsKeyboardTarget()) keyboard_->SetTargetInput(nullptr);
    lastCharTimer_.Reset(0);
    if (valueModel_ != nullptr) valueModel_->Detach();
}

const char* INPUTTEXT::GetClassName() { return "INPUTTEXT"; }

bool INPUTTEXT::IsRightToLeft() const { return l2r == 0 && IsRightToLeftLanguage(); }

// keyboard_ is tested first because the constructor does not check whether Acquire found the
// service.
bool INPUTTEXT::IsKeyboardTarget() { return keyboard_ && keyboard_->GetTargetInput() == this; }

void INPUTTEXT::MakeKeyboardTarget() {
    if (keyboard_ && !IsKeyboardTarget()) keyboard_->SetTargetInput(this);
}

// editing_ follows the keyboard even during destruction. For a living element the cursor is shown
// and placed before ONSELECT runs, so the handler works on a finished state.
void INPUTTEXT::OnKeyboardTarget(bool isTarget) {
    editing_ = isTarget;
    // A dying element runs no handler.
    if (destroying_) return;
    ShowCursor(isTarget);
    if (isTarget) PlaceCursor();
    RunHandlerAttr(GetUiHandlerAtom(isTarget ? UI_HANDLER_NAME::ONSELECT : UI_HANDLER_NAME::ONDESELECT));
}

// --- Properties ---

bool INPUTTEXT::GetProperty(uint32_t member, VARIANT& out) {
    // VALUE answers with a model that viewers can follow, the members below with the present text.
    // The model is made at the first request and kept for the later ones.
    if (member == ATOM_BT_VALUE_UPPER) {
        if (valueModel_ == nullptr) valueModel_ = std::make_unique<WSTRING_CALLBACK_MODEL>(this);
        out.SetPointer(valueModel_.get());
        return true;
    }
    if (member == ATOM_VALUE || member == ATOM_TX_TEXT) {
        out.SetWString(value_.GetText());
        return true;
    }
    if (member == InputTextAtoms().maxLength) {
        out.SetInt(validator_->GetMaxLength());
        return true;
    }
    if (member == InputTextAtoms().cursorVisible) {
        out.SetInt(cursorVisible ? 1 : 0);
        return true;
    }
    if (member == InputTextAtoms().isEmpty) {
        out.SetInt(value_.IsEmpty() ? 1 : 0);
        return true;
    }
    return TEXT::GetProperty(member, out);
}

// Takes the element's own members and leaves the rest to TEXT. A member known here gives true even
// if its value has an unusable type; a length limit that is no integer, for instance, is accepted
// and changes nothing.
bool INPUTTEXT::SetProperty(uint32_t member, const VARIANT& value) {
    const INPUTTEXT_ATOMS& atoms = InputTextAtoms();
    if (member == ATOM_BT_VALUE_UPPER || member == ATOM_VALUE) {
        SetTextProperty(value, false);
    } else if (member == atoms.valueNoOnChange) {
        SetTextProperty(value, true);
    } else if (member == atoms.highlightedHeight) {
        // An integer is taken as it is; a double is a share of h, cut to a whole number: h = 45
        // and 0.5 give 22. Other types reset the height to 0.
        if (value.GetType() == VT_INT) highlightedHeight = int16_t(value.AsInt());
        else if (value.GetType() == VT_DOUBLE) highlightedHeight = int16_t(int32_t(h * value.AsDouble()));
        else highlightedHeight = 0;
    } else if (member == atoms.title || member == atoms.emptyTitle) {
        SetTitle(value);
    } else if (member == atoms.valueFontSize) {
        if (value.GetType() == VT_INT) valueFontSize = ToDisplayPixels(value.AsInt());
        Invalidate();
    } else if (member == atoms.valueFont) {
        uint32_t flags = 0;
        valueFont = ReadFontAttribute(value, flags);
        Invalidate();
    } else if (member == atoms.maxLength) {
        if (value.GetType() == VT_INT) validator_->SetMaxLength(value.AsInt());
    } else if (member == atoms.cursorSprite) {
        std::string name;
        if (IsNarrow(value)) name = value.GetText();
        else if (IsWide(value)) name = WSTRING::ConstructCopy(value.GetWText()).ToNarrow().GetText();
        // An empty name keeps the present cursor. The nameless CreateCursor(nullptr) is the
        // fallback in UpdateFocusHighlight.
        if (!name.empty()) CreateCursor(name.c_str());
    } else if (member == atoms.allowCursorClick) {
        inputFlags = SwitchValue(value) ? (inputFlags | ALLOWCURSORCLICK) : (inputFlags & ~ALLOWCURSORCLICK);
    } else if (member == atoms.allowScroll) {
        inputFlags = SwitchValue(value) ? (inputFlags | ALLOWSCROLL) : (inputFlags & ~ALLOWSCROLL);
    } else if (member == atoms.password) {
        inputFlags = SwitchValue(value) ? (inputFlags | PASSWORD) : (inputFlags & ~PASSWORD);
        // Setting the password switch, on or off, drops the smartphone variant, so the variant has
        // to be set after it. The variant ignores its value and turns both flags on.
        stateFlags &= ~PASSWORD_SMARTPHONE;
        RebuildDisplayText();
    } else if (member == atoms.passwordSmartphone) {
        inputFlags |= PASSWORD;
        stateFlags |= PASSWORD_SMARTPHONE;
        RebuildDisplayText();
    } else if (member == atoms.cursorVisible) {
        cursorVisible = SwitchValue(value);
        ShowCursor(editing_);
        PlaceCursor();
    } else if (member == atoms.validator || member == atoms.specCharsExtention) {
        SetValidator(value);
    } else if (member == atoms.capitalize) {
        if (value.GetType() == VT_INT) {
            // Maps 0, 2, 3 and 4 to 0, 3, 7 and 255; other integers, such as 1 or 9, give 1. A
            // value that is no integer keeps the mode.
            switch (value.AsInt()) {
            case 0: capitalizeMode = 0; break;
            case 2: capitalizeMode = 3; break;
            case 3: capitalizeMode = 7; break;
            case 4: capitalizeMode = 255; break;
            default: capitalizeMode = 1; break;
            }
        }
    } else if (member == atoms.noSpace) {
        // Uses ToBool directly, so the rule that no value means on does not apply to this switch.
        inputFlags = value.ToBool() ? (inputFlags | NOSPACE) : (inputFlags & ~NOSPACE);
    } else if (member == atoms.hint) {
        WSTRING hint;
        if (IsWide(value)) hint = WSTRING::ConstructCopy(value.GetWText());
        else if (!value.ToWString(hint)) hint.Clear();
        SetHint(hint);
    } else if (member == atoms.constraint) {
        SetConstraint(value);
    } else if (member == atoms.minMaxValue) {
        const VARIANT_LIST* list = value.GetType() == VT_LIST ? value.GetList() : nullptr;
        // Takes two integers and a switch. A shorter list or another type ends the range, and the
        // digits-only keys go with it.
        if (list != nullptr && list->count >= 3) {
            const VARIANT* items = list->GetItems();
            SetMinMax(items[0].AsInt(), items[1].AsInt(), items[2].ToBool());
        } else {
            constraint &= ~RANGE_SET;
            stateFlags &= ~DIGIT_KEYS_ONLY;
        }
    } else if (member == GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE) ||
               member == GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT) ||
               member == GetUiHandlerAtom(UI_HANDLER_NAME::ONDESELECT) ||
               member == GetUiHandlerAtom(UI_HANDLER_NAME::ONPANELCHANGE)) {
        // The handlers the element and the keyboard run.
        SetAttr(member, value);
    } else if (member == atoms.hintHighlight) {
        inputFlags = SwitchValue(value) ? (inputFlags | HINTHIGHLIGHT) : (inputFlags & ~HINTHIGHLIGHT);
        Invalidate();
    } else {
        return TEXT::SetProperty(member, value);
    }
    return true;
}

void INPUTTEXT::SetTextProperty(const VARIANT& value, bool suppressChange) {
    // The flag covers just this SetText and is cleared before WriteBackText, so later edits are
    // not suppressed. Narrow text is translated first; a value that cannot be converted empties
    // the element.
    if (suppressChange) inputFlags |= CHANGE_SUPPRESSED;
    if (IsNarrow(value)) {
        SetText(TranslatedTitle(value.GetText()));
    } else {
        WSTRING text;
        if (!value.ToWString(text)) text.Clear();
        SetText(text);
    }
    if (suppressChange) inputFlags &= ~CHANGE_SUPPRESSED;
    WriteBackText();
}

void INPUTTEXT::SetTitle(const VARIANT& value) {
    if (IsNarrow(value)) title_ = TranslatedTitle(value.GetText());
    else if (IsWide(value)) title_ = WSTRING::ConstructCopy(value.GetWText());
    else title_.Clear();
    RebuildDisplayText();
    Invalidate();
}

void INPUTTEXT::SetValidator(const VARIANT& value) {
    std::string name;
    VALIDATOR_TEXT parts;
    if (IsNarrow(value)) {
        parts = SplitValidatorText(value.GetText());
    } else if (value.GetType() == VT_INT) {
        const char* numbered = ValidatorNameOfNumber(value.AsInt());
        if (numbered != nullptr) parts.name = numbered;
    }
    // The length limit belongs to the element, not to the mask: a limit of 20 set before the
    // validator is still 20 afterwards. It is read before the old mask goes and set again last,
    // after the new mask's parameters.
    const int32_t maxLength = validator_ != nullptr ? validator_->GetMaxLength() : 512;
    validator_.reset();
    if (!parts.name.empty()) {
        SERVICE_REF<IVALIDATOR_FACTORY> factory;
        if (factory.Acquire()) validator_ = factory->GetCopy(parts.name.c_str());
    }
    // A name the factory does not hold leaves a plain mask: the element
    // never goes without one.
    if (validator_ == nullptr) validator_ = std::make_unique<PLAIN_MASK>();
    if (!parts.first.IsEmpty()) validator_->SetParameters(parts.first, parts.second);
    validator_->SetMaxLength(maxLength);
    if (IsKeyboardTarget()) {
        keyboard_->RefreshPanelKeys();
        SyncKeyboardPanel();
    }
}

void INPUTTEXT::SetConstraint(const VARIANT& value) {
    static const struct {
        const char* name;
        uint32_t bits;
    } names[] = {
        {"inum0+", 0x0A}, {"inum+", 0x0B}, {"inum0", 0x02}, {"inum", 0x03},
        {"fnum0+", 0x0C}, {"fnum+", 0x0D}, {"fnum0", 0x04}, {"fnum", 0x05},
    };
    // Clears the RANGE_SET bit as well, so a range has to be set after the constraint.
    constraint = 0;
    if (!IsNarrow(value)) return;
    const char* text = value.GetText();
    if (*text == 0 || strcasecmp(text, "none") == 0) {
        stateFlags &= ~DIGIT_KEYS_ONLY;
        return;
    }
    for (const auto& entry : names) {
        // Whole names are compared without regard to case, so the table order does not matter:
        // "INUM0+" gives 0x0A, not the 0x02 of "inum0".
        if (strcasecmp(text, entry.name) == 0) constraint = entry.bits;
    }
}

// --- Methods ---

int32_t INPUTTEXT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    // The return value is the number of results put on the stack: 1 for the empty test, 0 for the
    // other methods handled here.
    const INPUTTEXT_ATOMS& atoms = InputTextAtoms();
    if (member == ATOM_EL_SELECT) {
        MakeKeyboardTarget();
        return 0;
    }
    if (member == atoms.backspace) {
        OnCharacter(8);
        return 0;
    }
    if (member == atoms.syncKeyboardPanel) {
        SyncKeyboardPanel();
        return 0;
    }
    if (member == atoms.isEmpty) {
        VARIANT result;
        result.SetInt(value_.IsEmpty() ? 1 : 0);
        frame.stack->AddCopy(result);
        return 1;
    }
    return TEXT::CallMethod(member, frame);
}

// --- Events ---

void INPUTTEXT::OnHide() {
    if (IsKeyboardTarget()) keyboard_->SetTargetInput(nullptr);
}

bool INPUTTEXT::WantsEvent(const UI_EVENT& event) {
    // A press is wanted even without a handler, because OnPointerDown uses it to take the
    // keyboard.
    return event.type == UI_EVENT_PRESS || GetEventHandler(event) != nullptr;
}

void INPUTTEXT::SubscribeBindings() {
    TEXT::SubscribeBindings();
    // Binding takes the keyboard without a press, so of several inputs bound in turn the last one
    // ends up as the target.
    MakeKeyboardTarget();
}

int32_t INPUTTEXT::OnPointerDown(int32_t px, int32_t) {
    if (!IsEnabled() || !IsVisible()) return 0;
    // A scroll left over from an earlier drag must not move the text of this one.
    pendingScroll_ = 0;
    lastPointerX_ = px;
    MakeKeyboardTarget();
    return 1;
}

int32_t INPUTTEXT::OnLongClick(uint8_t* suppressRelease, int32_t) {
    if (IsEnabled() && IsVisible() && FindAttr(ATOM_UI_ONLONGCLICK) != nullptr && RunHandlerAttr(ATOM_UI_ONLONGCLICK) != 0) {
        if (suppressRelease != nullptr) *suppressRelease = 1;
        return 1;
    }
    // Without a successful handler the result depends on scrolling alone: 0 when ALLOWSCROLL is
    // set, else 1. Disabled and hidden elements end up here too.
    return (inputFlags & ALLOWSCROLL) == 0 ? 1 : 0;
}

int32_t INPUTTEXT::OnPointerUp(int32_t x, int32_t y) {
    if (!IsEnabled() || !IsVisible()) return 0;
    if (editing_ && (inputFlags & ALLOWCURSORCLICK) != 0) PlaceCursorAtX(x);
    return TEXT::OnPointerUp(x, y);
}

// --- Graphics ---

uint16_t INPUTTEXT::GetEffectiveColor() { return GetColor(value_.IsEmpty() ? 3 : 2); }

// Picks the font in the order valueFont, the layer's font record, then whatever `state` already
// holds. An empty element with OWN_FONT keeps font and size as they are; with OWN_FONTSIZE alone
// it keeps just the size.
void INPUTTEXT::ChooseFont(TEXT_FONT_STATE& state) {
    if (value_.IsEmpty() && (GetState() & OWN_FONT) != 0) return;
    I_FONT* font = valueFont != 0 ? GetFontByAtom(valueFont) : nullptr;
    if (font == nullptr) {
        const LAYER_FONT_RECORD* record = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetFontRecord() : nullptr;
        if (record != nullptr && (record->setBits & LAYER_FONT_RECORD::HAS_FONT) != 0) font = GetFontByAtom(record->font);
    }
    if (font != nullptr) state.SetFont(font);
    if (!(value_.IsEmpty() && (GetState() & OWN_FONTSIZE) != 0)) {
        state.fontSize = valueFontSize != 0 ? valueFontSize : GetLayerDefaultFontSize(GetOwnerLayer());
    }
}

// Does no drawing: the text and the cursor are brought up to date in UpdateFocusHighlight.
bool INPUTTEXT::Rebuild() { return IsVisible(); }

void INPUTTEXT::UpdateFocusHighlight() {
    if (!IsVisible()) return;
    // Runs once until DropRendered or ReleaseResources clears the flag. A cursor that is missing
    // or has no bitmap after loading is replaced by the default one.
    if (!resourcesLoaded_) {
        if (cursor_ != nullptr) cursor_->LoadBitmap();
        if (cursor_ == nullptr || cursor_->GetBitmap() == nullptr) CreateCursor(nullptr);
        ShowCursor(editing_);
        resourcesLoaded_ = true;
    }
    if (valueFontSize == 0) valueFontSize = GetLayerDefaultFontSize(GetOwnerLayer());
    // The display text is empty although a value or a title exists, so it has to be made before
    // RebuildText uses it.
    if (GetText().IsEmpty() && !(value_.IsEmpty() && title_.IsEmpty())) RebuildDisplayText();
    // Text narrower than the element snaps back to 0; otherwise the pending drag is added once: an
    // offset of -30 and a pending -12 give -42.
    if (textWidth_ < w) scrollOffset_ = 0;
    else scrollOffset_ += pendingScroll_;
    pendingScroll_ = 0;
    RebuildText();
    if (LAYER_SPRITE* sprite = GetTextSprite()) {
        textOffsetY = int16_t(GetTextY() - y);
        sprite->SetPosition(int16_t(GetTextX() + scrollOffset_), sprite->GetY(), int16_t(z + 2));
    }
    if (cursor_ != nullptr && cursor_->IsLoaded()) {
        SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
        // The cursor joins the layer once, at z + 4 against the text's z + 2. Its index is applied
        // again below even if nothing was added, because the text may have moved.
        if (layer != nullptr && cursor_->GetLayer() != layer) {
            layer->AddSprite(cursor_.get(), x, y, int16_t(z + 4), 0, 0, 0);
            ShowCursor(editing_);
        }
        SetCursorIndex(cursorIndex_);
    }
}

void INPUTTEXT::SyncGraphicNode() {
    TEXT::SyncGraphicNode();
    if (IsVisible()) {
        ShowCursor(editing_);
        PlaceCursor();
    } else if (cursor_ != nullptr) {
        cursor_->SetVisible(false);
    }
}

void INPUTTEXT::ReleaseResources() {
    // The cursor and the timer go before the keyboard target, so a deselect that follows finds no
    // cursor to work on. Unlike in the destructor, the ONDESELECT handler may still run.
    cursor_.reset();
    resourcesLoaded_ = false;
    lastCharTimer_.Reset(0);
    lastCharTimer_ = CALLBACK_HOLDER();
    if (IsKeyboardTarget()) keyboard_->SetTargetInput(nullptr);
    TEXT::ReleaseResources();
}

void INPUTTEXT::DropRendered() {
    if (cursor_ != nullptr && cursor_->IsLoaded()) {
        cursor_->SetVisible(false);
        cursor_->StopAnimation();
        // A generated cursor is cheap to make again and is dropped. A named one stays without its
        // bitmap, so that UpdateFocusHighlight can reload the same sprite.
        if (cursorGenerated_) cursor_.reset();
        else cursor_->UnloadBitmap();
    }
    resourcesLoaded_ = false;
    TEXT::DropRendered();
}

void INPUTTEXT::Animate(int32_t steps) {
    // A hidden cursor does not advance, so its animation stands still while the element is not
    // edited.
    if (!IsVisible() || !IsEnabled() || cursor_ == nullptr || cursor_->IsHidden()) return;
    if (cursor_->GetAnimationState() == nullptr) return;
    cursor_->AdvanceAnimation(uint32_t(steps));
}

// Gives null when there is no memory for the element, so the caller has to check the result.
DYNAMIC_OBJECT* CreateInputTextElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) INPUTTEXT(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_inputTextEntry("INPUTTEXT", CreateInputTextElement);

}  // namespace
