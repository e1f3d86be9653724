// BUTTON's script interface and input: its properties, the press, release,
// cancel and long click with their sounds and handlers, the click action
// of CLICKMODEL and the auto-repeat while the button is held.
#include "ui/elements/button/button.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/config_text_lookup.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "ui/description/expressions/expression_object.h"
#include "ui/description/expressions/expression_words.h"
#include "ui/description/expressions/model_binding.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/property_table.h"
#include "ui/elements/slots.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>
#include <new>

namespace {

// One switch for the whole process. While it is on, OnPointerUp ends early for buttons in the
// NOSTRESS state.
bool g_noStress = false;

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }
int32_t IntOr(const VARIANT& value, int32_t fallback) { return IsInt(value) ? value.AsInt() : fallback; }
bool IsNarrowText(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }

// Whether the text starts with the word, case ignored.
bool StartsWithWord(const char* text, const char* word) {
    // The word must be given in capitals, since only the text is converted. A text shorter than
    // the word stops at its terminating zero, which matches no letter.
    for (; *word != 0; ++text, ++word) {
        if (std::toupper(static_cast<unsigned char>(*text)) != *word) return false;
    }
    return true;
}

bool EqualsIgnoringCase(const char* text, const char* word) {
    // The index is within the text because the whole word has just matched.
    return StartsWithWord(text, word) && text[std::strlen(word)] == 0;
}

// "center" 2, the first word 1, any other text 3; other kinds 0.
uint8_t IconGrabCode(const VARIANT& value, const char* first) {
    if (!IsNarrowText(value)) return 0;
    if (EqualsIgnoringCase(value.GetText(), "CENTER")) return 2;
    if (EqualsIgnoringCase(value.GetText(), first)) return 1;
    return 3;
}

// A hue wrapped into -100..99.
int8_t WrappedHue(int32_t value) { return int8_t(((value + 100) % 200 + 200) % 200 - 100); }

class PROGRAM_MAIN_THREAD : public BUTTON_MAIN_THREAD {
public:
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, const TIMER_SPEC& spec) override {
        // The timer host takes a pointer to a spec it may change, so it gets a copy of the
        // constant one.
        TIMER_SPEC copy = spec;
        return MainThreadTimerHost().AddTimer(callback, &copy);
    }
    uint64_t Now() override { return KernelTickCount64(); }
    void Repaint() override { RepaintMainWindow(); }
};

}  // namespace

BUTTON_MAIN_THREAD& ProgramMainThread() {
    static PROGRAM_MAIN_THREAD thread;
    return thread;
}

void SetNoStressSwitch(bool on) { g_noStress = on; }
bool IsNoStressSwitchOn() { return g_noStress; }

// --- Construction ---

BUTTON::BUTTON(KVUI_LAYER* ownerLayer) : TEXT(ownerLayer), mainThread_(&ProgramMainThread()) {
    paddingLeft = DEFAULT_PADDING;
    paddingRight = DEFAULT_PADDING;
    // USEFOCUS makes a press move the focus here, provided the other conditions in OnPointerDown
    // hold.
    SetDisplayBits(USEFOCUS);
    phase = 0;
    MarkLayoutDirty();
}

// The timer's callback refers to this button, so the timer has to go before the button does.
BUTTON::~BUTTON() { StopRepeat(); }

const char* BUTTON::GetClassName() { return "BUTTON"; }

// --- Properties ---

bool BUTTON::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || TEXT::GetProperty(member, out);
}

bool BUTTON::SetProperty(uint32_t member, const VARIANT& value) {
    // The button's own table comes first. A setter that answers false passes the value on to TEXT,
    // as the paddings and a non-integer "value" do.
    return Properties().Set(*this, member, value) || TEXT::SetProperty(member, value);
}

