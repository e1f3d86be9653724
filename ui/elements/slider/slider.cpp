// SLIDER's choices and targets: the items read from VALUE, the variable,
// value model and index model it follows, the model viewer, the current
// index and writing a choice back, stepping and the speed text.
#include "ui/elements/slider/slider.h"

#include "basic/atom_table.h"
#include "basic/imodel.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/viewer.h"
#include "basic/config_text_lookup.h"
#include "databind/model_path.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/model_property.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Serves twice: as the fixed id of the slider's own VALUE entry, and as the member
// WriteCurrentIndex sets on the variable.
constexpr uint32_t ATOM_SL_VALUE = 2;
// SetVariable accepts only objects of this kind, and the static_cast in GetVariable rests on that
// check.
constexpr uint32_t VARIABLE_KIND = 3;

// Wide texts do not pass, so sprite names and TYPE are taken from narrow texts only.
bool IsNarrowText(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }

// The text of a narrow or wide text value (widened), else false.
bool TextOf(const VARIANT& value, WSTRING& out) {
    if (IsNarrowText(value)) {
        out = WSTRING::ConstructFromNarrow(value.GetText(), int32_t(std::strlen(value.GetText())));
        return true;
    }
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) {
        out = WSTRING::ConstructCopy(value.GetWText());
        return true;
    }
    return false;
}

