// INPUTTEXT: construction, the property table and methods, the keyboard
// target, the pointer operations and the graphics rebuild.
#include "ui/elements/input_text/input_text.h"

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
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/input_text/input_text_atoms.h"
#include "ui/elements/input_text/validator_factory.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A property that is also a method of the same name.
constexpr char IS_EMPTY_NAME[] = "ISEMPTY";

// Backs ProgramInputTextTimers with the main thread's timer host. The spec asks for firing in a
// minimized or unfocused program too, so a one-shot is not delayed until the user comes back.
class PROGRAM_INPUTTEXT_TIMERS : public INPUTTEXT_TIMERS {
public:
    CALLBACK_HOLDER StartOneShot(TIMER_CALLBACK* callback, uint32_t delayMs) override {
        TIMER_SPEC spec{delayMs, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        return MainThreadTimerHost().AddTimer(callback, &spec);
    }
};

// These two checks include the null test, so callers can pass the text straight to strlen or
// ConstructCopy.
bool IsNarrow(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }
bool IsWide(const VARIANT& value) { return value.GetType() == VT_WTEXT && value.GetWText() != nullptr; }

WSTRING TranslatedTitle(const char* key) {
    SERVICE_REF<ILOCALIZATION> localization;
    // A service that cannot be acquired and a key without a translation take the same way out: the
    // key itself is widened and returned.
    const char16_t* text = localization.Acquire() ? localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
    if (text != nullptr) return WSTRING::ConstructCopy(text);
    return WSTRING::ConstructFromNarrow(key, int32_t(std::strlen(key)));
}

}  // namespace

INPUTTEXT_TIMERS& ProgramInputTextTimers() {
    // Made at the first call and shared; elements keep its address in timers_ from construction
    // on.
    static PROGRAM_INPUTTEXT_TIMERS timers;
    return timers;
}

// --- The value model ---

WSTRING WSTRING_CALLBACK_MODEL::Get() { return owner_ != nullptr ? owner_->GetValue() : WSTRING(); }

void WSTRING_CALLBACK_MODEL::Set(MODEL_ARG<WSTRING> value) {
    // Writing the present value does nothing, so two models that pass changes to each other come
    // to rest after one round.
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
    // Has to come before the keyboard target is cleared, since OnKeyboardTarget tests it to keep
    // handlers and cursor work away from an element that is being torn down.
    destroying_ = true;
    cursor_.reset();
    if (IsKeyboardTarget()) keyboard_->SetTargetInput(nullptr);
    lastCharTimer_.Reset(0);
    // The model's Get and Set test their owner for null, which lets the model be used without an
    // element behind it.
    if (valueModel_ != nullptr) valueModel_->Detach();
}

const char* INPUTTEXT::GetClassName() { return "INPUTTEXT"; }

// A nonzero l2r forces left to right, whatever the language is.
bool INPUTTEXT::IsRightToLeft() const { return l2r == 0 && IsRightToLeftLanguage(); }

bool INPUTTEXT::IsKeyboardTarget() { return keyboard_ && keyboard_->GetTargetInput() == this; }

void INPUTTEXT::MakeKeyboardTarget() {
    // An element that is the target already is left alone, so a second press does not set the
    // target anew.
    if (keyboard_ && !IsKeyboardTarget()) keyboard_->SetTargetInput(this);
}

// The keyboard's notice that input starts or stops here. The cursor is brought in line first and
// the ONSELECT or ONDESELECT handler runs last, when editing_ already has its new value.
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
    // The element's own table is asked first; TEXT gets a member when the table does not answer
    // it.
    return Properties().Get(*this, member, out) || TEXT::GetProperty(member, out);
}

bool INPUTTEXT::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || TEXT::SetProperty(member, value);
}

