// The layer's script interface: its properties, its methods (showing,
// placing, blending) and the bindings that decide its visibility.
#include "ui/elements/layer/kvui_layer.h"

#include "ui/elements/element_atoms.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/animation/property_tween.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/property_value.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"

#include <cstring>

namespace {

uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// The layer's method names.
struct LAYER_WORDS {
    uint32_t show = Word("SHOW");
    uint32_t hide = Word("HIDE");
    uint32_t pos = Word("POS");
    uint32_t size = Word("SIZE");
    uint32_t dropModel = Word("DROPMODEL");
    uint32_t takeoverDrag = Word("TAKEOVER_DRAG");
    uint32_t createUiObject = Word("createUIObject");
    // The order X, Y, W, H has to match LAYER_TWEEN, because CallMethod turns the index into a
    // tween by adding it to LAYER_TWEEN::X.
    uint32_t blends2[4] = {Word("XBLEND2"), Word("YBLEND2"), Word("WBLEND2"), Word("HBLEND2")};
};

const LAYER_WORDS& Words() {
    // Built on the first call, so the atom table is needed only then and not at program start, and
    // the names are looked up once.
    static const LAYER_WORDS words;
    return words;
}

// Graphic-layer flag: alpha multiplied with the parent's.
constexpr uint32_t INHERIT_PARENT_ALPHA = 0x100;

// Stores the integer unless the output holds it already.
void PutInt(VARIANT& out, int32_t value) {
    if (out.GetType() == VT_INT && out.AsInt() == value) return;
    out.SetInt(value);
}

// Nil or the integer 1.
bool IsSwitchOn(const VARIANT& value) {
    return value.GetType() == VT_NIL || (value.GetType() == VT_INT && value.AsInt() == 1);
}

// The 16-bit script value shifted into 16.16.
int32_t ToFixed(int32_t value) { return int32_t(uint32_t(value) << 16); }

}  // namespace

// Reads up to four whole numbers separated by a comma and one space; those left out are 0. "4, -8"
// gives 4, -8, 0, 0, and an empty text gives four zeros. On failure the caller's insets stay
// untouched.
bool ParseDragInsets(const char* text, int32_t length, int32_t insets[4]) {
    if (text == nullptr || length < 0) return false;
    int32_t parsed[4] = {0, 0, 0, 0};
    int32_t count = 0;
    int32_t at = 0;
    while (at < length) {
        // Anything after the fourth number, even a single space, makes the whole text invalid.
        if (count == 4) return false;
        if (count > 0) {
            // ", " between two numbers.
            if (at + 1 >= length || text[at] != ',' || text[at + 1] != ' ') return false;
            at += 2;
        }
        const bool negative = at < length && text[at] == '-';
        if (negative) ++at;
        // Also catches a lone minus sign and a separator with no number after it, as in "4, ".
        if (at >= length || text[at] < '0' || text[at] > '9') return false;
        int64_t value = 0;
        while (at < length && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            // Testing after each digit also keeps a long run of digits from overflowing the sum.
            // The range is -32767 to 32767, as the sign is applied later.
            if (value > 0x7FFF) return false;   // drag bounds are 16-bit
            ++at;
        }
        parsed[count++] = int32_t(negative ? -value : value);
    }
    // Copied only once the whole text has been accepted, so a caller never sees half a result.
    for (int32_t i = 0; i < 4; ++i) insets[i] = parsed[i];
    return true;
}

// The first match wins: the layer's own table, the place and size, SUBLAYER, a declared property
// value, a child of that name, and last the base class. A declared value therefore hides a child
// with the same name.
bool KVUI_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    if (Properties().Get(*this, member, out)) return true;
    // The place and size are the graphic layer's; without one those names
    // are looked up like any other.
    if (graphic_ != nullptr && PlacedProperties().Get(*this, member, out)) return true;
    static const NAMED_ATOM subLayer("SUBLAYER");
    if (member == subLayer.Get()) {
        KVUI_OBJECT* first = HasSubLayers() ? GetFirstSubLayer() : nullptr;
        // Without a sublayer the search ends here; declared values, children and the base class
        // are not asked.
        if (first == nullptr) return false;
        out.SetObject(first);
        return true;
    }
    if (PROPERTY_VALUE* declared = FindPropertyValue(member)) {
        // The value itself, as a model reference.
        if (!(out.GetType() == VT_MODEL && out.GetModel() == declared)) out.SetPointer(declared);
        return true;
    }
    for (const DYNAMIC_OBJECT_REF& child : children_) {
        if (child.Get()->GetNameAtom() == member) {
            out.SetObject(child.Get());
            return true;
        }
    }
    return KVUI_OBJECT::GetProperty(member, out);
}

