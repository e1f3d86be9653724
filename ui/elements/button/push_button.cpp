// PUSHBUTTON, RADIO and CHECKBOX: the checked state, the value and group
// model, the checking sounds, their phases and the check box's models.
#include "ui/elements/button/push_button.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/config_text_lookup.h"
#include "basic/imodel.h"
#include "basic/viewer.h"
#include "databind/model_path.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/model_binding.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/model_property.h"
#include "ui/elements/property_table.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_handler_atoms.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Set while a pointer holds the button down.
constexpr uint32_t HELD_DOWN = 0x20000;
constexpr uint32_t KEY_TAP = 4;
constexpr uint32_t KEY_ARROW_A = 0;
constexpr uint32_t KEY_ARROW_B = 1;
// The only kind of named object that SetVariable accepts from the namespace.
constexpr uint32_t VARIABLE_KIND = 3;

bool IsNarrowText(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }
bool IsModelValue(const VARIANT& value) { return value.GetType() == VT_MODEL || value.GetType() == VT_MODEL_PATH; }
bool IsObject(const VARIANT& value) { return value.GetType() == VT_OBJECT && value.GetObject() != nullptr; }

// The viewer of a push button's group model: the button is checked while
// the model holds its value.
class GROUP_VIEWER : public VIEWER {
public:
    // The model is kept in the base class's word. The destructor releases it from there, so the
    // viewer needs no pointer of its own.
    GROUP_VIEWER(IMODEL* model, PUSHBUTTON& button) : button_(button) { StoreModelInWord(model); }
    ~GROUP_VIEWER() override { ReleaseBoundModel(); }

    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    // A change of the group's model from any side, another button's included, lands here and may
    // check or uncheck this button.
    void Update() override { button_.SyncWithGroup(); }
    void OnModelDestroyed(IMODEL* model) override {
        // The button holds a second, plain pointer to the model, which has to be cleared as well
        // or it would dangle.
        button_.ForgetGroupModel(model);
        VIEWER::OnModelDestroyed(model);
    }

private:
    // Only a reference: the viewer is owned by the button's bindings and must not outlive the
    // button.
    PUSHBUTTON& button_;
};

// The layer's own namespace goes first, and the current one serves elements without a layer or
// whose layer has none. The result can be null.
KVUI_NAMESPACE* NamespaceOf(const COMMON& element) {
    KVUI_LAYER* layer = element.GetOwnerLayer();
    if (layer != nullptr && layer->GetNamespace() != nullptr) return layer->GetNamespace();
    return GetCurrentUiNamespace();
}

}  // namespace

// --- PUSHBUTTON ---

PUSHBUTTON::PUSHBUTTON(KVUI_LAYER* ownerLayer, uint8_t initialMode) : BUTTON(ownerLayer), mode(initialMode) {
    // Until a value is given the button stands for itself, so the buttons of an untyped group
    // differ without any VALUE.
    value_.AdoptObject(this);
}

PUSHBUTTON::~PUSHBUTTON() { value_.Clear(); }

const char* PUSHBUTTON::GetClassName() { return IsRadio() ? "RADIO" : "PUSHBUTTON"; }

bool PUSHBUTTON::GetProperty(uint32_t member, VARIANT& out) {
    // The class's own table is asked first, and BUTTON sees only what the table does not answer.
    return Properties().Get(*this, member, out) || BUTTON::GetProperty(member, out);
}

bool PUSHBUTTON::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || BUTTON::SetProperty(member, value);
}