const PROPERTY_TABLE<BUTTON>& BUTTON::Properties() {
    using B = BUTTON;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    constexpr auto setBackground = [](B& e, uint32_t, V v) {
        e.SetSpriteByName(IsNarrowText(v) ? v.GetText() : nullptr);
        // The frame height belonged to the previous sprite. S therefore has to be set after SPR or
        // BMP, as this would wipe an earlier height.
        e.backgroundFrameHeight = 0;
        return true;
    };
    // A padding without a value is the button's default one; any other
    // value is the text's.
    constexpr auto setPadding = [](B& e, uint32_t member, V v) {
        // Nil is the one value handled here; false leaves the others to TEXT.
        if (v.GetType() != VT_NIL) return false;
        VARIANT padding;
        padding.SetInt(DEFAULT_PADDING);
        e.TEXT::SetProperty(member, padding);
        return true;
    };

    static const PROPERTY<B> entries[] = {
        // The background sprite.
        {"SPR", ATOM_BT_SPR, T::IMAGE, nullptr, setBackground, nullptr},
        {"BMP", ATOM_EL_BMP, T::IMAGE, nullptr, setBackground, nullptr},
        {"S", ATOM_BT_S, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             LAYER_SPRITE* background = e.GetMainSprite();
             if (background == nullptr || !IsInt(v)) return true;
             e.backgroundFrameHeight = uint16_t(v.AsInt());
             // Applied at once only to a loaded bitmap; the height is kept in
             // backgroundFrameHeight in both cases.
             if (background->IsLoaded()) background->SetFrameHeight(e.backgroundFrameHeight);
             return true;
         },
         nullptr},
        {"A", ATOM_BT_A, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             LAYER_SPRITE* background = e.GetMainSprite();
             if (background == nullptr) return true;
             // 32 means opaque and clears the translucent flag, as does a value that is no
             // integer. Other numbers keep their low six bits, so 16 stays 16 and 64 becomes 0.
             if (IsInt(v) && v.AsInt() != 32) {
                 background->SetAlpha(uint8_t(v.AsInt() & 0x3F));
                 background->SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
             } else {
                 background->SetAlpha(32);
                 background->ClearFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
             }
             return true;
         },
         nullptr},
        {"BMPALIGN", ATOM_BT_BMPALIGN, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             if (!IsNarrowText(v)) return true;
             // Both bits are cleared first, so a word that matches neither test gives the
             // remaining alignment. The tests compare beginnings, so longer words starting with
             // RIGHT or CENTER count too.
             e.grabFlags &= ~(GRAB_RIGHT | GRAB_CENTRE_X);
             if (StartsWithWord(v.GetText(), "RIGHT")) e.grabFlags |= GRAB_RIGHT;
             if (StartsWithWord(v.GetText(), "CENTER")) e.grabFlags |= GRAB_CENTRE_X;
             return true;
         },
         nullptr},
        {"BMPVALIGN", ATOM_BT_BMPVALIGN, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             if (!IsNarrowText(v)) return true;
             // Touches just the vertical bits of grabFlags and leaves those of BMPALIGN alone.
             e.grabFlags &= ~(GRAB_BOTTOM | GRAB_CENTRE_Y);
             if (StartsWithWord(v.GetText(), "BOTTOM")) e.grabFlags |= GRAB_BOTTOM;
             if (StartsWithWord(v.GetText(), "CENTER")) e.grabFlags |= GRAB_CENTRE_Y;
             return true;
         },
         nullptr},
        {"CHECKHIT", ATOM_BT_CHECKHIT, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             // Two bits are kept, so 5 is stored as 1, and a value that is no integer also counts
             // as 1. The mask spares the icon's vertical alignment, which shares this byte.
             e.hitByte = uint8_t((e.hitByte & ~(3 << CHECKHIT_SHIFT)) | ((IntOr(v, 1) & 3) << CHECKHIT_SHIFT));
             return true;
         },
         nullptr},
        {"HITMASK", ATOM_BT_HITMASK, T::LIST, nullptr,
         [](B& e, uint32_t, V v) {
             e.SetHitMask(v);
             return true;
         },
         nullptr},
        // The icon.
        {"ICONALIGN", ATOM_BT_ICONALIGN, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             // The call has two results: the code returned goes into two bits of iconFlags, and
             // the offset is written through the pointer.
             const int32_t code = ParseAlignKeyword(v, &e.iconAlignOffsetX);
             e.iconFlags = uint8_t((e.iconFlags & ~(3 << ICON_HALIGN_SHIFT)) | ((code & 3) << ICON_HALIGN_SHIFT));
             return true;
         },
         nullptr},
        {"ICONVALIGN", ATOM_BT_ICONVALIGN, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             const int32_t code = ParseAlignKeyword(v, &e.iconAlignOffsetY);
             // hitByte also holds the CHECKHIT bits, hence the masking on both sides.
             e.hitByte = uint8_t((e.hitByte & ~ICON_VALIGN_MASK) | (code & ICON_VALIGN_MASK));
             return true;
         },
         nullptr},
        {"ICONSPR", ATOM_BT_ICONSPR, T::IMAGE,
         [](B& e, VARIANT& out) {
             if (e.iconSprite_ != nullptr && !e.iconSprite_->GetName().IsEmpty()) {
                 out.SetString(e.iconSprite_->GetName().GetText());
             } else {
                 out.SetNil();
             }
         },
         [](B& e, uint32_t, V v) {
             e.NewIconSprite(IsNarrowText(v) ? v.GetText() : nullptr);
             return true;
         },
         [](B& e) { e.Invalidate(); }},
        {"ICONPHASE", ATOM_BT_ICONPHASE, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             const uint16_t newPhase = uint16_t(IntOr(v, 0));
             if (newPhase != e.iconPhase) {
                 e.iconPhase = newPhase;
                 e.MarkLayoutDirty();
             }
             return true;
         },
         nullptr},
        {"ICONGRABX", ATOM_BT_ICONGRABX, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             // iconFlags packs several settings, so the old two-bit field is cleared before the
             // new code is put in. A value that is not narrow text stores 0.
             e.iconFlags =
                 uint8_t((e.iconFlags & ~(3 << ICONGRABX_SHIFT)) | (IconGrabCode(v, "LEFT") << ICONGRABX_SHIFT));
             return true;
         },
         nullptr},
        {"ICONGRABY", ATOM_BT_ICONGRABY, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             e.iconFlags =
                 uint8_t((e.iconFlags & ~(3 << ICONGRABY_SHIFT)) | (IconGrabCode(v, "TOP") << ICONGRABY_SHIFT));
             return true;
         },
         nullptr},
        {"ICONPHASESYNC", ATOM_BT_ICONPHASESYNC, T::BOOL, nullptr,
         [](B& e, uint32_t, V v) {
             e.buttonFlags =
                 SwitchedOn(v) ? uint8_t(e.buttonFlags | ICONPHASESYNC) : uint8_t(e.buttonFlags & ~ICONPHASESYNC);
             return true;
         },
         nullptr},
        {"ICONINDEX", ATOM_BT_ICONINDEX, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             e.iconIndex = IntOr(v, 0);
             // Reloads even when the index is unchanged, unlike ICONID below.
             e.LoadIcon();
             return true;
         },
         nullptr},
        {"ICONID", ATOM_BT_ICONID, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             // A value that is no integer counts as -1, and the icon is loaded again only when the
             // id differs.
             const int32_t id = IntOr(v, -1);
             if (id != e.iconId) {
                 e.iconId = id;
                 e.LoadIcon();
             }
             return true;
         },
         nullptr},
        {"ICONMODEL", ATOM_BT_ICONMODEL, T::MODEL, nullptr,
         [](B& e, uint32_t, V v) {
             IMODEL* model = IsNarrowText(v) ? FindModelByPath(v.GetText(), MODEL_KIND_INT, 0) : nullptr;
             if (model != nullptr) {
                 // The binding is made for ICONID, so the model's number arrives through that
                 // property's setter. If no integer model is found the binding is removed, while
                 // iconId keeps its last value.
                 e.SetBinding(std::make_unique<MODEL_BINDING>(model, &e, ATOM_BT_ICONID), ATOM_BT_ICONID);
             } else {
                 e.RemoveBinding(ATOM_BT_ICONID);
             }
             return true;
         },
         nullptr},
        {"ICON_HUESHIFT", ATOM_BT_ICON_HUESHIFT, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             e.SetIconHueShift(v);
             return true;
         },
         nullptr},
        {"PRESSED_HILITE_ONLY", ATOM_BT_PRESSED_HILITE_ONLY, T::FLAG, nullptr,
         [](B& e, uint32_t, V) {
             // The value is ignored: naming the property is enough to switch it on, and this
             // setter cannot switch it off.
             e.iconFlags |= PRESSED_HILITE_ONLY;
             return true;
         },
         nullptr},
        // The behaviour.
        {"value", ATOM_BT_VALUE, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             if (!IsInt(v)) return false;   // a text: as TEXT
             e.StorePhase(v.AsInt());
             // The phase is read back after StorePhase instead of using the value passed in. There
             // is no test for a change, so setting the same number again runs the handler again;
             // phase 1 selects ONSELECT, other phases ONDESELECT.
             e.RunHandlerAttr(
                 GetUiHandlerAtom(e.phase == 1 ? UI_HANDLER_NAME::ONSELECT : UI_HANDLER_NAME::ONDESELECT));
             e.MarkLayoutDirty();
             return true;
         },
         nullptr},
        {"PADDINGLEFT", ATOM_TX_PADDINGLEFT, T::INT, nullptr, setPadding, nullptr},
        {"PADDINGRIGHT", ATOM_TX_PADDINGRIGHT, T::INT, nullptr, setPadding, nullptr},
        {"PADDING", ATOM_TX_PADDING, T::INT, nullptr, setPadding, nullptr},
        {"REPEAT_DELAY", ATOM_BT_REPEAT_DELAY, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             // 0 turns the repeat off. It also decides when the click action runs: on release for
             // 0, on the press for other delays.
             e.repeatDelay = int16_t(IntOr(v, 0));
             return true;
         },
         nullptr},
        {"REPEAT_INTERVAL", ATOM_BT_REPEAT_INTERVAL, T::INT, nullptr,
         [](B& e, uint32_t, V v) {
             // A value that is no integer restores the default interval. The new interval counts
             // from the next StartRepeatTimer call; a running timer keeps its period.
             e.repeatInterval = int16_t(IntOr(v, DEFAULT_REPEAT_INTERVAL));
             return true;
         },
         nullptr},
        {"INVERTSEL", ATOM_BT_INVERTSEL, T::BOOL, nullptr,
         [](B& e, uint32_t, V v) {
             e.buttonFlags = SwitchedOn(v) ? uint8_t(e.buttonFlags | INVERTSEL) : uint8_t(e.buttonFlags & ~INVERTSEL);
             return true;
         },
         nullptr},
        {"CLICKED_COLORING", ATOM_BT_CLICKED_COLORING, T::BOOL, nullptr,
         [](B& e, uint32_t, V v) {
             e.buttonFlags =
                 v.ToBool() ? uint8_t(e.buttonFlags | CLICKED_COLORING) : uint8_t(e.buttonFlags & ~CLICKED_COLORING);
             return true;
         },
         nullptr},
        {"NORELEASEONLONGCLICK", ATOM_BT_NORELEASEONLONGCLICK, T::FLAG, nullptr,
         [](B& e, uint32_t, V) {
             // Without this bit OnLongClick runs the handler and leaves the button pressed.
             e.buttonFlags &= ~RELEASE_ON_LONG_CLICK;
             return true;
         },
         nullptr},
        {"CLICKMODEL", ATOM_BT_CLICKMODEL, T::TEXT, nullptr,
         [](B& e, uint32_t, V v) {
             e.SetClickModel(v);
             return true;
         },
         nullptr},
    };
    // Built on the first call and shared by all buttons, so the setters must keep their state in
    // the element they are given.
    static const PROPERTY_TABLE<B> table(entries);
    return table;
}