// The first in the order of children_, not by z. The kind is compared before the cast, since
// children_ also holds elements that are not layers.
KVUI_OBJECT* KVUI_LAYER::GetFirstSubLayer() {
    for (const DYNAMIC_OBJECT_REF& child : children_) {
        if (child.Get()->GetKind() == KIND) return static_cast<KVUI_LAYER*>(child.Get());
    }
    return nullptr;
}

// Goes through the table, then the declared values, then the base class. Children can be read by
// name in GetProperty but are not looked at here.
bool KVUI_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    if (Properties().Set(*this, member, value)) return true;
    if (PROPERTY_VALUE* declared = FindPropertyValue(member)) {
        declared->Assign(value);
        return true;
    }
    return KVUI_OBJECT::SetProperty(member, value);
}

// One table serves all layers, so the entries keep no state and work on the layer passed in. X, Y,
// W and H have only setters here; their getters are in PlacedProperties, because reading them
// needs a graphic layer.
const PROPERTY_TABLE<KVUI_LAYER>& KVUI_LAYER::Properties() {
    using L = KVUI_LAYER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    using FONT = LAYER_FONT_RECORD;
    // Only integers place a layer.
    constexpr auto setX = [](L& e, uint32_t, V v) {
        // A value of another type leaves the position alone but still counts as handled.
        if (v.GetType() == VT_INT) e.SetGeometry(LAYER_TWEEN::X, ToDisplayPixels(v.AsInt()));
        return true;
    };
    constexpr auto setY = [](L& e, uint32_t, V v) {
        if (v.GetType() == VT_INT) e.SetGeometry(LAYER_TWEEN::Y, ToDisplayPixels(v.AsInt()));
        return true;
    };
    constexpr auto setColor2 = [](L& e, uint32_t, V v) {
        // The font record is made on the first font or colour property that is set. The bit in
        // setBits tells a colour of 0 from one that was never given, so both have to be written
        // together.
        FONT& record = e.GetOrMakeFontRecord();
        record.color2 = uint16_t(v.AsInt());
        record.setBits |= FONT::HAS_COLOR2;
        return true;
    };
    constexpr auto setColor3 = [](L& e, uint32_t, V v) {
        FONT& record = e.GetOrMakeFontRecord();
        record.color3 = uint16_t(v.AsInt());
        record.setBits |= FONT::HAS_COLOR3;
        return true;
    };
    constexpr auto setFontBold = [](L& e, uint32_t, V v) {
        FONT& record = e.GetOrMakeFontRecord();
        // Nil switches the style on, so the property can be given without a value; an integer
        // other than 1 switches it off.
        record.style = IsSwitchOn(v) ? record.style | FONT::BOLD : record.style & ~FONT::BOLD;
        return true;
    };
    constexpr auto setFontItalic = [](L& e, uint32_t, V v) {
        FONT& record = e.GetOrMakeFontRecord();
        record.style = IsSwitchOn(v) ? record.style | FONT::ITALIC : record.style & ~FONT::ITALIC;
        return true;
    };

    static const PROPERTY<L> entries[] = {
        {"VISIBLE", ATOM_EL_VISIBLE, T::BOOL, nullptr,
         [](L& e, uint32_t, V v) {
             if (v.ToBool()) {
                 e.Show();
             } else {
                 e.Hide();
             }
             return true;
         },
         nullptr},
        {"BLOCK_FOCUS", 0, T::BOOL, [](L& e, VARIANT& out) { PutInt(out, e.IsBlockingFocus() ? 1 : 0); },
         [](L& e, uint32_t, V v) {
             e.layerFlags_ = v.ToBool() ? uint8_t(e.layerFlags_ | BLOCK_FOCUS) : uint8_t(e.layerFlags_ & ~BLOCK_FOCUS);
             return true;
         },
         nullptr},
        {"X", ATOM_EL_X, T::INT, nullptr, setX, nullptr},
        {"Y", ATOM_EL_Y, T::INT, nullptr, setY, nullptr},
        {"W", ATOM_EL_W, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             // Unlike X and Y, the width is not limited to integers: whatever AsInt makes of the
             // value is used.
             e.SetGeometry(LAYER_TWEEN::W, ToDisplayPixels(v.AsInt()));
             return true;
         },
         nullptr},
        {"H", ATOM_EL_H, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             e.SetGeometry(LAYER_TWEEN::H, ToDisplayPixels(v.AsInt()));
             return true;
         },
         nullptr},
        {"Z", ATOM_EL_Z, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             e.SetZ(v.AsInt());
             return true;
         },
         nullptr},
        {"DRAGABLE", ATOM_EL_DRAGABLE, T::TEXT, nullptr,
         [](L& e, uint32_t, V v) {
             e.SetDragBounds(v);
             return true;
         },
         nullptr},
        {"MODAL", 0, T::FLAG, nullptr,
         [](L& e, uint32_t, V v) {
             // Only the integer 0 switches this off; nil and values of other types switch it on.
             const bool off = v.GetType() == VT_INT && v.AsInt() == 0;
             e.showFlags_ = uint8_t((e.showFlags_ & ~MODAL_MASK) | (off ? 0 : 1 << MODAL_SHIFT));
             return true;
         },
         nullptr},
        {"INHERIT_LAYER_ALPHA", 0, T::BOOL, nullptr,
         [](L& e, uint32_t, V v) {
             KVLAYER* graphic = e.graphic_.get();
             if (graphic == nullptr) return true;
             // Taken before the flag changes, so that the layer is redrawn only if its effective
             // alpha really differs afterwards.
             const uint8_t before = graphic->GetEffectiveAlpha();
             const uint32_t flags = graphic->GetFlags();
             graphic->SetFlags(v.ToBool() ? flags | INHERIT_PARENT_ALPHA : flags & ~INHERIT_PARENT_ALPHA);
             if (graphic->GetEffectiveAlpha() != before) graphic->Invalidate();
             return true;
         },
         nullptr},
        {"VISIBLEMODEL", ATOM_EL_VISIBLEMODEL, T::MODEL, nullptr,
         [](L& e, uint32_t, V v) {
             // The model is bound to VISIBLE, so its value arrives through that property's setter,
             // which shows or hides the layer.
             BindPropertyToModel(&e, v, ATOM_EL_VISIBLE, 0);
             return true;
         },
         nullptr},
        {"FONT", ATOM_EL_FONT, T::TEXT, nullptr,
         [](L& e, uint32_t, V v) {
             FONT& record = e.GetOrMakeFontRecord();
             uint32_t flags = 0;
             record.font = ReadFontAttribute(v, flags);
             // A font of 0 takes the mark away again, so the record no longer claims a font of its
             // own.
             record.setBits = record.font != 0 ? record.setBits | FONT::HAS_FONT : record.setBits & ~FONT::HAS_FONT;
             return true;
         },
         nullptr},
        {"COLOR", ATOM_EL_COLOR, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             FONT& record = e.GetOrMakeFontRecord();
             record.color = uint16_t(v.AsInt());
             record.setBits |= FONT::HAS_COLOR;
             return true;
         },
         nullptr},
        {"COLOR2", ATOM_EL_COLOR2, T::INT, nullptr, setColor2, nullptr},
        {"VALUECOLOR", ATOM_EL_VALUECOLOR, T::INT, nullptr, setColor2, nullptr},
        {"COLOR3", ATOM_EL_COLOR3, T::INT, nullptr, setColor3, nullptr},
        {"EMPTYCOLOR", ATOM_EL_EMPTYCOLOR, T::INT, nullptr, setColor3, nullptr},
        {"FONTSIZE", ATOM_EL_FONTSIZE, T::INT, nullptr,
         [](L& e, uint32_t, V v) {
             FONT& record = e.GetOrMakeFontRecord();
             // Stored in display pixels, already scaled, like the coordinates.
             record.fontSize = ToDisplayPixels(v.AsInt());
             record.setBits |= FONT::HAS_FONTSIZE;
             return true;
         },
         nullptr},
        {"FONTBOLD", ATOM_EL_FONTBOLD, T::FLAG, nullptr, setFontBold, nullptr},
        {"FONTITALIC", ATOM_EL_FONTITALIC, T::FLAG, nullptr, setFontItalic, nullptr},
    };
    static const PROPERTY_TABLE<L> table(entries);
    return table;
}

