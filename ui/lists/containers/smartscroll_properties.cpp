// SMARTSCROLL's script interface: its property table, the properties it
// answers, INCVAL and DECVAL, and the names the UI files use for them.
#include "ui/lists/containers/smartscroll.h"

#include "basic/kvstring.h"
#include "basic/variant.h"
#include "graphics/core/layer_sprite.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/model_property.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The id other elements answer their animation player with.
constexpr uint32_t PLAYER_PROPERTY = 0xC0524F4C;

// CallMethod compares the called member with these two atoms.
const NAMED_ATOM g_incVal("INCVAL");
const NAMED_ATOM g_decVal("DECVAL");

// Accepts integer variants only: a text such as "5" is refused, not parsed.
bool IntOf(const VARIANT& value, int32_t* out) {
    if (value.GetType() != VT_INT && value.GetType() != VT_INT64) return false;
    return value.ToInt(*out);
}

// Gives the setters below their defaults: nil, text or another type that is not an integer yields
// the fallback.
int32_t IntOr(const VARIANT& value, int32_t fallback) {
    int32_t number = 0;
    return IntOf(value, &number) ? number : fallback;
}

// Lets HORIZONTAL and STEP_DIVISOR tell a cleared property, which restores the default, from an
// unsuitable value.
bool IsEmptyValue(const VARIANT& value) {
    if (value.GetType() == VT_NIL) return true;
    return value.GetType() == VT_TEXT && (value.GetText() == nullptr || value.GetText()[0] == '\0');
}

// The narrow text of a narrow or wide text value; false for other types.
bool TextOf(const VARIANT& value, CSTRING* text) {
    if (value.GetType() == VT_TEXT || value.GetType() == VT_WTEXT) return value.ToString(*text);
    return false;
}

// The integers of a text separated by commas, blanks or tabs; words that
// are not integers are skipped.
std::vector<int32_t> ParseIntegers(const char* text) {
    std::vector<int32_t> numbers;
    const char* p = text;
    // A null text gives an empty list, like an empty one.
    while (p != nullptr && *p != '\0') {
        while (*p == ',' || *p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p != '\0' && *p != ',' && *p != ' ' && *p != '\t') ++p;
        // Separators at the end of the text leave no word behind them, and the loop ends here
        // instead of handling an empty one.
        if (p == start) break;
        const std::string word(start, size_t(p - start));
        char* end = nullptr;
        const long number = std::strtol(word.c_str(), &end, 10);
        // The whole word must be a number: "3, 7x,12" gives 3 and 12. The range test matters where
        // long has 64 bits, since the cast below would otherwise change the number.
        if (end != word.c_str() && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX) {
            numbers.push_back(int32_t(number));
        }
    }
    return numbers;
}

// The animation player of ROLLINGENGINE's object, or of the object its
// name resolves to in the layer's namespace; null for anything else.
ANIMATION_PLAYER* RollingEngineOf(const SMARTSCROLL& element, const VARIANT& value) {
    // An atom takes the second way, through the layer's namespace; a missing layer or namespace
    // leaves the object null.
    DYNAMIC_OBJECT* object = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
    if (value.GetType() == VT_ATOM) {
        KVUI_LAYER* layer = element.GetOwnerLayer();
        KVUI_NAMESPACE* space = layer != nullptr ? layer->GetNamespace() : nullptr;
        object = space != nullptr ? space->Resolve(value.GetAtom(), false) : nullptr;
    }
    ANIMATION_PLAYER* player = nullptr;
    if (object != nullptr) {
        VARIANT answer;
        // The payload is read as a pointer only when the object answers with the raw pointer type,
        // so an answer of another type gives null.
        if (object->GetProperty(PLAYER_PROPERTY, answer) && answer.GetType() == VT_RAW_POINTER) {
            player = reinterpret_cast<ANIMATION_PLAYER*>(answer.GetPayload());
        }
        answer.Clear();
    }
    return player;
}

}  // namespace