const PROPERTY_TABLE<INPUTTEXT>& INPUTTEXT::Properties() {
    using I = INPUTTEXT;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // The lambdas capture nothing and get the element as an argument, so one table can serve all
    // INPUTTEXT objects. Those named here are shared by several entries.
    constexpr auto getText = [](I& e, VARIANT& out) { out.SetWString(e.value_.GetText()); };
    constexpr auto setText = [](I& e, uint32_t, V v) {
        e.SetTextProperty(v, false);
        return true;
    };
    constexpr auto setTitle = [](I& e, uint32_t, V v) {
        e.SetTitle(v);
        return true;
    };
    constexpr auto setValidator = [](I& e, uint32_t, V v) {
        e.SetValidator(v);
        return true;
    };
    // The handlers the element and the keyboard run.
    constexpr auto setHandler = [](I& e, uint32_t member, V v) {
        e.SetAttr(member, v);
        return true;
    };
    constexpr auto invalidate = [](I& e) { e.Invalidate(); };

    // An entry holds the name, a ready atom or 0, the type, the getter, the setter and a further
    // step on the element; null marks a part the property does not have. TEXT, for example, has a
    // getter but no setter.
    static const PROPERTY<I> entries[] = {
        {"VALUE", ATOM_BT_VALUE_UPPER, T::TEXT,
         [](I& e, VARIANT& out) {
             // VALUE gives out a model instead of the text, so that viewers can follow later
             // changes. It is made on demand, since an element whose VALUE is not read needs none.
             if (e.valueModel_ == nullptr) e.valueModel_ = std::make_unique<WSTRING_CALLBACK_MODEL>(&e);
             out.SetPointer(e.valueModel_.get());
         },
         setText, nullptr},
        {"value", ATOM_VALUE, T::TEXT, getText, setText, nullptr},
        {"TEXT", ATOM_TX_TEXT, T::TEXT, getText, nullptr, nullptr},
        {"VALUE_NO_ONCHANGE", 0, T::TEXT, nullptr,
         [](I& e, uint32_t, V v) {
             // Same path as VALUE, but with the change suppressed while the text is set.
             e.SetTextProperty(v, true);
             return true;
         },
         nullptr},
        {"HIGHLIGHTED_HEIGHT", 0, T::INT, nullptr,
         [](I& e, uint32_t, V v) {
             if (v.GetType() == VT_INT) {
                 e.highlightedHeight = int16_t(v.AsInt());
             } else if (v.GetType() == VT_DOUBLE) {
                 // A double is a share of the element's height, with the fraction cut off: 0.25 of
                 // h = 50 is 12.5 and becomes 12.
                 e.highlightedHeight = int16_t(int32_t(e.h * v.AsDouble()));
             } else {
                 e.highlightedHeight = 0;
             }
             return true;
         },
         nullptr},
        {"TITLE", 0, T::TEXT, nullptr, setTitle, nullptr},
        {"EMPTYTITLE", 0, T::TEXT, nullptr, setTitle, nullptr},
        {"VALUEFONTSIZE", 0, T::INT, nullptr,
         [](I& e, uint32_t, V v) {
             // An integer is converted to display pixels; another type keeps the old size. A
             // stored 0 stands for the layer's default size.
             if (v.GetType() == VT_INT) e.valueFontSize = ToDisplayPixels(v.AsInt());
             return true;
         },
         invalidate},
        {"VALUEFONT", 0, T::TEXT, nullptr,
         [](I& e, uint32_t, V v) {
             uint32_t flags = 0;
             e.valueFont = ReadFontAttribute(v, flags);
             return true;
         },
         invalidate},
        {"MAXLENGTH", 0, T::INT, [](I& e, VARIANT& out) { out.SetInt(e.validator_->GetMaxLength()); },
         [](I& e, uint32_t, V v) {
             // The limit lives in the validator, and SetValidator carries it over to a new one.
             if (v.GetType() == VT_INT) e.validator_->SetMaxLength(v.AsInt());
             return true;
         },
         nullptr},
        {"CURSORSPRITE", 0, T::IMAGE, nullptr,
         [](I& e, uint32_t, V v) {
             std::string name;
             if (IsNarrow(v)) {
                 name = v.GetText();
             } else if (IsWide(v)) {
                 name = WSTRING::ConstructCopy(v.GetWText()).ToNarrow().GetText();
             }
             // A value that is no text, or an empty one, keeps the cursor the element has.
             if (!name.empty()) e.CreateCursor(name.c_str());
             return true;
         },
         nullptr},
        {"ALLOWCURSORCLICK", 0, T::BOOL, nullptr,
         [](I& e, uint32_t, V v) {
             e.inputFlags = SwitchedOn(v) ? (e.inputFlags | ALLOWCURSORCLICK) : (e.inputFlags & ~ALLOWCURSORCLICK);
             return true;
         },
         nullptr},
        {"ALLOWSCROLL", 0, T::BOOL, nullptr,
         [](I& e, uint32_t, V v) {
             e.inputFlags = SwitchedOn(v) ? (e.inputFlags | ALLOWSCROLL) : (e.inputFlags & ~ALLOWSCROLL);
             return true;
         },
         nullptr},
        {"PASSWORD", 0, T::BOOL, nullptr,
         [](I& e, uint32_t, V v) {
             e.inputFlags = SwitchedOn(v) ? (e.inputFlags | PASSWORD) : (e.inputFlags & ~PASSWORD);
             // PASSWORD clears the smartphone variant whichever way it is switched, so markup that
             // wants the variant has to set it later.
             e.stateFlags &= ~PASSWORD_SMARTPHONE;
             e.RebuildDisplayText();
             return true;
         },
         nullptr},
        {"PASSWORD_SMARTPHONE", 0, T::FLAG, nullptr,
         [](I& e, uint32_t, V) {
             // The value is ignored: naming the property is enough. PASSWORD is the way to turn it
             // off again.
             e.inputFlags |= PASSWORD;
             e.stateFlags |= PASSWORD_SMARTPHONE;
             e.RebuildDisplayText();
             return true;
         },
         nullptr},
        {"CURSOR_VISIBLE", 0, T::BOOL, [](I& e, VARIANT& out) { out.SetInt(e.cursorVisible ? 1 : 0); },
         [](I& e, uint32_t, V v) {
             e.cursorVisible = SwitchedOn(v);
             // Passes editing_, not the new setting, so switching the cursor on does not by itself
             // ask for one in an element without the keyboard.
             e.ShowCursor(e.editing_);
             e.PlaceCursor();
             return true;
         },
         nullptr},
        {"VALIDATOR", 0, T::TEXT, nullptr, setValidator, nullptr},
        {"SPECCHARS_EXTENTION", 0, T::TEXT, nullptr, setValidator, nullptr},
        {"CAPITALIZE", 0, T::INT, nullptr,
         [](I& e, uint32_t, V v) {
             if (v.GetType() == VT_INT) {
                 // The stored mode is not the number given: 2 becomes 3, 3 becomes 7 and 4 becomes
                 // 255, while 1 and unlisted integers become 1. Another type leaves the mode
                 // alone.
                 switch (v.AsInt()) {
                 case 0: e.capitalizeMode = 0; break;
                 case 2: e.capitalizeMode = 3; break;
                 case 3: e.capitalizeMode = 7; break;
                 case 4: e.capitalizeMode = 255; break;
                 default: e.capitalizeMode = 1; break;
                 }
             }
             return true;
         },
         nullptr},
        {"NOSPACE", 0, T::BOOL, nullptr,
         [](I& e, uint32_t, V v) {
             // Goes by ToBool alone and not by SwitchedOn like the neighbouring switches, so keep
             // the two apart when changing them.
             e.inputFlags = v.ToBool() ? (e.inputFlags | NOSPACE) : (e.inputFlags & ~NOSPACE);
             return true;
         },
         nullptr},
        {"HINT", 0, T::TEXT, nullptr,
         [](I& e, uint32_t, V v) {
             WSTRING hint;
             if (IsWide(v)) {
                 hint = WSTRING::ConstructCopy(v.GetWText());
             } else if (!v.ToWString(hint)) {
                 // A failed conversion must not leave a partial text, so the hint becomes empty.
                 // Hints are not translated, unlike narrow titles and values.
                 hint.Clear();
             }
             e.SetHint(hint);
             return true;
         },
         nullptr},
        {"CONSTRAINT", 0, T::TEXT, nullptr,
         [](I& e, uint32_t, V v) {
             e.SetConstraint(v);
             return true;
         },
         nullptr},
        {"MINMAXVALUE", 0, T::LIST, nullptr,
         [](I& e, uint32_t, V v) {
             const VARIANT_LIST* list = v.GetType() == VT_LIST ? v.GetList() : nullptr;
             // The three items are read without a further check, hence the test of the count.
             // Anything else switches the range and the digits-only keys off.
             if (list != nullptr && list->count >= 3) {
                 const VARIANT* items = list->GetItems();
                 e.SetMinMax(items[0].AsInt(), items[1].AsInt(), items[2].ToBool());
             } else {
                 e.constraint &= ~RANGE_SET;
                 e.stateFlags &= ~DIGIT_KEYS_ONLY;
             }
             return true;
         },
         nullptr},
        {"ONCHANGE", 0, T::HANDLER, nullptr, setHandler, nullptr},
        {"ONSELECT", 0, T::HANDLER, nullptr, setHandler, nullptr},
        {"ONDESELECT", 0, T::HANDLER, nullptr, setHandler, nullptr},
        {"ONPANELCHANGE", 0, T::HANDLER, nullptr, setHandler, nullptr},
        {"HINTHIGHLIGHT", 0, T::BOOL, nullptr,
         [](I& e, uint32_t, V v) {
             e.inputFlags = SwitchedOn(v) ? (e.inputFlags | HINTHIGHLIGHT) : (e.inputFlags & ~HINTHIGHLIGHT);
             return true;
         },
         invalidate},
        {IS_EMPTY_NAME, 0, T::INT, [](I& e, VARIANT& out) { out.SetInt(e.value_.IsEmpty() ? 1 : 0); }, nullptr, nullptr},
    };
    // The entries and the table are static: built at the first call, then shared for the rest of
    // the run.
    static const PROPERTY_TABLE<I> table(entries);
    return table;
}