// The getters use graphic_ without a test, so the caller has to make sure there is one, as
// GetProperty does.
const PROPERTY_TABLE<KVUI_LAYER>& KVUI_LAYER::PlacedProperties() {
    using L = KVUI_LAYER;
    using T = PROPERTY_TYPE;
    // The graphic layer works in display pixels, so the value is scaled back to the logical pixels
    // scripts use.
    constexpr auto getX = [](L& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.graphic_->GetPosition().x)); };
    constexpr auto getY = [](L& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.graphic_->GetPosition().y)); };
    static const PROPERTY<L> entries[] = {
        {"X", ATOM_EL_X, T::INT, getX, nullptr, nullptr},
        {"screenX", ATOM_EL_SCREENX, T::INT, getX, nullptr, nullptr},
        {"Y", ATOM_EL_Y, T::INT, getY, nullptr, nullptr},
        {"screenY", ATOM_EL_SCREENY, T::INT, getY, nullptr, nullptr},
        {"W", ATOM_EL_W, T::INT, [](L& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.graphic_->GetSize().width)); },
         nullptr, nullptr},
        {"H", ATOM_EL_H, T::INT, [](L& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.graphic_->GetSize().height)); },
         nullptr, nullptr},
    };
    static const PROPERTY_TABLE<L> table(entries);
    return table;
}