// A whole piece that reads as a base-10 integer.
bool ParseInteger(const WSTRING& piece, int32_t& out) {
    // On failure out keeps its old value, and SetItems then treats the piece as text. "-12" and
    // "+5" are read as numbers; "10km", " 5", "" and a lone sign are not.
    const char16_t* text = piece.GetText();
    const int32_t length = piece.GetLength();
    int32_t at = 0;
    const bool negative = length > 0 && text[0] == u'-';
    if (length > 0 && (text[0] == u'-' || text[0] == u'+')) at = 1;
    if (at >= length) return false;
    // The sum is 64-bit and checked after each digit, so a long run of digits stops the loop
    // before it can overflow.
    int64_t value = 0;
    for (; at < length; ++at) {
        if (text[at] < u'0' || text[at] > u'9') return false;
        value = value * 10 + (text[at] - u'0');
        // One above INT_MAX has to pass here because the sign is applied later: "-2147483648" is a
        // valid int32, while "2147483648" gets this far and is refused by the range test below.
        if (value > int64_t(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    out = int32_t(value);
    return true;
}

// The piece translated through the language dictionary, else itself.
WSTRING TranslatedLabel(const WSTRING& piece) {
    if (piece.IsEmpty()) return piece;
    SERVICE_REF<ILOCALIZATION> localization;
    // The narrow key is a named local because Translate reads its characters through a bare
    // pointer.
    const CSTRING key = piece.ToNarrow();
    const char16_t* text =
        localization.Acquire() ? localization->Translate(key.GetText(), ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
    return text != nullptr ? WSTRING::ConstructCopy(text) : piece;
}

// The end is exclusive: on "Low|1", from 0 and to 3 give "Low".
WSTRING Piece(const WSTRING& text, int32_t from, int32_t to) {
    return WSTRING::ConstructFromChars(text.GetText() + from, to - from);
}

// Keeps the slider showing what its target holds.
class SLIDER_VIEWER : public VIEWER {
public:
    // The slider is held by reference, so the viewer must not outlive it.
    SLIDER_VIEWER(IMODEL* model, SLIDER& slider) : slider_(slider) { StoreModelInWord(model); }
    ~SLIDER_VIEWER() override { ReleaseBoundModel(); }

    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override { slider_.OnTargetChanged(); }
    // The slider clears its borrowed pointers first, while the model can still be matched by
    // address; then the base class deals with the death.
    void OnModelDestroyed(IMODEL* model) override {
        slider_.ForgetModel(model);
        VIEWER::OnModelDestroyed(model);
    }

private:
    SLIDER& slider_;
};

// The binding key of the index model. It is interned by name, like the table's INDEXMODEL entry,
// and resolved again when the global atom table changes.
const NAMED_ATOM g_indexModel("INDEXMODEL");

}  // namespace

void EnterSliderAtoms() { SLIDER::Properties().Link(); }

// A phase of 0 means that no arrow is held; otherwise it is the STEP_ value of the held arrow.
SLIDER::SLIDER(KVUI_LAYER* ownerLayer) : TEXT(ownerLayer) {
    phase = 0;
    SetDisplayBits(USEFOCUS);
}

SLIDER::~SLIDER() {
    rightSprite_.reset();
    variable_.Assign(nullptr);
    FreeItems();
}

const char* SLIDER::GetClassName() { return "SLIDER"; }

VALUE_OBJECT* SLIDER::GetVariable() const { return static_cast<VALUE_OBJECT*>(variable_.Get()); }

// --- Properties ---

bool SLIDER::SetProperty(uint32_t member, const VARIANT& value) {
    // TEXT sees a property only when the table refuses it. The setters below all return true, so a
    // name in the table ends here, and ALIGN and VALIGN have to pass themselves on to TEXT.
    return Properties().Set(*this, member, value) || TEXT::SetProperty(member, value);
}

// Every entry has a null getter, so the table's Get answers false for all of them. The entries are
// static because the table keeps only a pointer to them, and the lambdas capture nothing because
// they are stored as plain function pointers.
const PROPERTY_TABLE<SLIDER>& SLIDER::Properties() {
    using S = SLIDER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // The text's alignment, then the arrows placed anew.
    constexpr auto setAlign = [](S& e, uint32_t member, V v) {
        // The call must be qualified: the virtual SetProperty would find this same entry again and
        // recurse without end.
        e.TEXT::SetProperty(member, v);
        return true;
    };
    constexpr auto setLeftSprite = [](S& e, uint32_t, V v) {
        // Any value but a narrow text passes a null name.
        e.SetSpriteByName(IsNarrowText(v) ? v.GetText() : nullptr);
        return true;
    };
    constexpr auto setRightSprite = [](S& e, uint32_t, V v) {
        e.SetRightSprite(IsNarrowText(v) ? v.GetText() : nullptr);
        return true;
    };
    constexpr auto invalidate = [](S& e) { e.Invalidate(); };

    static const PROPERTY<S> entries[] = {
        {"VALUE", ATOM_SL_VALUE, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetItems(v);
             return true;
         },
         nullptr},
        {"ALIGN", ATOM_EL_ALIGN, T::TEXT, nullptr, setAlign, invalidate},
        {"VALIGN", ATOM_EL_VALIGN, T::TEXT, nullptr, setAlign, invalidate},
        {"SPR", ATOM_BT_SPR, T::IMAGE, nullptr, setLeftSprite, nullptr},
        {"BMP", ATOM_EL_BMP, T::IMAGE, nullptr, setLeftSprite, nullptr},
        {"SPR2", 0, T::IMAGE, nullptr, setRightSprite, nullptr},
        {"BMP2", 0, T::IMAGE, nullptr, setRightSprite, nullptr},
        {"VAR", ATOM_BT_VAR, T::OBJECT, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetVariable(v);
             return true;
         },
         nullptr},
        {"TYPE", 0, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             // Only the first five characters are compared, with case kept. SetItems looks at the
             // type while it builds the labels, so TYPE has to be set before VALUE for numbered
             // items to get their speed text.
             e.sliderType = IsNarrowText(v) && std::strncmp(v.GetText(), "SPEED", 5) == 0 ? TYPE_SPEED : 0;
             return true;
         },
         nullptr},
        {"SPEEDUNIT", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // A value that is not an int selects 1, which SetText shows as km/h.
             e.speedUnit = v.GetType() == VT_INT ? v.AsInt() : 1;
             // Sets the current label again, so that an empty one in speed mode is rebuilt by
             // SetText with the new unit.
             if (!e.items_.empty()) e.SetText(e.items_[size_t(e.GetCurrentIndex())].label);
             return true;
         },
         nullptr},
        {"MUSTENABLE", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             // While the flag is set, OnKeyDown ignores keys until OnKeyUp has switched ACTIVATED
             // on.
             e.sliderFlags = v.ToBool() ? uint8_t(e.sliderFlags | MUSTENABLE) : uint8_t(e.sliderFlags & ~MUSTENABLE);
             return true;
         },
         nullptr},
        {"NONCYCLIC", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             // The attribute without a value counts as on, unlike MUSTENABLE, which goes by ToBool
             // alone.
             const bool on = SwitchedOn(v);
             e.sliderFlags = on ? uint8_t(e.sliderFlags | NONCYCLIC) : uint8_t(e.sliderFlags & ~NONCYCLIC);
             return true;
         },
         nullptr},
        {"VALUEMODEL", ATOM_BT_VALUEMODEL, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetValueModel(v);
             return true;
         },
         nullptr},
        {"INDEXMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetIndexModel(v);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

// "Low|1|High|fast" gives four pieces and two items: Low with the number 1, and High with the text
// "fast". The old items go first, so a value that is not a text leaves the slider empty.
void SLIDER::SetItems(const VARIANT& value) {
    FreeItems();
    WSTRING text;
    if (TextOf(value, text)) {
        const int32_t length = text.GetLength();
        std::vector<WSTRING> pieces;
        int32_t start = 0;
        // Runs one past the last character so that the final piece is closed as well. The end test
        // comes first, which keeps the index from being used there.
        for (int32_t at = 0; at <= length; ++at) {
            if (at == length || text.GetText()[at] == u'|') {
                pieces.push_back(Piece(text, start, at));
                start = at + 1;
            }
        }
        for (size_t i = 0; i < pieces.size(); i += 2) {
            SLIDER_ITEM item;
            // A label without its value keeps an empty text value.
            const WSTRING valuePiece = i + 1 < pieces.size() ? pieces[i + 1] : WSTRING();
            // The value's form decides the item's kind, and with it which targets it can match:
            // "10" makes a number item, "10km" or an empty piece a text item.
            item.isNumber = ParseInteger(valuePiece, item.number);
            if (!item.isNumber) item.text = valuePiece;
            // In speed mode a number item keeps an empty label, which is what makes SetText build
            // the text from the variable. Text items keep their translated label.
            if (sliderType != TYPE_SPEED || !item.isNumber) item.label = TranslatedLabel(pieces[i]);
            items_.push_back(std::move(item));
        }
    }
    // Brings the variable in line with the new list. With items 1, 2 and 3 and a variable holding
    // 7 nothing matches, so index 0 is taken and the variable becomes 1.
    if (variable_.Get() != nullptr) WriteBackWhenItems();
    Invalidate();
}

void SLIDER::WriteBackWhenItems() {
    if (!items_.empty()) WriteCurrentIndex(GetCurrentIndex());
}

void SLIDER::SetVariable(const VARIANT& value) {
    DYNAMIC_OBJECT* object = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
    // The kind must be checked before the object is stored, since GetVariable casts it without
    // asking.
    if (object != nullptr && object->GetKind() == VARIABLE_KIND) {
        variable_.Assign(object);
        // The variable's own model is watched under VALUEMODEL's key, the same key SetValueModel
        // binds with. A variable without a model has the binding under that key removed.
        BindTarget(object->GetModel(), ATOM_BT_VALUEMODEL);
    } else {
        variable_.Assign(nullptr);
        RemoveBinding(ATOM_BT_VALUEMODEL);
    }
    // Also runs after the variable was dropped; the write then goes to the value model or the
    // index model, if one is set.
    WriteBackWhenItems();
}

// The pointer is only borrowed. The viewer bound under the same property reports the model's death
// through ForgetModel, so pointer and binding have to change together.
void SLIDER::SetValueModel(const VARIANT& value) {
    valueModel_ = ModelOfPropertyValue(value, MODEL_BY_NARROW_PATH);
    BindTarget(valueModel_, ATOM_BT_VALUEMODEL);
}

void SLIDER::SetIndexModel(const VARIANT& value) {
    indexModel_ = ModelOfPropertyValue(value, MODEL_BY_NARROW_PATH, MODEL_KIND_INT);
    BindTarget(indexModel_, g_indexModel.Get());
}

void SLIDER::BindTarget(IMODEL* model, uint32_t property) {
    if (model != nullptr) {
        // The binding takes ownership of the viewer.
        SetBinding(std::make_unique<SLIDER_VIEWER>(model, *this), property);
    } else {
        RemoveBinding(property);
    }
}

void SLIDER::RemoveAllBindings() {
    // Once the viewers are gone, nothing reports a model's death to ForgetModel any more, so the
    // borrowed pointers must not be kept. The variable stays assigned.
    TEXT::RemoveAllBindings();
    valueModel_ = nullptr;
    indexModel_ = nullptr;
}

void SLIDER::ForgetModel(IMODEL* model) {
    // Two separate tests, because one model may be bound as both value and index.
    if (model == valueModel_) valueModel_ = nullptr;
    if (model == indexModel_) indexModel_ = nullptr;
}

void SLIDER::OnTargetChanged() {
    // The write can reach watchers outside the slider, so the slider holds a reference to itself
    // until it is done.
    DYNAMIC_OBJECT_REF keepSelf(this);
    // A value that matches no item is replaced by the first item's value; a variable that already
    // matches is not written again.
    WriteCurrentIndex(GetCurrentIndex());
}

// --- The current choice ---

bool SLIDER::ItemMatches(const SLIDER_ITEM& item, const VARIANT& value) {
    // The type has to agree too: a variable holding the text "5" does not match the number item 5.
    if (item.isNumber) return value.GetType() == VT_INT && value.AsInt() == item.number;
    WSTRING text;
    return TextOf(value, text) && text.Compare(item.text.GetText()) == 0;
}

// The targets are asked in a fixed order: variable, value model, index model. WriteCurrentIndex
// uses the same order, so reading and writing meet the same target. Where several items hold the
// same value, the first one wins.
int32_t SLIDER::GetCurrentIndex() {
    const int32_t n = int32_t(items_.size());
    if (n == 0) return 0;
    if (VALUE_OBJECT* variable = GetVariable()) {
        for (int32_t i = 0; i < n; ++i) {
            if (ItemMatches(items_[size_t(i)], variable->GetValue())) return i;
        }
        return 0;
    }
    if (valueModel_ != nullptr) {
        const int32_t kind = valueModel_->GetKind();
        // A model of any other kind cannot be compared with an item and counts as the first one.
        if (kind != MODEL_KIND_BOOL && kind != MODEL_KIND_INT && kind != MODEL_KIND_WSTRING) return 0;
        VARIANT held;
        held.LoadFromValue(valueModel_, false);
        int32_t found = 0;
        for (int32_t i = 0; i < n; ++i) {
            const SLIDER_ITEM& item = items_[size_t(i)];
            bool match = false;
            if (kind == MODEL_KIND_BOOL) {
                // Compared by truth, so with "Off|0|On|5" a true model gives index 1.
                match = item.isNumber && (item.number != 0) == (held.AsInt() != 0);
            } else if (kind == MODEL_KIND_INT) {
                match = item.isNumber && item.number == held.AsInt();
            } else {
                match = !item.isNumber && ItemMatches(item, held);
            }
            if (match) {
                found = i;
                // Leaves by break, not by return, so that the held value is still cleared below.
                break;
            }
        }
        held.Clear();
        return found;
    }
    if (indexModel_ != nullptr) {
        VARIANT held;
        held.LoadFromValue(indexModel_, false);
        const int32_t index = held.AsInt();
        held.Clear();
        return index;
    }
    return 0;
}

void SLIDER::WriteCurrentIndex(int32_t index) {
    if (index < 0 || index >= int32_t(items_.size())) return;
    // This refers into items_, so it must not be read after the target has been written: a watcher
    // that sets VALUE empties the list.
    const SLIDER_ITEM& item = items_[size_t(index)];
    DYNAMIC_OBJECT_REF keepSelf(this);
    VARIANT written;
    if (VALUE_OBJECT* variable = GetVariable()) {
        if (item.isNumber) {
            written.SetInt(item.number);
        } else {
            written.SetWString(item.text.GetText());
        }
        // Equal values must end here, because OnTargetChanged calls this method and each write
        // could otherwise cause the next. The type is compared as well, so that the variable ends
        // up with the item's type, which ItemMatches needs for numbers.
        if (VARIANT::Compare(variable->GetValue(), written) != 0 ||
            variable->GetValue().GetType() != written.GetType()) {
            // The variable tells its watchers.
            variable->SetProperty(ATOM_SL_VALUE, written);
        }
    } else if (valueModel_ != nullptr) {
        const int32_t kind = valueModel_->GetKind();
        // An item is stored only in a model of a fitting kind; any other pairing leaves the model
        // as it is. For a bool model the number 5 is stored as 1.
        if (item.isNumber && kind == MODEL_KIND_BOOL) {
            written.SetInt(item.number != 0 ? 1 : 0);
            written.StoreToValue(valueModel_, false);
        } else if (item.isNumber && kind == MODEL_KIND_INT) {
            written.SetInt(item.number);
            written.StoreToValue(valueModel_, false);
        } else if (!item.isNumber && kind == MODEL_KIND_WSTRING) {
            written.SetWString(item.text.GetText());
            written.StoreToValue(valueModel_, false);
        }
    } else if (indexModel_ != nullptr) {
        // The index model gets the position, not the item's value: choosing High in
        // "Low|10|High|20" stores 1.
        written.SetInt(index);
        written.StoreToValue(indexModel_, false);
    }
    written.Clear();
    Invalidate();
}

int32_t SLIDER::Step(int32_t direction) {
    const int32_t n = int32_t(items_.size());
    if (n == 0) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);
    const int32_t current = GetCurrentIndex();
    // Adding n - 1 steps back without going negative: with three items, back from 0 gives (0 + 3 -
    // 1) % 3 = 2, and forward from 2 gives 0. Any direction but STEP_BACK goes forward.
    const int32_t next = direction == STEP_BACK ? (current + n - 1) % n : (current + 1) % n;
    // OnPointerDown tests the same setting the other way round, so a click on an arrow sounds
    // once: on the press when it is set, here when it is not.
    if (!ReadConfigBool(u"sound", u"sound_on_click", false)) PlayUiSoundEffect("effects.ui.button");
    lastStep = direction;
    // Written before ONSELECT runs, so the handler finds the new choice in the target.
    WriteCurrentIndex(next);
    phase = 0;
    MarkLayoutDirty();
    RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
    return 1;
}

// --- Text ---

void SLIDER::SetText(const WSTRING& text) {
    VALUE_OBJECT* variable = GetVariable();
    // Needs all three: speed mode, an empty label and a variable. A variable holding 90 gives "90
    // km/h"; the unit changes only the word, the number is not converted.
    if (sliderType == TYPE_SPEED && text.IsEmpty() && variable != nullptr) {
        // The 4 and 3 are the lengths of "km/h" and "mph" and must follow the texts.
        const WSTRING unit = TranslatedLabel(WSTRING::ConstructFromNarrow(speedUnit == 1 ? "km/h" : "mph",
                                                                          speedUnit == 1 ? 4 : 3));
        WSTRING speed;
        speed.Format(u"%d %s", variable->GetValue().AsInt(), unit.GetText());
        TEXT::SetText(speed);
        return;
    }
    TEXT::SetText(text);
}

// Answers null when the memory cannot be had.
DYNAMIC_OBJECT* CreateSliderElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) SLIDER(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_sliderEntry("SLIDER", CreateSliderElement);

}  // namespace