// The calls are made for their effect and their results dropped. The first also builds the
// property table if nothing has used it yet.
void EnterSmartScrollWords() {
    SMARTSCROLL::Properties().Link();
    (void)g_incVal.Get();
    (void)g_decVal.Get();
    (void)GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE);
}

// --- Reading ---

bool SMARTSCROLL::GetProperty(uint32_t member, VARIANT& out) {
    // The element's own table is asked first, and COMMON answers only what it does not.
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

// --- Writing ---

std::unique_ptr<LAYER_SPRITE> SMARTSCROLL::MakeSprite(const VARIANT& name) {
    CSTRING text;
    // A value that is not text, or an empty text, gives null, so assigning the result to a sprite
    // member removes the sprite it held.
    if (!TextOf(name, &text) || text.GetLength() == 0) return nullptr;
    auto sprite = std::make_unique<LAYER_SPRITE>(text.GetText());
    // While the element is dropped, the sprite is made with its name only, without hue or bitmap.
    if ((GetState() & DROPPED) == 0) {
        sprite->SetHue(hueShift);
        sprite->LoadBitmap();
    }
    return sprite;
}

void SMARTSCROLL::SpritesChanged() {
    // The next relayout adds the new sprites to the layer.
    SetStateBits(DROPPED);
    Invalidate();
}

// With a list, value_ is an index into it and not the number itself: "10 20 50" gives min_ 0, max_
// 2 and value_ 0, which stands for 10.
void SMARTSCROLL::SetPossibleValues(const VARIANT& value) {
    CSTRING text;
    // Cleared before the type test, so a value that is not text also ends an earlier list.
    possibleValues_.clear();
    if (TextOf(value, &text)) possibleValues_ = ParseIntegers(text.GetText());
    min_ = 0;
    if (!possibleValues_.empty()) {
        value_ = 0;
        max_ = int32_t(possibleValues_.size()) - 1;
    } else {
        // Without a usable list the range is 0 to 1000, and value_ starts outside it at -1.
        value_ = -1;
        max_ = 1000;
    }
    MarkLayoutDirty();
}

void SMARTSCROLL::SetLayout(uint8_t mode) {
    // Replaces the whole mode, including bits that HAS_FRAME or SPRPRBAR added before, so the
    // order in which these properties are set matters.
    mode_ = mode;
    Invalidate();
}

bool SMARTSCROLL::SetProperty(uint32_t member, const VARIANT& value) {
    // A setter that returns false passes the property on to COMMON; RESIZE_BMP relies on this.
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

// The accessors capture nothing and get the element as a parameter, so one static table, built on
// the first call, serves all elements.
const PROPERTY_TABLE<SMARTSCROLL>& SMARTSCROLL::Properties() {
    using S = SMARTSCROLL;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // Reads and writes of VALUE both go through a mapping, so scripts need not see the raw value_,
    // which may be an index into the possible values.
    constexpr auto getValue = [](S& e, VARIANT& out) { out.SetInt(e.ModelValueOfCurrent()); };
    constexpr auto setValue = [](S& e, uint32_t, V v) {
        // Anything but an integer is passed on as -1.
        e.SetValueMapped(IntOr(v, -1));
        return true;
    };
    constexpr auto setFrame = [](S& e, uint32_t, V v) {
        CSTRING text;
        // A value that is not text becomes a null name.
        e.SetSpriteByName(TextOf(v, &text) ? text.GetText() : nullptr);
        return true;
    };
    // A layout mode chosen by the name alone.
    constexpr auto setSliderAboveFrame = [](S& e, uint32_t, V) {
        // The value is ignored, so even false selects the mode. Of several layout names the last
        // one set wins, as SetLayout replaces the mode.
        e.SetLayout(LAYOUT_SLIDER_ABOVE_FRAME);
        return true;
    };
    constexpr auto setSliderBelowFrame = [](S& e, uint32_t, V) {
        e.SetLayout(LAYOUT_SLIDER_BELOW_FRAME);
        return true;
    };
    constexpr auto setProgressBar = [](S& e, uint32_t, V) {
        e.SetLayout(LAYOUT_PROGRESSBAR);
        return true;
    };
    constexpr auto setPhasesOfFrame = [](S& e, uint32_t, V) {
        e.SetLayout(LAYOUT_PHASES_OF_FRAME);
        return true;
    };
    constexpr auto setRoller = [](S& e, uint32_t, V) {
        e.SetLayout(LAYOUT_ROLLER);
        return true;
    };
    constexpr auto setSliderOnly = [](S& e, uint32_t, V) {
        e.SetLayout(LAYOUT_SLIDER_ONLY);
        return true;
    };
    constexpr auto spritesChanged = [](S& e) { e.SpritesChanged(); };
    constexpr auto layoutDirty = [](S& e) { e.MarkLayoutDirty(); };

    // An entry holds the name, its type, the getter, the setter and, last, an action for after a
    // change, such as a new layout. A null getter marks a property this table only writes.
    static const PROPERTY<S> entries[] = {
        {"VALUE", 0, T::INT, getValue, setValue, nullptr},
        {"value", 0, T::INT, getValue, setValue, nullptr},
        {"DRAGABLE", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             // Read by OnPointerMove, which passes it to SetValue during a thumb drag.
             e.dragWrites_ = SwitchedOn(v);
             return true;
         },
         nullptr},
        {"SPR", 0, T::IMAGE, nullptr, setFrame, spritesChanged},
        {"BMP", 0, T::IMAGE, nullptr, setFrame, spritesChanged},
        {"MIN", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // Only one end changes and the other keeps its current value; without an integer the
             // minimum becomes 0.
             e.SetRange(IntOr(v, 0), e.max_);
             return true;
         },
         nullptr},
        {"MAX", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // The fallback of 1000 is the same maximum that SetPossibleValues uses when it has no
             // list.
             e.SetRange(e.min_, IntOr(v, 1000));
             return true;
         },
         nullptr},
        {"LIMITS", 0, T::LIST, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetLimits(v);
             return true;
         },
         nullptr},
        {"ENDSIZE", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // Kept in display pixels because the pointer methods compare it with pointer offsets.
             e.endSize_ = int16_t(ToDisplayPixels(IntOr(v, 0)));
             return true;
         },
         layoutDirty},
        {"SPRPRBAR", 0, T::IMAGE, nullptr,
         [](S& e, uint32_t, V v) {
             e.progress_ = e.MakeSprite(v);
             // The progress bit is added to the current mode and stays set even when the name gave
             // no sprite.
             e.mode_ |= MODE_PROGRESS;
             return true;
         },
         spritesChanged},
        {"SPRIND", 0, T::IMAGE, nullptr,
         [](S& e, uint32_t, V v) {
             e.thumb_ = e.MakeSprite(v);
             return true;
         },
         spritesChanged},
        {"SPRIND2", 0, T::IMAGE, nullptr,
         [](S& e, uint32_t, V v) {
             // A second image for the thumb; a smooth drag moves it together with thumb_, so both
             // stay at the same place.
             e.heldThumb_ = e.MakeSprite(v);
             return true;
         },
         spritesChanged},
        {"POSSIBLEVALUES", 0, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetPossibleValues(v);
             return true;
         },
         nullptr},
        {"MUSTENABLE", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             // Makes OnKeyDown wait for Space or Return before the direction keys change the
             // value.
             e.mustEnable_ = v.ToBool();
             return true;
         },
         nullptr},
        {"HIDE_FULLSIZE_THUMB", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             e.hideFullSizeThumb_ = SwitchedOn(v);
             return true;
         },
         nullptr},
        {"SMOOTH_THUMB_DRAG", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             e.smoothThumbDrag_ = v.ToBool();
             return true;
         },
         nullptr},
        {"CLIPPED_THUMB", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             e.clippedThumb_ = v.ToBool();
             return true;
         },
         layoutDirty},
        {"HORIZONTAL", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             // The name is the original's: a true value makes the element
             // vertical; no value gives the tag's orientation back.
             const bool vertical = IsEmptyValue(v) ? e.verticalByDefault_ : v.ToBool();
             // Writing the orientation the element already has costs no invalidation.
             if (vertical != e.vertical_) {
                 e.vertical_ = vertical;
                 e.Invalidate();
             }
             return true;
         },
         nullptr},
        {"ROLLINGENGINE", 0, T::OBJECT, nullptr,
         [](S& e, uint32_t, V v) {
             // A value that leads to no player passes null on, rather than keeping the engine set
             // before.
             e.SetRollingEngine(RollingEngineOf(e, v));
             return true;
         },
         nullptr},
        {"VALUEMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) {
             e.SetValueModel(ModelOfPropertyValue(
                 v, MODEL_BY_NARROW_PATH | MODEL_BY_WIDE_PATH | MODEL_BY_REFERENCE | MODEL_EMPTY_PATH_NONE));
             return true;
         },
         nullptr},
        {"STEP", 0, T::INT, [](S& e, VARIANT& out) { out.SetInt(e.step_); },
         [](S& e, uint32_t, V v) {
             // 0 and negative numbers become 1. Since step_ is shared with STEP_DIVISOR, divisor
             // mode must end here or the number would be taken as a count of divisions.
             e.step_ = std::max(1, IntOr(v, 1));
             e.divisorMode_ = false;
             return true;
         },
         nullptr},
        {"KEYPRESS_STEP", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // Separate from STEP: OnKeyDown passes it to Step, negated for the decreasing key.
             e.keyStep_ = IntOr(v, 1);
             return true;
         },
         nullptr},
        {"NUM_TICKS", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.ticks_ = uint8_t(IntOr(v, 0));
             return true;
         },
         layoutDirty},
        {"STEP_DIVISOR", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             int32_t divisions = 0;
             if (IntOf(v, &divisions) && divisions >= 1) {
                 // In this mode step_ holds the number of divisions: 4 stores 4 with divisorMode_
                 // set, and reading STEP then also gives 4. Zero, negative numbers and other
                 // unsuitable values change nothing; an empty value returns to a plain step of 1.
                 e.step_ = divisions;
                 e.divisorMode_ = true;
             } else if (IsEmptyValue(v)) {
                 e.step_ = 1;
                 e.divisorMode_ = false;
             }
             return true;
         },
         nullptr},
        {"SPRIND_TOP", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // Scaled to display pixels like ENDSIZE; a value that is not an integer means no
             // inset.
             e.thumbTopInset_ = int16_t(ToDisplayPixels(IntOr(v, 0)));
             return true;
         },
         nullptr},
        {"SPRIND_BOTTOM", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.thumbBottomInset_ = int16_t(ToDisplayPixels(IntOr(v, 0)));
             return true;
         },
         nullptr},
        {"SLIDER_ABOVE_FRAME", 0, T::FLAG, nullptr, setSliderAboveFrame, nullptr},
        {"SLIDER_ABOVE_FRAME_SIZETHUMB", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // One property sets both the span and the mode; without an integer the span is 0, but
             // the mode is still chosen.
             e.thumbSpan_ = IntOr(v, 0);
             e.SetLayout(LAYOUT_SLIDER_ABOVE_FRAME_SIZETHUMB);
             return true;
         },
         nullptr},
        {"SLIDER_BELOW_FRAME_SIZETHUMB", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.thumbSpan_ = IntOr(v, 0);
             e.SetLayout(LAYOUT_SLIDER_BELOW_FRAME_SIZETHUMB);
             return true;
         },
         nullptr},
        {"SLIDER_BELOW_FRAME", 0, T::FLAG, nullptr, setSliderBelowFrame, nullptr},
        {"PROGRESSBAR", 0, T::FLAG, nullptr, setProgressBar, nullptr},
        {"PHASES_OF_FRAME", 0, T::FLAG, nullptr, setPhasesOfFrame, nullptr},
        {"ROLLER", 0, T::FLAG, nullptr, setRoller, nullptr},
        {"SLIDER_ONLY", 0, T::FLAG, nullptr, setSliderOnly, nullptr},
        {"HAS_FRAME", 0, T::FLAG, nullptr,
         [](S& e, uint32_t, V) {
             // Unlike the layout names above, this adds a bit to the current mode, so it has to be
             // set after them to last.
             e.SetLayout(uint8_t(e.mode_ | MODE_FRAME));
             return true;
         },
         nullptr},
        {"INVERT", 0, T::FLAG, nullptr,
         [](S& e, uint32_t, V) {
             // There is no way back: any value inverts.
             e.invert_ = true;
             // The inversion also turns round the roller's pull in OnPointerMove.
             e.Invalidate();
             return true;
         },
         nullptr},
        {"VERTICALKEYCONTROL", 0, T::FLAG, nullptr,
         [](S& e, uint32_t, V) {
             // The value is ignored and no property here clears the flag. KeyPair gives it
             // precedence over HORIZONTALKEYCONTROL.
             e.verticalKeys_ = true;
             return true;
         },
         nullptr},
        {"HORIZONTALKEYCONTROL", 0, T::FLAG, nullptr,
         [](S& e, uint32_t, V) {
             e.horizontalKeys_ = true;
             return true;
         },
         nullptr},
        {"SENSITIVITY", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // The distance a roller must be pulled beyond before it steps, 50 without an integer;
             // OnPointerMove compares it unscaled with the pointer distance.
             e.sensitivity_ = IntOr(v, 50);
             return true;
         },
         nullptr},
        {"ROLLER_TIMEOUT", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // The wait between a held roller's steps in Animate, 1000 without an integer.
             e.rollerTimeout_ = IntOr(v, 1000);
             return true;
         },
         nullptr},
        // The handler each change of the value runs.
        {"ONCHANGE", 0, T::HANDLER, nullptr,
         [](S& e, uint32_t member, V v) {
             // Stored as an attribute under the property's own atom, not in a field of the
             // element.
             e.SetAttr(member, v);
             return true;
         },
         nullptr},
        // "cardinal_only" resizes along the main axis only; any other value
        // ends that and is the common RESIZE_BMP.
        {"RESIZE_BMP", 0, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             CSTRING text;
             if (TextOf(v, &text) && std::strcmp(text.GetText(), "cardinal_only") == 0) {
                 e.cardinalOnly_ = true;
                 // Returning true keeps this word from COMMON, so the display bit has to be set
                 // here.
                 e.SetDisplayBits(RESIZE_BMP);
                 return true;
             }
             // Leaving the mode needs a redraw even if COMMON then finds nothing to change; false
             // hands it the value in either case.
             if (e.cardinalOnly_) {
                 e.cardinalOnly_ = false;
                 e.Invalidate();
             }
             return false;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

int32_t SMARTSCROLL::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member == g_incVal.Get() || member == g_decVal.Get()) {
        // Both methods move by one step, ignore their arguments and return 0; other members go to
        // COMMON.
        Step(member == g_incVal.Get() ? 1 : -1);
        MarkLayoutDirty();
        return 0;
    }
    return COMMON::CallMethod(member, frame);
}

void SMARTSCROLL::RemoveAllBindings() {
    COMMON::RemoveAllBindings();
    // The value model is kept by this class, so it is let go here in addition to what COMMON
    // removes.
    valueModel_ = nullptr;
}