// Takes two kinds of value: a text gives the bounds for dragging the layer itself, and anything
// else only switches on or off whether a press may make it the screen's drag candidate.
void KVUI_LAYER::SetDragBounds(const VARIANT& value) {
    if (value.GetType() == VT_TEXT) {
        CSTRING text;
        value.ToString(text);
        int32_t insets[4];
        // A text that cannot be parsed leaves the earlier bounds in force.
        if (!ParseDragInsets(text.GetText(), text.GetLength(), insets)) return;
        const int32_t x = graphic_ != nullptr ? graphic_->GetPosition().x : 0;
        const int32_t y = graphic_ != nullptr ? graphic_->GetPosition().y : 0;
        // The insets are distances from the present position, turned into fixed edges once. At x
        // 100 with insets of 20 left and 30 right in display pixels, x may run from 80 to 130;
        // moving the layer later does not shift these edges.
        dragBounds_[0] = int16_t(x - ToDisplayPixels(insets[0]));
        dragBounds_[1] = int16_t(y - ToDisplayPixels(insets[1]));
        dragBounds_[2] = int16_t(x + ToDisplayPixels(insets[2]));
        dragBounds_[3] = int16_t(y + ToDisplayPixels(insets[3]));
        return;
    }
    // Both flags are cleared, but only DRAG_ENABLED is ever set again here. Nil counts as on.
    layerFlags_ &= uint8_t(~(DRAG_ENABLED | DRAG_ENABLED_2));
    if (value.GetType() == VT_NIL || value.ToBool()) layerFlags_ |= DRAG_ENABLED;
}