void BUTTON::SetHitMask(const VARIANT& value) {
    VARIANT name;
    // Cleared first so that offsets of an earlier mask do not carry over. The value is a name or a
    // list of name, x and y; a list of name, 4 and -2 gives the offsets 4 and -2, and a shorter
    // list leaves the missing ones at 0.
    hitMaskOffsetX = 0;
    hitMaskOffsetY = 0;
    if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        if (list->count > 0) name.InitCopy(list->GetItems()[0]);
        if (list->count > 1) hitMaskOffsetX = int16_t(list->GetItems()[1].AsInt());
        if (list->count > 2) hitMaskOffsetY = int16_t(list->GetItems()[2].AsInt());
    } else {
        name.InitCopy(value);
    }
    // The old mask goes in every case, so nil or an empty name removes it.
    hitMaskSprite_.reset();
    CSTRING text;
    if (name.GetType() != VT_NIL && name.ToString(text) && !text.IsEmpty()) {
        hitMaskSprite_ = std::make_unique<LAYER_SPRITE>(text.GetText());
        // A dropped element gets the sprite object but does not load its bitmap here.
        if ((GetState() & DROPPED) == 0) hitMaskSprite_->LoadBitmap();
    }
    // The variant holds a copy made by InitCopy, which has to be released by hand.
    name.Clear();
}