void INPUTTEXT::SetTextProperty(const VARIANT& value, bool suppressChange) {
    // Raised around SetText and lowered before WriteBackText, so the suppression does not reach
    // the write-back or later typing.
    if (suppressChange) inputFlags |= CHANGE_SUPPRESSED;
    if (IsNarrow(value)) {
        SetText(TranslatedTitle(value.GetText()));
    } else {
        WSTRING text;
        // Numbers and other convertible values become their text; a value without a text form
        // empties the element.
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
    // The title can supply the display text, so that has to be made anew before the redraw.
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
    // Read before reset() destroys the mask that holds it. Setting it again after SetParameters
    // makes the element's limit win: with MAXLENGTH 20, a new validator also ends up with 20.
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
    // The panel shows keys for the target's validator, so it needs a refresh just when this
    // element is the target.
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
    // The whole word is cleared, including the RANGE_SET bit of an earlier MINMAXVALUE. Set
    // CONSTRAINT first and the range after it.
    constraint = 0;
    if (!IsNarrow(value)) return;
    const char* text = value.GetText();
    if (*text == 0 || strcasecmp(text, "none") == 0) {
        stateFlags &= ~DIGIT_KEYS_ONLY;
        return;
    }
    for (const auto& entry : names) {
        // At most one entry matches, as whole names are compared and case is ignored: "Fnum+"
        // gives 0x0D and a name not in the table leaves 0.
        if (strcasecmp(text, entry.name) == 0) constraint = entry.bits;
    }
}

// --- Methods ---

int32_t INPUTTEXT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == ATOM_EL_SELECT) {
        MakeKeyboardTarget();
        return 0;
    }
    if (member == BackspaceMethodAtom()) {
        // Feeds in character 8, the backspace, so the method shares the path of a typed key.
        OnCharacter(8);
        return 0;
    }
    if (member == SyncKeyboardPanelMethodAtom()) {
        SyncKeyboardPanel();
        return 0;
    }
    // The method of the property's name.
    static const NAMED_ATOM isEmpty(IS_EMPTY_NAME);
    if (member == isEmpty.Get()) {
        VARIANT result;
        result.SetInt(value_.IsEmpty() ? 1 : 0);
        // The result goes on the caller's stack, and the returned 1 tells how many were put there.
        frame.stack->AddCopy(result);
        return 1;
    }
    return TEXT::CallMethod(member, frame);
}