void KVUI_LAYER::SetGeometry(LAYER_TWEEN which, int32_t displayValue) {
    PROPERTY_TWEEN* tween = FindOrCreateTween(LayerTweenAtom(which), false);
    // A blend still running on the same coordinate would go on changing it after this call, so it
    // is stopped at the new value. This happens even without a graphic layer.
    if (tween != nullptr && tween->IsRunning()) {
        tween->Advance(1, scheduler_.Get());
        tween->StopAt(ToFixed(displayValue));
    }
    if (graphic_ == nullptr) return;
    // Read after the tween has been dealt with, as its step may have moved the layer. The setters
    // take both values of a pair, so the one not being changed is passed back as it is.
    const NODE_POSITION place = graphic_->GetPosition();
    const NODE_SIZE size = graphic_->GetSize();
    switch (which) {
    case LAYER_TWEEN::X: graphic_->SetPosition(displayValue, place.y); break;
    case LAYER_TWEEN::Y: graphic_->SetPosition(place.x, displayValue); break;
    case LAYER_TWEEN::W: graphic_->SetSize(displayValue, size.height); break;
    case LAYER_TWEEN::H: graphic_->SetSize(size.width, displayValue); break;
    // Alpha is not geometry; StartBlend sets it on the graphic layer itself.
    case LAYER_TWEEN::ALPHA:
    case LAYER_TWEEN::NONE: break;
    }
}

uint32_t KVUI_LAYER::QueryCapability(uint32_t member) {
    return member == ATOM_EL_GET ? CAN_CALL : KVUI_OBJECT::QueryCapability(member);
}

// The layer's own names are tried first, then the blends, and what is left goes to the base class.
int32_t KVUI_LAYER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const LAYER_WORDS& words = Words();
    if (member == words.show || member == words.hide) {
        // Goes through the same call that TakeOverDrag uses to activate the layer.
        OnActiveChanged(member == words.show);
        return 0;
    }
    if (member == words.pos || member == words.size) {
        const bool place = member == words.pos;
        for (int32_t i = 0; i < 2 && i < frame.count; ++i) {
            const VARIANT& value = frame.GetArg(i);
            // POS skips anything but an integer, so a nil keeps that coordinate: nil and 20 change
            // only y. SIZE has no such test and uses what AsInt returns.
            if (place && value.GetType() != VT_INT) continue;
            const LAYER_TWEEN which = place ? (i == 0 ? LAYER_TWEEN::X : LAYER_TWEEN::Y)
                                            : (i == 0 ? LAYER_TWEEN::W : LAYER_TWEEN::H);
            SetGeometry(which, ToDisplayPixels(value.AsInt()));
        }
        return 0;
    }
    if (member == words.dropModel) {
        RemoveAllBindings();
        return 0;
    }
    if (member == words.takeoverDrag) {
        TakeOverDrag(frame);
        return 0;
    }
    if (member == words.createUiObject) return CreateUiObject(frame);
    // Covers the plain blend names; the four names ending in 2 are matched below and differ only
    // in the flag passed on.
    const LAYER_TWEEN plain = LayerTweenOf(member);
    if (plain != LAYER_TWEEN::NONE) {
        StartBlend(plain, false, frame);
        return 0;
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (member != words.blends2[i]) continue;
        // Index 2, WBLEND2, gives X + 2, which has to be W; the tweens X, Y, W and H must
        // therefore stay consecutive.
        StartBlend(LAYER_TWEEN(int32_t(LAYER_TWEEN::X) + i), true, frame);
        return 0;
    }
    return KVUI_OBJECT::CallMethod(member, frame);
}