LAYER_SPRITE* BUTTON::NewIconSprite(const char* name) {
    // Deletes the old sprite before looking at the name, so a null or empty name removes the icon.
    // The button owns the new sprite; the returned pointer is good until the next call.
    iconSprite_.reset();
    if (name == nullptr || *name == 0) return nullptr;
    iconSprite_ = std::make_unique<LAYER_SPRITE>(name);
    // The icon's own hue counts only while ICON_HUESHIFT is set.
    iconSprite_->SetHue((buttonFlags & ICON_HUESHIFT) != 0 ? iconHue : 0);
    if ((GetState() & DROPPED) == 0) iconSprite_->LoadBitmap();
    return iconSprite_.get();
}

void BUTTON::SetIconHueShift(const VARIANT& value) {
    // Compares the hue in effect before and after, which is the icon's own or else the element's
    // hueShift, so that a change without visible result causes no redraw.
    const int8_t before = (buttonFlags & ICON_HUESHIFT) != 0 ? iconHue : hueShift;
    if (IsInt(value)) {
        buttonFlags |= ICON_HUESHIFT;
        // Wrapping example: 150 becomes -50, and -150 becomes 50.
        iconHue = WrappedHue(value.AsInt());
    } else {
        buttonFlags &= ~ICON_HUESHIFT;
        iconHue = 0;
    }
    const int8_t now = (buttonFlags & ICON_HUESHIFT) != 0 ? iconHue : hueShift;
    if (iconSprite_ != nullptr && now != before) Invalidate();
}