// --- Events ---

void INPUTTEXT::OnHide() {
    // A hidden element gives up the keyboard, so typed keys do not go to something the user cannot
    // see.
    if (IsKeyboardTarget()) keyboard_->SetTargetInput(nullptr);
}

bool INPUTTEXT::WantsEvent(const UI_EVENT& event) {
    // Presses count as wanted without a handler too: taking the keyboard depends on them.
    return event.type == UI_EVENT_PRESS || GetEventHandler(event) != nullptr;
}

void INPUTTEXT::SubscribeBindings() {
    TEXT::SubscribeBindings();
    // Happens for each input that subscribes, so the last one to do so holds the keyboard.
    MakeKeyboardTarget();
}

int32_t INPUTTEXT::OnPointerDown(int32_t px, int32_t) {
    if (!IsEnabled() || !IsVisible()) return 0;
    pendingScroll_ = 0;
    // The start of a possible drag: the pointer's x is remembered and the scroll still waiting
    // from before is discarded.
    lastPointerX_ = px;
    MakeKeyboardTarget();
    return 1;
}

int32_t INPUTTEXT::OnLongClick(uint8_t* suppressRelease, int32_t) {
    // The attribute is looked for before it is run, and the release is suppressed just when the
    // handler gives nonzero. Otherwise the last line decides: 0 leaves room for scrolling, 1 does
    // not.
    if (IsEnabled() && IsVisible() && FindAttr(ATOM_UI_ONLONGCLICK) != nullptr && RunHandlerAttr(ATOM_UI_ONLONGCLICK) != 0) {
        if (suppressRelease != nullptr) *suppressRelease = 1;
        return 1;
    }
    return (inputFlags & ALLOWSCROLL) == 0 ? 1 : 0;
}