// The arguments are an optional start, the end, the duration and the curve; the start is expected
// only when there are three or more. With 10, 50, 200 the blend runs from 10 to 50 with duration
// 200; with 50, 200 it runs from the present value to 50.
void KVUI_LAYER::StartBlend(LAYER_TWEEN which, bool noHoldBack, CALL_ARGS& frame) {
    if (graphic_ == nullptr) return;
    const bool coordinate = which != LAYER_TWEEN::ALPHA;
    auto current = [this, which]() {
        switch (which) {
        case LAYER_TWEEN::ALPHA: return int32_t(graphic_->GetAlpha());
        case LAYER_TWEEN::X: return graphic_->GetPosition().x;
        case LAYER_TWEEN::Y: return graphic_->GetPosition().y;
        case LAYER_TWEEN::W: return graphic_->GetSize().width;
        case LAYER_TWEEN::H: return graphic_->GetSize().height;
        case LAYER_TWEEN::NONE: break;
        }
        return 0;
    };
    // Coordinates come in logical pixels and are scaled; alpha has no scale and is taken as it is.
    auto scriptValue = [coordinate](const VARIANT& value) {
        return coordinate ? ToDisplayPixels(value.AsInt()) : value.AsInt();
    };
    int32_t next = 0;
    if (frame.count >= 3) {
        const VARIANT& from = frame.GetArg(next++);
        // A nil start still uses up its place in the arguments but leaves the present value, which
        // lets a script pass a curve without knowing where the layer is.
        if (from.GetType() != VT_NIL) {
            const int32_t value = scriptValue(from);
            if (which == LAYER_TWEEN::ALPHA) {
                graphic_->SetAlpha(value & 0xFF);
            } else {
                // This also stops a blend already running on the same coordinate, before the new
                // one is set up.
                SetGeometry(which, value);
            }
        }
    }
    // Read back from the graphic layer after a given start has been applied, so both cases begin
    // at what is really set. Without an end the blend stays at this value.
    const int32_t start = current();
    int32_t end = start;
    int32_t duration = 1;
    int32_t curve = 0;
    if (next < frame.count) end = scriptValue(frame.GetArg(next++));
    if (next < frame.count) duration = frame.GetArg(next++).AsInt();
    if (next < frame.count) curve = frame.GetArg(next++).AsInt();
    // Doubling the curve leaves the lowest bit of the mode free; curve 3 gives 6 before the flag
    // is added.
    const int32_t mode = curve * 2 + (noHoldBack ? PROPERTY_TWEEN::MODE_NO_HOLD_BACK : 0);
    // Unlike in SetGeometry, the tween is asked for with creation allowed, as the blend cannot run
    // without one.
    PROPERTY_TWEEN* tween = FindOrCreateTween(LayerTweenAtom(which), true);
    if (tween == nullptr) return;
    // Start and end are held in 16.16, so an end of 50 is passed as 3276800; the whole part has 16
    // bits, sign included.
    tween->Init(ToFixed(start), ToFixed(end), duration, mode);
    MarkTweensRunning();
}

// --- Elements made by scripts ---

int32_t KVUI_LAYER::CreateUiObject(CALL_ARGS& frame) {
    if (frame.count < 1) return 1;
    const VARIANT& tag = frame.GetArg(0);
    if (tag.GetType() != VT_TEXT && tag.GetType() != VT_WTEXT) return 1;
    const bool named = frame.count >= 2;
    // The name's type is checked before anything is created, so a bad name leaves no element
    // behind.
    if (named && frame.GetArg(1).GetType() != VT_TEXT && frame.GetArg(1).GetType() != VT_WTEXT) return 1;
    CSTRING text;
    tag.ToString(text);
    // An id of 0 means the tag is not a known name, and then no element is made.
    const uint32_t type = GetGlobalAtomTable()->GetId(text.GetText(), text.GetLength(), false, false);
    DYNAMIC_OBJECT* element = type != 0 ? InvokeTableMethod(GetElementTypeTable(), type, *this) : nullptr;
    if (element == nullptr) return 1;
    if (named) {
        CSTRING name;
        frame.GetArg(1).ToString(name);
        element->SetNameAtom(GetGlobalAtomTable()->GetId(name.GetText(), name.GetLength(), true, false));
        if (KVUI_NAMESPACE* space = GetNamespace()) {
            // A reference of its own for the namespace, apart from the creator's, which is
            // released below.
            element->AddRef();
            space->AddChild(element);
        }
    }
    // A child as it is: no parent, z or graphic node changes.
    DYNAMIC_OBJECT_REF taken(element);
    // Only now that the holder exists may this reference go; released earlier, it could be the
    // last one and destroy the element.
    element->Release();   // `taken` holds the creator's reference
    children_.push_back(taken);
    // Set along with the new child, since the SUBLAYER property searches the children only when
    // HasSubLayers says there is a layer among them.
    if (element->GetKind() == KIND) layerFlags_ |= HAS_SUBLAYERS;
    frame.stack->AddObject(element);
    return 1;
}

// --- Property values ---

PROPERTY_VALUE* KVUI_LAYER::DeclarePropertyValue(const PARSE_NODE& node, KVUI_NAMESPACE* scope) {
    // Made with the first declaration; until then the pointer is null, which is why each use of it
    // tests for that.
    if (propertyValues_ == nullptr) propertyValues_ = std::make_unique<LAYER_PROPERTY_VALUES>();
    return propertyValues_->Declare(node, this, scope);
}