void BUTTON::SetClickModel(const VARIANT& value) {
    CSTRING text;
    if (value.GetType() == VT_TEXT || value.GetType() == VT_WTEXT) {
        value.ToString(text);
        VARIANT action;
        // If the text does not compile, the action stays empty and still replaces the attribute,
        // so an earlier click action does not survive a bad text.
        if (DYNAMIC_OBJECT* compiled = CompileClickAction(text.GetText())) {
            action.SetObject(compiled);
            // Gives up the reference that came with the new object; the variant holds it until
            // SetAttr has taken the value.
            compiled->Release();
        }
        SetAttr(ATOM_BT_CLICKMODEL, action);
        action.Clear();
        return;
    }
    // Values other than text are stored unchanged, so an action that is already an object can be
    // assigned directly.
    SetAttr(ATOM_BT_CLICKMODEL, value);
}

int32_t BUTTON::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == PressMethodAtom()) {
        // Selects without the sound, click action and ONCLICK handler that OnPointerDown adds
        // around the same call.
        Select();
        return 0;
    }
    if (member == UnpressMethodAtom()) {
        Deselect();
        return 0;
    }
    if (member == ClearFocusMethodAtom()) {
        ReleaseFocus();
        return 0;
    }
    return TEXT::CallMethod(member, frame);
}

// --- The click action ---