const PROPERTY_TABLE<PUSHBUTTON>& PUSHBUTTON::Properties() {
    using P = PUSHBUTTON;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    constexpr auto getValue = [](P& e, VARIANT& out) { out.Assign(e.value_); };
    constexpr auto setValue = [](P& e, uint32_t, V v) {
        e.SetValue(v);
        return true;
    };
    constexpr auto getGroup = [](P& e, VARIANT& out) {
        if (e.groupModel_ != nullptr) {
            out.SetPointer(e.groupModel_);
        } else {
            out.SetNil();
        }
    };
    constexpr auto bindGroup = [](P& e) { e.BindGroup(); };
    constexpr auto setChecked = [](P& e, uint32_t, V v) {
        // Does nothing when the state already matches, so the group's model is not written again.
        if (v.ToBool() != e.IsChecked()) e.SetChecked(v.ToBool());
        return true;
    };

    static const PROPERTY<P> entries[] = {
        {"VALUE", ATOM_BT_VALUE_UPPER, T::OBJECT, getValue, setValue, nullptr},
        {"value", ATOM_BT_VALUE, T::OBJECT, getValue, setValue, nullptr},
        {"VAR", ATOM_BT_VAR, T::OBJECT, nullptr, setValue, nullptr},
        {"GROUP", ATOM_BT_GROUP, T::OBJECT, getGroup,
         [](P& e, uint32_t, V v) {
             e.SetGroup(v);
             return true;
         },
         bindGroup},
        {"GROUPMODEL", ATOM_BT_GROUPMODEL, T::MODEL, getGroup,
         [](P& e, uint32_t, V v) {
             e.SetGroupModel(v);
             return true;
         },
         bindGroup},
        {"CHECKED", ATOM_BT_CHECKED, T::BOOL, nullptr, setChecked, nullptr},
        {"checked", ATOM_BT_CHECKED_LOWER, T::BOOL, [](P& e, VARIANT& out) { out.SetInt(e.IsChecked() ? 1 : 0); },
         setChecked, nullptr},
        {"ACTIVATEBYARROWS", ATOM_BT_ACTIVATEBYARROWS, T::BOOL, nullptr,
         [](P& e, uint32_t, V v) {
             e.mode = v.ToBool() ? uint8_t(e.mode | ACTIVATEBYARROWS) : uint8_t(e.mode & ~ACTIVATEBYARROWS);
             return true;
         },
         nullptr},
        {"SHOWPRESSED", ATOM_BT_SHOWPRESSED, T::BOOL, nullptr,
         [](P& e, uint32_t, V v) {
             const bool on = SwitchedOn(v);
             // SHOWPRESSED occupies a field of bits in mode. The whole field is cleared before 1
             // is put in, and UpdatePhase only tests whether it is nonzero.
             e.mode = uint8_t((e.mode & ~SHOWPRESSED_MASK) | (on ? 1 << SHOWPRESSED_SHIFT : 0));
             return true;
         },
         nullptr},
        {"SHOWPRESSEDCOLORING", ATOM_BT_SHOWPRESSEDCOLORING, T::BOOL, nullptr,
         [](P& e, uint32_t, V v) {
             e.mode = v.ToBool() ? uint8_t(e.mode | SHOWPRESSEDCOLORING) : uint8_t(e.mode & ~SHOWPRESSEDCOLORING);
             return true;
         },
         nullptr},
        // The value follows the model through the VAR binding.
        {"VALUEMODEL", ATOM_BT_VALUEMODEL, T::MODEL, nullptr,
         [](P& e, uint32_t, V v) {
             IMODEL* model = ModelOfPropertyValue(v, MODEL_BY_NARROW_PATH);
             if (model != nullptr) {
                 e.SetBinding(std::make_unique<MODEL_BINDING>(model, &e, ATOM_BT_VAR), ATOM_BT_VAR);
             } else {
                 // A value that yields no model ends the old binding, so the button stops
                 // following the previous model.
                 e.RemoveBinding(ATOM_BT_VAR);
             }
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<P> table(entries);
    return table;
}

void PUSHBUTTON::SetValue(const VARIANT& value) {
    // The button as its own value is stored the same way as in the constructor, not through
    // Assign.
    if (value.GetType() == VT_OBJECT && value.GetObject() == this) {
        value_.Clear();
        value_.AdoptObject(this);
    } else {
        value_.Assign(value);
    }
    // A new value can change the answer to whether the group holds it: with 3 in the group, going
    // from value 2 to 3 checks the button.
    if (groupModel_ != nullptr) SyncWithGroup();
}

void PUSHBUTTON::SetGroup(const VARIANT& value) {
    // Cleared first, so a path or object that leads to no model leaves the button without a group.
    groupModel_ = nullptr;
    // GROUPED records that GROUP, not GROUPMODEL, named the group. It stays set even when no model
    // was found and is taken back only for a value of an unsuitable type.
    mode |= GROUPED;
    if (IsObject(value)) {
        groupModel_ = value.GetObject()->GetModel();
    } else if (IsNarrowText(value)) {
        KVUI_NAMESPACE* space = NamespaceOf(*this);
        DYNAMIC_OBJECT* object =
            space != nullptr ? space->ResolvePath(value.GetText(), int32_t(std::strlen(value.GetText())), false) : nullptr;
        if (object != nullptr) groupModel_ = object->GetModel();
    } else if (IsModelValue(value)) {
        groupModel_ = value.GetModel();
    } else {
        mode &= ~GROUPED;
    }
}

void PUSHBUTTON::SetGroupModel(const VARIANT& value) {
    // Without GROUPED the model lasts only as long as its binding: RemoveAllBindings forgets it
    // and SubscribeBindings does not bind it again.
    mode &= ~GROUPED;
    groupModel_ = ModelOfPropertyValue(value, MODEL_BY_NARROW_PATH | MODEL_BY_REFERENCE);
}

void PUSHBUTTON::ForgetGroupModel(IMODEL* model) {
    // The comparison matters when the group was changed: the end of the old model must not clear
    // the new one.
    if (model == groupModel_) groupModel_ = nullptr;
}

void PUSHBUTTON::BindGroup() {
    if (groupModel_ == nullptr) {
        RemoveBinding(ATOM_BT_GROUPMODEL);
        return;
    }
    // A typed model cannot hold the element: such a button stands for nil.
    if (groupModel_->GetKind() != 0 && value_.GetType() == VT_OBJECT && value_.GetObject() == this) value_.SetNil();
    // Kept under GROUPMODEL whichever property named the group, which is where SubscribeBindings
    // looks for it.
    SetBinding(std::make_unique<GROUP_VIEWER>(groupModel_, *this), ATOM_BT_GROUPMODEL);
}

void PUSHBUTTON::SyncWithGroup() {
    if (groupModel_ == nullptr) return;
    // The button is checked exactly while the group's model equals its value. With radios of
    // values 1 and 2, storing 2 makes this true for the second and false for the first.
    const bool equal = value_.EqualsValue(groupModel_);
    // Stops here when the state already agrees, so the echo of the button's own write does no
    // further work.
    if (equal == IsChecked()) return;
    // Keeps the button alive until the end, should the change of selection lead to its release.
    DYNAMIC_OBJECT_REF keepSelf(this);
    if (equal) {
        Select();
    } else {
        Deselect();
    }
    MarkLayoutDirty();
}

void PUSHBUTTON::SubscribeBindings() {
    // Binds again a group set by GROUP whose viewer is gone, and leaves an existing viewer in
    // place.
    if ((mode & GROUPED) != 0 && groupModel_ != nullptr &&
        GetPropertyBindings()->Find(this, ATOM_BT_GROUPMODEL) == nullptr) {
        BindGroup();
    }
    BUTTON::SubscribeBindings();
}

void PUSHBUTTON::RemoveAllBindings() {
    BUTTON::RemoveAllBindings();
    // A model from GROUP is remembered so that SubscribeBindings can bind it again.
    if ((mode & GROUPED) == 0) groupModel_ = nullptr;
}

void PUSHBUTTON::SetChecked(bool checked) {
    // A radio button cannot be unchecked this way: SetChecked(false) checks it too. It loses its
    // check when the group's model takes another value, through SyncWithGroup.
    const bool check = checked || IsRadio();
    DYNAMIC_OBJECT_REF keepSelf(this);
    if (groupModel_ != nullptr) {
        if (check) {
            value_.StoreToValue(groupModel_, false);
        } else {
            VARIANT nil;
            // Unchecking empties the group by storing nil, so no value of the group remains
            // chosen.
            nil.StoreToValue(groupModel_, false);
        }
    }
    if (check) {
        Select();
    } else {
        Deselect();
    }
}

// --- Input ---

bool PUSHBUTTON::IgnoresInput() {
    // Used by press and release alike, so a button that is disabled or hidden between the two does
    // not act at the release.
    if (!IsEnabled() || !IsVisible()) return true;
    return (GetState() & NOSTRESS) != 0 && IsNoStressSwitchOn();
}

void PUSHBUTTON::PlayCheckSound(bool unchecking) {
    // A radio button has one sound for both cases. The other buttons tell checking from
    // unchecking.
    const char* effect = IsRadio() ? "effects.ui.radio" : unchecking ? "effects.ui.checkoff" : "effects.ui.checkon";
    PlayClickSound(effect, GetSoundAttributeAtom(false));
}

int32_t PUSHBUTTON::OnPointerDown(int32_t /*x*/, int32_t /*y*/) {
    if (IgnoresInput()) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);
    // Set before UpdatePhase, which reads it to show the held state.
    SetFlags(HELD_DOWN);
    UpdatePhase();
    MainThread().Repaint();
    // The command runs once per click: a check box's at the press, the
    // others' at the release.
    if ((mode & NO_RELEASE_ACTION) != 0) RunClickAction();
    // The state has not changed yet at the press, so the sound announces the coming change: a
    // checked push button already plays the unchecking one.
    if (HasSoundOnClick()) PlayCheckSound(IsChecked() && !IsRadio());
    RunHandlerAttr(ATOM_UI_ONCLICK);
    return 1;
}

int32_t PUSHBUTTON::OnPointerUp(int32_t x, int32_t /*y*/) {
    // Cleared before the input test. Otherwise a button disabled while held would keep its held
    // look.
    ClearFlags(HELD_DOWN);
    if (IgnoresInput()) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);
    // Read before SetChecked, which changes the state that the sound below depends on.
    const bool unchecking = IsChecked() && !IsRadio();
    SetChecked(!unchecking);
    UpdatePhase();
    // The counterpart of the test in OnPointerDown: one click sounds once, either at the press or
    // here.
    if (!HasSoundOnClick()) PlayCheckSound(unchecking);
    if ((mode & NO_RELEASE_ACTION) == 0) RunClickAction();
    // A negative x marks the release of a long click. Without an ONLONGCLICK handler such a
    // release runs ONRELEASE like any other.
    const bool longClick = x < 0 && GetObjectAttr(ATOM_UI_ONLONGCLICK) != nullptr;
    RunHandlerAttr(longClick ? ATOM_UI_ONLONGCLICK : ATOM_UI_ONRELEASE);
    MarkLayoutDirty();
    return 1;
}

int32_t PUSHBUTTON::OnPointerCancel(int32_t /*x*/, int32_t /*y*/) {
    // Ends the hold without checking, sound or command. A disabled button still gets its phase
    // updated but runs no handler.
    ClearFlags(HELD_DOWN);
    DYNAMIC_OBJECT_REF keepSelf(this);
    UpdatePhase();
    if (IsEnabled()) RunHandlerAttr(OnMouseLeaveAtom());
    return 1;
}

// --- Phase ---

void PUSHBUTTON::UpdatePhase() {
    const int32_t n = BackgroundFrameCount();
    const FOCUS_VIEW focus = ReadFocusView();
    const bool enabled = IsEnabled();
    const bool focused = (GetState() & FOCUSED) != 0;
    const bool held = HasFlags(HELD_DOWN);
    // A radio button held down shows the state its release will bring.
    const bool checked = IsRadio() && held ? !IsChecked() : IsChecked();
    const bool shownPressed = (mode & SHOWPRESSED_MASK) != 0;
    // Chooses between the unchecked and the checked frame of a pair.
    auto pick = [checked](int32_t unchecked, int32_t on) { return checked ? on : unchecked; };
    int32_t p = 0;
    // Long strips hold pairs: 0 and 1 plain, 3 and 4 focused or held, 6 and 7 focused but not
    // held, while disabled uses 2 and 5. A checked, focused button shows 7 with eight frames, and
    // 4 while held or with only six.
    if (n >= 6 && (focus.bitmapFocus || shownPressed)) {
        if (!enabled) {
            p = pick(2, 5);
        } else if (!held && n >= 8 && focused) {
            p = pick(6, 7);
        } else if (focused || (shownPressed && held)) {
            p = pick(3, 4);
        } else {
            p = pick(0, 1);
        }
    } else if (n >= 4) {
        if (focus.bitmapFocus) {
            // A strip of four has one focused frame, 3, for both states, and five frames give 3
            // unchecked and 4 checked. Disabled is 2 in either case.
            p = !enabled ? 2 : focused ? (n == 4 ? 3 : pick(3, 4)) : pick(0, 1);
        } else {
            // Without bitmap focus the second pair is free to show disabled unchecked and disabled
            // checked.
            p = enabled ? pick(0, 1) : pick(2, 3);
        }
    } else {
        p = enabled ? pick(0, 1) : 2;
        // One or two frames have no disabled picture, so a disabled button shows frame 0 even when
        // checked.
        if (n < 3 && p > 1) p = 0;
    }
    if ((buttonFlags & ICONPHASESYNC) != 0) iconPhase = uint16_t(p);
    // Compared before the new phase is stored, so that only a real change costs a layout.
    if (p != phase) MarkLayoutDirty();
    phase = int16_t(p);
    // While focused, the phase handed on is the one without focus: a focused, checked button in
    // phase 4 hands on 1, or 2 if it is disabled.
    PropagatePhase(focused ? (!enabled ? 2 : pick(0, 1)) : p);
}

int32_t PUSHBUTTON::PhaseColourIndex() {
    const bool hiliteOnly = (iconFlags & PRESSED_HILITE_ONLY) != 0;
    const FOCUS_VIEW focus = ReadFocusView();
    // With a nonzero focusPhase a focused button can still be in phase 0, so the colour comes from
    // the focus settings and not from the phase.
    if ((GetState() & FOCUSED) != 0 && focus.bitmapFocus && phase == 0 && focusPhase != 0) {
        return hiliteOnly ? (focus.focusedButtonState & 1) : focus.focusedButtonState;
    }
    // Phase 5 is disabled and checked, and shares colour 2 with the disabled phase 2.
    if (phase == 5) return hiliteOnly ? 0 : 2;
    // Only the held or focused pair is coloured here. The plain checked phase 1 keeps colour 0.
    if ((mode & SHOWPRESSEDCOLORING) != 0) return (phase == 3 || phase == 4) ? 1 : 0;
    if (hiliteOnly) return phase & 1;
    return phase;
}

// --- CHECKBOX ---

CHECKBOX::CHECKBOX(KVUI_LAYER* ownerLayer) : PUSHBUTTON(ownerLayer, CHECKBOX_MODE) { SetDisplayBits(USEFOCUS); }

const char* CHECKBOX::GetClassName() { return "CHECKBOX"; }

bool CHECKBOX::SetProperty(uint32_t member, const VARIANT& value) {
    // The lower-case value is not the check box's: refused, not handed on.
    if (member == ATOM_BT_VALUE) return false;
    // VALUE, VAR and CHECKED are in both tables. Asking this one first gives the check box its own
    // meaning of them.
    return Properties().Set(*this, member, value) || PUSHBUTTON::SetProperty(member, value);
}

const PROPERTY_TABLE<CHECKBOX>& CHECKBOX::Properties() {
    using C = CHECKBOX;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;

    static const PROPERTY<C> entries[] = {
        // Checks (XOR inverted), then the push button keeps the value.
        {"VALUE", ATOM_BT_VALUE_UPPER, T::BOOL, nullptr,
         [](C& e, uint32_t member, V v) {
             // With an inverted binding such as "!name", a value of 1 unchecks the box and 0
             // checks it.
             const bool check = v.ToBool() != ((e.mode & INVERTED) != 0);
             DYNAMIC_OBJECT_REF keepSelf(&e);
             if (check) {
                 e.Select();
             } else {
                 e.Deselect();
             }
             // The qualified call goes straight to the push button; an ordinary one would come
             // back to this entry without end. The value is passed on as it came, not inverted.
             return e.PUSHBUTTON::SetProperty(member, v);
         },
         nullptr},
        {"VAR", ATOM_BT_VAR, T::OBJECT, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetVariable(v);
             return true;
         },
         nullptr},
        {"CHECKED", ATOM_BT_CHECKED, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             // Has no test for an unchanged state, unlike the push button's setter, so the bound
             // model is written each time.
             e.SetChecked(v.ToBool());
             return true;
         },
         nullptr},
        {"BOOLEXPR", ATOM_BT_BOOLEXPR, T::TEXT, nullptr,
         [](C& e, uint32_t, V v) {
             // The expression is bound to CHECKED, so its results go through SetChecked and reach
             // a model bound under VALUE too.
             BindPropertyToModel(&e, v, ATOM_BT_CHECKED, 0);
             return true;
         },
         nullptr},
        {"BOOLMODEL", ATOM_BT_BOOLMODEL, T::MODEL, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetBoolModel(v);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<C> table(entries);
    return table;
}

void CHECKBOX::BindValueTo(IMODEL* model) {
    // One slot serves both directions: changes of the model arrive through the VALUE setter, and
    // SetChecked finds here the model to write to.
    SetBinding(std::make_unique<MODEL_BINDING>(model, this, ATOM_BT_VALUE_UPPER), ATOM_BT_VALUE_UPPER);
}

void CHECKBOX::SetVariable(const VARIANT& value) {
    // Reset first, so a name without "!" does not inherit the inversion of the one before.
    mode &= ~INVERTED;
    if (IsNarrowText(value)) {
        const char* name = value.GetText();
        if (*name == '!') {
            mode |= INVERTED;
            ++name;
        }
        KVUI_NAMESPACE* space = NamespaceOf(*this);
        // An empty name, also what a lone "!" leaves, becomes atom 0 and is not looked up.
        const uint32_t atom = *name != 0 ? GetGlobalAtomTable()->Intern(name, true) : 0;
        DYNAMIC_OBJECT* variable = space != nullptr && atom != 0 ? space->Resolve(atom, false) : nullptr;
        IMODEL* model = variable != nullptr && variable->GetKind() == VARIABLE_KIND ? variable->GetModel() : nullptr;
        // A name that finds no variable leaves the binding as it was.
        if (model != nullptr) BindValueTo(model);
        return;
    }
    // Anything but a text ends the old binding before an object's model, if there is one, is
    // bound.
    RemoveBinding(ATOM_BT_VALUE_UPPER);
    if (!IsObject(value)) return;
    if (IMODEL* model = value.GetObject()->GetModel()) BindValueTo(model);
}

void CHECKBOX::SetBoolModel(const VARIANT& value) {
    mode &= ~INVERTED;
    IMODEL* model = nullptr;
    if (IsNarrowText(value)) {
        const char* path = value.GetText();
        if (*path == '!') {
            mode |= INVERTED;
            ++path;
        }
        model = FindModelByPath(path, MODEL_KIND_BOOL, 0);
    } else if (IsObject(value)) {
        model = value.GetObject()->GetModel();
    } else if (IsModelValue(value)) {
        model = value.GetModel();
    }
    if (model != nullptr) {
        BindValueTo(model);
    } else {
        // Unlike a name in SetVariable, a path that finds no model removes the binding.
        RemoveBinding(ATOM_BT_VALUE_UPPER);
    }
}

void CHECKBOX::RemoveAllBindings() {
    PUSHBUTTON::RemoveAllBindings();
    // The inversion belongs to the binding just removed and must not affect a value set later.
    mode &= ~INVERTED;
}

void CHECKBOX::SetChecked(bool checked) {
    DYNAMIC_OBJECT_REF keepSelf(this);
    if (checked) {
        Select();
    } else {
        Deselect();
    }
    // The check box writes to the model bound under VALUE, where the push button writes to its
    // group. Without such a model just the selection changes.
    VIEWER* binding = GetPropertyBindings()->Find(this, ATOM_BT_VALUE_UPPER);
    IMODEL* model = binding != nullptr ? binding->GetModel() : nullptr;
    if (model == nullptr) return;
    VARIANT written;
    // Undoes the inversion of the VALUE setter: a checked box with an inverted binding writes 0,
    // and 0 read back checks it again.
    written.SetInt(checked != ((mode & INVERTED) != 0) ? 1 : 0);
    written.StoreToValue(model, false);
}

void CHECKBOX::SetPhase(int32_t value) {
    DYNAMIC_OBJECT_REF keepSelf(this);
    // Phase 1 checks the box and leaves its enabled state alone. Any other phase unchecks it, with
    // 2 also disabling it and the rest enabling it.
    if (value == 1) {
        Select();
    } else {
        Deselect();
        SetEnabled(value != 2);
    }
    if (value == phase) return;
    // Only provisional: UpdatePhase works the phase out again from the state and the number of
    // frames, so a focused box may end in another. Since it marks nothing when it confirms the
    // value, the layout and redraw are requested separately below.
    phase = int16_t(value);
    UpdatePhase();
    MarkLayoutDirty();
    Invalidate();
}

int32_t CHECKBOX::OnKeyDown(uint32_t key, uint32_t /*rawKey*/) {
    const bool arrows = (mode & ACTIVATEBYARROWS) != 0;
    // Zero tells the caller that the key was not used. Arrow keys count only with
    // ACTIVATEBYARROWS.
    if (key != KEY_TAP && !(arrows && (key == KEY_ARROW_A || key == KEY_ARROW_B))) return 0;
    // A tap at the box's centre.
    DYNAMIC_OBJECT_REF keepSelf(this);
    const int32_t centreX = drawX + contentW / 2;
    const int32_t centreY = drawY + contentH / 2;
    // The release follows only an accepted press. The key counts as used even when the box ignored
    // it.
    if (OnPointerDown(centreX, centreY) != 0) OnPointerUp(centreX, centreY);
    return 1;
}

void CHECKBOX::UpdatePhase() {
    const int32_t n = BackgroundFrameCount();
    const FOCUS_VIEW focus = ReadFocusView();
    const bool enabled = IsEnabled();
    const bool focused = (GetState() & FOCUSED) != 0;
    const bool held = HasFlags(HELD_DOWN);
    const bool unchecked = !IsChecked();
    const bool shownPressed = (mode & SHOWPRESSED_MASK) != 0;
    auto pick = [unchecked](int32_t off, int32_t on) { return unchecked ? off : on; };
    int32_t p = 0;
    // The same pairs as the push button's long strip, but a held check box keeps showing its
    // current state until the release.
    if (n >= 6 && (focus.bitmapFocus || shownPressed)) {
        if (!enabled) {
            p = pick(2, 5);
        } else if (!held && n > 7 && focused) {
            p = pick(6, 7);
        } else if (focused || (shownPressed && held)) {
            p = pick(3, 4);
        } else {
            p = pick(0, 1);
        }
    } else if (n > 3 && focus.bitmapFocus) {
        // From four frames on, bitmap focus uses the second pair for focused unchecked and
        // checked. A disabled box has no frame of its own in this case.
        p = focused ? pick(2, 3) : pick(0, 1);
    } else if (n >= 1 && n <= 3) {
        // Three frames give disabled its own frame 2, two frames show a disabled box like an
        // enabled one, and a single frame shows a disabled box as 0.
        p = (enabled || n == 2) ? pick(0, 1) : n == 3 ? 2 : 0;
    } else if (n == 4 || n == 5) {
        // Without bitmap focus four or five frames have one disabled frame, 2, for both states.
        p = enabled ? pick(0, 1) : 2;
    } else {
        // Reached with no frames, or with six and more when neither bitmap focus nor SHOWPRESSED
        // applies. Disabled then tells unchecked (2) from checked (3).
        p = enabled ? pick(0, 1) : pick(2, 3);
    }
    if ((buttonFlags & ICONPHASESYNC) != 0) iconPhase = uint16_t(p);
    // Only a real change asks for a layout and a redraw, while the phase is handed on every time.
    if (p != phase) {
        phase = int16_t(p);
        MarkLayoutDirty();
        Invalidate();
    }
    PropagatePhase(p);
}

DYNAMIC_OBJECT* CreatePushButtonElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    // Null when memory runs out, as with the other two creators.
    return new (std::nothrow) PUSHBUTTON(&layer, PUSHBUTTON::PUSHBUTTON_MODE);
}

DYNAMIC_OBJECT* CreateRadioElement(KVUI_LAYER& layer, uint32_t /*type*/) {
    // The same class as PUSHBUTTON. The mode given here makes IsRadio true, and with it come the
    // radio's sounds and its refusal to be unchecked.
    return new (std::nothrow) PUSHBUTTON(&layer, PUSHBUTTON::RADIO_MODE);
}

DYNAMIC_OBJECT* CreateCheckbox(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) CHECKBOX(&layer); }

namespace {

// The tags of the classes.
ELEMENT_TYPE_ENTRY g_pushButtonEntry("PUSHBUTTON", CreatePushButtonElement);
ELEMENT_TYPE_ENTRY g_radioEntry("RADIO", CreateRadioElement);
ELEMENT_TYPE_ENTRY g_checkboxEntry("CHECKBOX", CreateCheckbox);

}  // namespace