PROPERTY_VALUE* KVUI_LAYER::FindPropertyValue(uint32_t atom) const {
    return propertyValues_ != nullptr ? propertyValues_->Find(atom) : nullptr;
}

IMODEL* KVUI_LAYER::GetPropertyValueModel(uint32_t atom) { return FindPropertyValue(atom); }

// --- Bindings ---

void KVUI_LAYER::SubscribeBindings() {
    KVUI_OBJECT::SubscribeBindings();
    // The layer's own values come before its children here, and after them in UnsubscribeBindings.
    if (propertyValues_ != nullptr) propertyValues_->Subscribe();
    // Works on a copy, because subscribing may run code that adds or removes children and would
    // upset the loop. The references in the copy also keep each child alive until its turn has
    // passed.
    const std::vector<DYNAMIC_OBJECT_REF> children = children_;
    for (const DYNAMIC_OBJECT_REF& child : children) {
        // Child layers are passed over, so this call leaves their bindings as they are.
        if (child.Get()->GetKind() == KIND) continue;
        if (auto* object = dynamic_cast<KVUI_OBJECT*>(child.Get())) object->SubscribeBindings();
    }
}

void KVUI_LAYER::UnsubscribeBindings() {
    KVUI_OBJECT::UnsubscribeBindings();
    // Copied for the same reason as when subscribing: the list may change while the children are
    // being handled.
    const std::vector<DYNAMIC_OBJECT_REF> children = children_;
    for (const DYNAMIC_OBJECT_REF& child : children) {
        if (child.Get()->GetKind() == KIND) continue;
        if (auto* object = dynamic_cast<KVUI_OBJECT*>(child.Get())) object->UnsubscribeBindings();
    }
    if (propertyValues_ != nullptr) propertyValues_->Unsubscribe();
}

// Decides whether the new binding starts attached. It does if the layer has a show state, or if it
// takes the place of an attached binding of VISIBLE.
void KVUI_LAYER::SetBinding(std::unique_ptr<VIEWER> binding, uint32_t property) {
    const uint32_t visible = ATOM_EL_VISIBLE;
    const bool decidesVisibility = property == visible || property == ATOM_EL_VISIBLEMODEL;
    if (decidesVisibility) SetFlags(VISIBILITY_BOUND);
    bool subscribe = ShowState() != 0;
    // A hidden layer can be shown again by its VISIBLE binding only while that binding listens, so
    // a replacement carries on the attached state of the old one. The old one must be looked up
    // before the base class replaces it.
    if (!subscribe && property == visible) {
        VIEWER* replaced = GetPropertyBindings()->Find(this, property);
        subscribe = replaced != nullptr && replaced->IsAttached();
    }
    // Has to happen before the next line, which moves the binding away and leaves this pointer
    // empty.
    if (subscribe && binding != nullptr) binding->Attach();
    KVUI_OBJECT::SetBinding(std::move(binding), property);
}

void KVUI_LAYER::RemoveBinding(uint32_t property) {
    // Removed first, so that the lookups below see only what is left.
    KVUI_OBJECT::RemoveBinding(property);
    const uint32_t visible = ATOM_EL_VISIBLE;
    const uint32_t visibleModel = ATOM_EL_VISIBLEMODEL;
    if (property != visible && property != visibleModel) return;
    PROPERTY_BINDINGS* bindings = GetPropertyBindings();
    // Either binding alone is enough to keep the flag: with both set, removing VISIBLEMODEL
    // changes nothing as long as VISIBLE is still bound.
    if (bindings->Find(this, visible) == nullptr && bindings->Find(this, visibleModel) == nullptr) {
        ClearFlags(VISIBILITY_BOUND);
    }
}

void KVUI_LAYER::RemoveAllBindings() {
    // No lookup is needed as in RemoveBinding, since neither of the two visibility bindings is
    // meant to remain. Scripts get here through DROPMODEL.
    ClearFlags(VISIBILITY_BOUND);
    KVUI_OBJECT::RemoveAllBindings();
}