DYNAMIC_OBJECT* CompileClickAction(const char* text) {
    // Null is treated as an empty text, which yields no words and so a null result.
    std::string trimmed = text != nullptr ? text : "";
    const char* blanks = " \t\r\n";
    trimmed.erase(0, trimmed.find_first_not_of(blanks) == std::string::npos ? trimmed.size()
                                                                             : trimmed.find_first_not_of(blanks));
    trimmed.erase(trimmed.find_last_not_of(blanks) + 1);
    std::vector<std::string> words;
    for (size_t start = 0; start < trimmed.size();) {
        // Words are split at spaces alone; a tab between two words stays part of the word. Runs of
        // spaces produce empty pieces, which the next test drops.
        const size_t end = std::min(trimmed.find(' ', start), trimmed.size());
        if (end > start) words.push_back(trimmed.substr(start, end - start));
        start = end + 1;
    }
    if (words.empty()) return nullptr;
    // The first word is the path of a callable model, and the rest are its arguments. An unknown
    // path gives null instead of an action that would fail when clicked.
    IMODEL* model = FindModelByPath(words[0].c_str(), MODEL_KIND_CALL, 0);
    if (model == nullptr) return nullptr;
    // The arguments, the model, then the call of the model with them.
    const uint32_t arguments = uint32_t(words.size() - 1);
    // Two cells more than the arguments, for the model and the operator. Example: a path followed
    // by "$i 5" gives four cells: the index atom, the text "5", the model, and a call with 2
    // arguments.
    VARIANT_LIST* code = VARIANT_LIST::Allocate(arguments + 2);
    VARIANT* cells = code->GetItems();
    for (uint32_t i = 0; i < arguments; ++i) {
        // Kept as an atom and not as text, so that it stands for the index and not for the
        // characters. Numbers, by contrast, are passed as strings.
        if (words[i + 1] == "$i") {
            cells[i].SetAtom(ATOM_INDEX);
        } else {
            cells[i].SetString(words[i + 1].c_str());
        }
    }
    cells[arguments].SetPointer(model);
    cells[arguments + 1].SetOperator(MakeOperatorWord(OP_CALL, 1, int32_t(arguments)));
    return new EXPRESSION_OBJECT(code, nullptr);
}

void BUTTON::RunClickAction() {
    // Null when CLICKMODEL was not set or its text did not compile; the click then simply has no
    // action.
    DYNAMIC_OBJECT* action = GetObjectAttr(ATOM_BT_CLICKMODEL);
    if (action == nullptr) return;
    VARIANT_ARRAY arguments;
    RunHandler(action, arguments);
}

// --- Input ---

bool BUTTON::WantsEvent(const UI_EVENT& event) { return event.type == UI_EVENT_PRESS || TEXT::WantsEvent(event); }

// Chooses the moment of the sound: on the press when the setting is on, on the release when it is
// off or absent. OnPointerDown and OnPointerUp test it in opposite ways, so a click sounds once.
bool BUTTON::HasSoundOnClick() const { return ReadConfigBool(u"sound", u"sound_on_click", false); }

void BUTTON::PlayButtonSound() { PlayUiSoundEffect("effects.ui.button"); }

// A repeat is another press with no release in between, and the coordinates do not matter to
// OnPointerDown.
void BUTTON::RepeatClick() { OnPointerDown(0, 0); }

int32_t BUTTON::PhaseBase() { return 0; }

int32_t BUTTON::OnPointerDown(int32_t /*x*/, int32_t /*y*/) {
    if (!IsEnabled() || !IsVisible()) return 0;
    // The handlers run below may drop the element, and this reference keeps it alive until the
    // function returns.
    DYNAMIC_OBJECT_REF keepSelf(this);
    const uint32_t state = GetState();
    // Skipped when already pressed or focused, so repeated presses do not move the focus again.
    if ((state & (PRESSED | FOCUSED)) == 0 && (state & SELECTABLE) != 0 && UsesFocus()) {
        // Pressed for the time of the call, so that the focus look shows
        // the press.
        SetStateBits(PRESSED);
        if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->SetFocusTo(*this);
        // Taken back before Select, which has to see the state from before the press.
        ClearStateBits(PRESSED);
    }
    if ((GetDisplay() & NOSOUND) == 0 && HasSoundOnClick()) PlayButtonSound();
    Select();
    // A repeating button acts on the press, so that every repeat acts as well; OnPointerUp runs
    // the action for the others. The two tests on repeatDelay must stay opposite, or a click would
    // act twice or not at all.
    if (repeatDelay != 0) RunClickAction();
    MarkLayoutDirty();
    // While missed repeats are being made up, painting after each would cost the time that is to
    // be regained. OnRepeatTimer clears the flag before its last click, which does paint.
    if ((buttonFlags & REPEAT_CATCHUP) == 0) MainThread().Repaint();
    RunHandlerAttr(ATOM_UI_ONCLICK);
    // Checked again because the handler may have disabled or hidden the button. REPEAT_RUNNING
    // keeps the presses made by the repeat itself from starting another timer.
    if (IsEnabled() && IsVisible() && (buttonFlags & REPEAT_RUNNING) == 0 && repeatDelay != 0) {
        buttonFlags |= REPEAT_RUNNING;
        StartRepeatTimer(uint32_t(repeatDelay), FIRST_REPEAT_FLAGS, true);
    }
    return 1;
}