int32_t INPUTTEXT::OnPointerUp(int32_t x, int32_t y) {
    if (!IsEnabled() || !IsVisible()) return 0;
    // The cursor moves before TEXT handles the release, so a handler started there sees the new
    // position.
    if (editing_ && (inputFlags & ALLOWCURSORCLICK) != 0) PlaceCursorAtX(x);
    return TEXT::OnPointerUp(x, y);
}

// --- Graphics ---

uint16_t INPUTTEXT::GetEffectiveColor() { return GetColor(value_.IsEmpty() ? 3 : 2); }

void INPUTTEXT::ChooseFont(TEXT_FONT_STATE& state) {
    // An empty element may show its title in its own font, so OWN_FONT ends the choice here and
    // leaves `state` alone. With a value, valueFont comes first, then the layer's font, then the
    // font already in `state`.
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

// Just reports whether there is something to show; UpdateFocusHighlight does the work.
bool INPUTTEXT::Rebuild() { return IsVisible(); }

void INPUTTEXT::UpdateFocusHighlight() {
    if (!IsVisible()) return;
    if (!resourcesLoaded_) {
        // Tries the present cursor first, for example a named one whose bitmap DropRendered
        // unloaded, and falls back to the default when that gives no bitmap.
        if (cursor_ != nullptr) cursor_->LoadBitmap();
        if (cursor_ == nullptr || cursor_->GetBitmap() == nullptr) CreateCursor(nullptr);
        ShowCursor(editing_);
        resourcesLoaded_ = true;
    }
    // Stores the layer's default in place of 0; from then on ChooseFont works with the stored
    // size.
    if (valueFontSize == 0) valueFontSize = GetLayerDefaultFontSize(GetOwnerLayer());
    if (GetText().IsEmpty() && !(value_.IsEmpty() && title_.IsEmpty())) RebuildDisplayText();
    // Text that fits is not scrolled: textWidth_ 120 in w 200 resets the offset to 0. At 200 or
    // more the pending drag is added, then cleared so that the next pass does not add it again.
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
        // Adding is skipped when the cursor is in this layer already. A cursor newly added needs
        // ShowCursor to get the visibility that fits editing_.
        if (layer != nullptr && cursor_->GetLayer() != layer) {
            layer->AddSprite(cursor_.get(), x, y, int16_t(z + 4), 0, 0, 0);
            ShowCursor(editing_);
        }
        // The index is unchanged, but the text was just rebuilt and perhaps scrolled, so the
        // cursor has to be placed again.
        SetCursorIndex(cursorIndex_);
    }
}

void INPUTTEXT::SyncGraphicNode() {
    TEXT::SyncGraphicNode();
    if (IsVisible()) {
        ShowCursor(editing_);
        PlaceCursor();
    } else if (cursor_ != nullptr) {
        // Hides the sprite alone; editing_ keeps its value, so the cursor can come back when the
        // element is visible again.
        cursor_->SetVisible(false);
    }
}

void INPUTTEXT::ReleaseResources() {
    cursor_.reset();
    // Makes the next UpdateFocusHighlight load or create a cursor again.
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
        // cursorGenerated_ decides what can be restored: a default cursor is simply created anew,
        // while a named one must survive, since its name is not kept here.
        if (cursorGenerated_) cursor_.reset();
        else cursor_->UnloadBitmap();
    }
    resourcesLoaded_ = false;
    TEXT::DropRendered();
}

void INPUTTEXT::Animate(int32_t steps) {
    if (!IsVisible() || !IsEnabled() || cursor_ == nullptr || cursor_->IsHidden()) return;
    if (cursor_->GetAnimationState() == nullptr) return;
    // The cast needs a step count of 0 or more; -1 would become 4294967295.
    cursor_->AdvanceAnimation(uint32_t(steps));
}

// The nothrow form gives null when the element's memory cannot be had, and the caller has to allow
// for that.
DYNAMIC_OBJECT* CreateInputTextElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) INPUTTEXT(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_inputTextEntry("INPUTTEXT", CreateInputTextElement);

}  // namespace