int32_t BUTTON::OnPointerUp(int32_t x, int32_t /*y*/) {
    // A button that was disabled or hidden while pressed still gets past this line, so that it is
    // deselected and its repeat stops; the test after that keeps its handlers from running.
    if ((GetState() & PRESSED) == 0 && (!IsEnabled() || !IsVisible())) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);   // the handlers may drop the element
    Deselect();
    StopRepeat();
    if (!IsVisible() || !IsEnabled()) return 0;
    // The button has already been let go here; only the sound, the action and the handlers are
    // left out.
    if ((GetState() & NOSTRESS) != 0 && IsNoStressSwitchOn()) return 0;
    if ((GetDisplay() & NOSOUND) == 0 && !HasSoundOnClick()) PlayButtonSound();
    // A negative x is the mark of a long click, passed by OnLongClick and the tooltip path. It
    // runs ONLONGCLICK in place of ONRELEASE and leaves out the click action.
    uint32_t handler = ATOM_UI_ONLONGCLICK;
    if (x >= 0) {
        if (repeatDelay == 0) RunClickAction();
        handler = ATOM_UI_ONRELEASE;
    }
    RunHandlerAttr(handler);
    MarkLayoutDirty();
    return 1;
}

int32_t BUTTON::OnPointerCancel(int32_t /*x*/, int32_t /*y*/) {
    if ((GetState() & PRESSED) == 0) return 1;
    DYNAMIC_OBJECT_REF keepSelf(this);
    StopRepeat();
    // Runs before Deselect, so the handler still finds the button pressed. Neither the click
    // action nor ONRELEASE follows a cancel.
    RunHandlerAttr(OnMouseLeaveAtom());
    Deselect();
    MarkLayoutDirty();
    return 1;
}

int32_t BUTTON::OnLongClick(uint8_t* suppressRelease, int32_t /*spare*/) {
    DYNAMIC_OBJECT_REF keepSelf(this);
    const bool hasHandler = GetObjectAttr(ATOM_UI_ONLONGCLICK) != nullptr;
    // Without a handler the long click can still show a tooltip.
    if (!hasHandler) return ShowTooltipOnLongClick(suppressRelease);
    if ((buttonFlags & RELEASE_ON_LONG_CLICK) != 0) {
        // Ends the press at once and runs the long-click handler from there. A nonzero
        // suppressRelease then reports that the release has been dealt with.
        const int32_t answer = OnPointerUp(-1, -1);
        if (suppressRelease != nullptr) *suppressRelease = uint8_t(answer != 0);
        return answer;
    }
    RunHandlerAttr(ATOM_UI_ONLONGCLICK);
    // The button is still held, so the later release must come through and is not suppressed.
    if (suppressRelease != nullptr) *suppressRelease = 0;
    return 1;
}

int32_t BUTTON::ShowTooltipOnLongClick(uint8_t* suppressRelease) {
    WSTRING tooltip;
    if (!GetAttributeText(GetTooltipAttributeAtom(false), tooltip) || tooltip.GetLength() == 0) {
        // When the release bit is clear, the caller's value is left as it was.
        if (suppressRelease != nullptr && (buttonFlags & RELEASE_ON_LONG_CLICK) != 0) *suppressRelease = 0;
        return 0;
    }
    // The press ends without a click action, and since this path is taken when there is no
    // ONLONGCLICK handler, the release has none to run. The tooltip follows whatever the answer
    // is.
    const int32_t answer = OnPointerUp(-1, -1);
    if (suppressRelease != nullptr) *suppressRelease = uint8_t(answer != 0);
    if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->ShowTooltip(tooltip, 1);
    return answer;
}

void BUTTON::OnCheckedChanged() {
    const uint32_t state = GetState();
    if ((state & SELECTABLE) == 0) return;
    // Selected while pressed is the passing state of a press and not a settled choice, so no
    // handler runs for it.
    if ((state & SELECTED) != 0 && (state & PRESSED) != 0) return;
    DYNAMIC_OBJECT_REF keepSelf(this);
    RunHandlerAttr(GetUiHandlerAtom((state & SELECTED) != 0 ? UI_HANDLER_NAME::ONSELECT : UI_HANDLER_NAME::ONDESELECT));
    // Looked up after the handler, which may have moved the element. An owner of the matching kind
    // is told as well, and can pass the change further up the same way.
    DYNAMIC_OBJECT* owner = GetAttachment() != nullptr ? GetAttachment()->listOwner : nullptr;
    if (owner != nullptr && owner->GetKind() == KIND) static_cast<COMMON*>(owner)->OnCheckedChanged();
}

// --- Repeat ---

void BUTTON_REPEAT_CALLBACK::Invoke(const TIMER_PAYLOAD* payload) {
    // A call without a payload counts as one period.
    button_.OnRepeatTimer(*this, payload != nullptr ? payload->periods : 1);
}

void BUTTON::StartRepeatTimer(uint32_t period, uint32_t flags, bool first) {
    const TIMER_SPEC spec{period, flags, nullptr};
    repeatTimer_ = MainThread().AddTimer(new BUTTON_REPEAT_CALLBACK(*this, first), spec);
}

void BUTTON::StopRepeat() {
    // Returns early when nothing is running, so it can be called from release, cancel and the
    // destructor without checking first.
    if ((buttonFlags & REPEAT_RUNNING) == 0 && repeatTimer_.IsEmpty()) return;
    repeatTimer_.Reset(0);
    repeatTimer_ = CALLBACK_HOLDER();
    buttonFlags &= ~REPEAT_RUNNING;
}

void BUTTON::OnRepeatTimer(BUTTON_REPEAT_CALLBACK& callback, uint32_t periods) {
    // The button may have been disabled or hidden since the last tick, and then the repeat ends
    // for good instead of pausing.
    if (!IsEnabled() || !IsVisible()) {
        StopRepeat();
        return;
    }
    if (callback.IsFirst()) {
        // The delay is over: from now on a fixed-rate timer of the interval.
        repeatTimer_.Reset(0);
        // This tick makes no click itself; the clicks come from the ticks of the new timer. Its
        // callback starts with its own count, marked as not the first.
        StartRepeatTimer(uint32_t(repeatInterval), REPEAT_FLAGS, false);
        return;
    }
    DYNAMIC_OBJECT_REF keepSelf(this);
    // Several periods may have passed since the last tick. What cannot be made up now stays in the
    // callback and is added to the next tick's count.
    callback.pending += int32_t(periods);
    buttonFlags |= REPEAT_CATCHUP;
    const uint64_t start = MainThread().Now();
    // Stops at 1 so that a click is left over for the painting one below. Example: with 5 pending
    // and time enough, 4 run here and 1 after; if the time limit ends the loop at 3, one more runs
    // and 2 wait for the next tick.
    while (callback.pending >= 2 && MainThread().Now() - start < CATCH_UP_LIMIT_MS) {
        RepeatClick();
        --callback.pending;
    }
    // Has to be cleared before the final click, or the screen would not be repainted by it.
    buttonFlags &= ~REPEAT_CATCHUP;
    if (callback.pending >= 1) {
        RepeatClick();
        --callback.pending;
    }
}

// Gives null when memory runs out, as the allocation does not throw.
DYNAMIC_OBJECT* CreateButtonElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) BUTTON(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_buttonEntry("BUTTON", CreateButtonElement);

}  // namespace
