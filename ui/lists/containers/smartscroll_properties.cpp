// SMARTSCROLL's script interface: its property table, the properties it
// answers, INCVAL and DECVAL, and the names the UI files use for them.
#include "ui/lists/containers/smartscroll.h"

#include "basic/kvstring.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "databind/model_path.h"
#include "graphics/core/layer_sprite.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The id other elements answer their animation player with.
constexpr uint32_t PLAYER_PROPERTY = 0xC0524F4C;

// In the order of SMARTSCROLL_WORDS' fields.
const char* const g_words[] = {
    "VALUE", "value", "DRAGABLE", "SPR", "BMP", "MIN", "MAX", "LIMITS", "ENDSIZE", "SPRPRBAR", "SPRIND", "SPRIND2",
    "POSSIBLEVALUES", "MUSTENABLE", "HIDE_FULLSIZE_THUMB", "SMOOTH_THUMB_DRAG", "CLIPPED_THUMB", "HORIZONTAL",
    "ROLLINGENGINE", "VALUEMODEL", "STEP", "KEYPRESS_STEP", "NUM_TICKS", "STEP_DIVISOR", "SPRIND_TOP",
    "SPRIND_BOTTOM", "SLIDER_ABOVE_FRAME", "SLIDER_ABOVE_FRAME_SIZETHUMB", "SLIDER_BELOW_FRAME_SIZETHUMB",
    "SLIDER_BELOW_FRAME", "PROGRESSBAR", "PHASES_OF_FRAME", "ROLLER", "SLIDER_ONLY", "HAS_FRAME", "INVERT",
    "VERTICALKEYCONTROL", "HORIZONTALKEYCONTROL", "SENSITIVITY", "ROLLER_TIMEOUT", "RESIZE_BMP", "INCVAL", "DECVAL",
};

struct SMARTSCROLL_WORDS {
    uint32_t valueUpper, value, dragable, spr, bmp, min, max, limits, endSize, sprPrBar, sprInd, sprInd2;
    uint32_t possibleValues, mustEnable, hideFullSizeThumb, smoothThumbDrag, clippedThumb, horizontal;
    uint32_t rollingEngine, valueModel, step, keyPressStep, numTicks, stepDivisor, sprIndTop;
    uint32_t sprIndBottom, sliderAboveFrame, sliderAboveFrameSizeThumb, sliderBelowFrameSizeThumb;
    uint32_t sliderBelowFrame, progressBar, phasesOfFrame, roller, sliderOnly, hasFrame, invert;
    uint32_t verticalKeyControl, horizontalKeyControl, sensitivity, rollerTimeout, resizeBmp, incVal, decVal;
};
static_assert(sizeof(g_words) / sizeof(g_words[0]) == sizeof(SMARTSCROLL_WORDS) / sizeof(uint32_t),
              "one name per field");

const SMARTSCROLL_WORDS& Words() {
    static const SMARTSCROLL_WORDS words = [] {
        SMARTSCROLL_WORDS made;
        uint32_t* field = reinterpret_cast<uint32_t*>(&made);
        for (const char* name : g_words) *field++ = InternStatic(name);
        return made;
    }();
    return words;
}

bool IntOf(const VARIANT& value, int32_t* out) {
    if (value.GetType() != VT_INT && value.GetType() != VT_INT64) return false;
    return value.ToInt(*out);
}

int32_t IntOr(const VARIANT& value, int32_t fallback) {
    int32_t number = 0;
    return IntOf(value, &number) ? number : fallback;
}

bool IsEmptyValue(const VARIANT& value) {
    if (value.GetType() == VT_NIL) return true;
    return value.GetType() == VT_TEXT && (value.GetText() == nullptr || value.GetText()[0] == '\0');
}

// Nil or a true value.
bool EmptyOrTrue(const VARIANT& value) { return value.GetType() == VT_NIL || value.ToBool(); }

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
    while (p != nullptr && *p != '\0') {
        while (*p == ',' || *p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p != '\0' && *p != ',' && *p != ' ' && *p != '\t') ++p;
        if (p == start) break;
        const std::string word(start, size_t(p - start));
        char* end = nullptr;
        const long number = std::strtol(word.c_str(), &end, 10);
        if (end != word.c_str() && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX) {
            numbers.push_back(int32_t(number));
        }
    }
    return numbers;
}

}  // namespace

void EnterSmartScrollWords() {
    (void)Words();
    (void)GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE);
}

// --- Reading ---

bool SMARTSCROLL::GetProperty(uint32_t member, VARIANT& out) {
    const SMARTSCROLL_WORDS& words = Words();
    if (member == words.value || member == words.valueUpper) {
        out.SetInt(ModelValueOfCurrent());
        return true;
    }
    if (member == words.step) {
        out.SetInt(step_);
        return true;
    }
    return COMMON::GetProperty(member, out);
}

// --- Writing ---

std::unique_ptr<LAYER_SPRITE> SMARTSCROLL::MakeSprite(const VARIANT& name) {
    CSTRING text;
    if (!TextOf(name, &text) || text.GetLength() == 0) return nullptr;
    auto sprite = std::make_unique<LAYER_SPRITE>(text.GetText());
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

void SMARTSCROLL::SetPossibleValues(const VARIANT& value) {
    CSTRING text;
    possibleValues_.clear();
    if (TextOf(value, &text)) possibleValues_ = ParseIntegers(text.GetText());
    min_ = 0;
    if (!possibleValues_.empty()) {
        value_ = 0;
        max_ = int32_t(possibleValues_.size()) - 1;
    } else {
        value_ = -1;
        max_ = 1000;
    }
    MarkLayoutDirty();
}

void SMARTSCROLL::SetLayout(uint8_t mode) {
    mode_ = mode;
    Invalidate();
}

bool SMARTSCROLL::SetProperty(uint32_t member, const VARIANT& value) {
    const SMARTSCROLL_WORDS& w = Words();
    if (member == w.value || member == w.valueUpper) {
        SetValueMapped(IntOr(value, -1));
    } else if (member == w.dragable) {
        dragWrites_ = EmptyOrTrue(value);
    } else if (member == w.spr || member == w.bmp) {
        CSTRING text;
        SetSpriteByName(TextOf(value, &text) ? text.GetText() : nullptr);
        SpritesChanged();
    } else if (member == w.min) {
        SetRange(IntOr(value, 0), max_);
    } else if (member == w.max) {
        SetRange(min_, IntOr(value, 1000));
    } else if (member == w.limits) {
        SetLimits(value);
    } else if (member == w.endSize) {
        endSize_ = int16_t(ToDisplayPixels(IntOr(value, 0)));
        MarkLayoutDirty();
    } else if (member == w.sprPrBar) {
        progress_ = MakeSprite(value);
        mode_ |= MODE_PROGRESS;
        SpritesChanged();
    } else if (member == w.sprInd) {
        thumb_ = MakeSprite(value);
        SpritesChanged();
    } else if (member == w.sprInd2) {
        heldThumb_ = MakeSprite(value);
        SpritesChanged();
    } else if (member == w.possibleValues) {
        SetPossibleValues(value);
    } else if (member == w.mustEnable) {
        mustEnable_ = value.ToBool();
    } else if (member == w.hideFullSizeThumb) {
        hideFullSizeThumb_ = EmptyOrTrue(value);
    } else if (member == w.smoothThumbDrag) {
        smoothThumbDrag_ = value.ToBool();
    } else if (member == w.clippedThumb) {
        clippedThumb_ = value.ToBool();
        MarkLayoutDirty();
    } else if (member == w.horizontal) {
        // The name is the original's: a true value makes the element
        // vertical; no value gives the tag's orientation back.
        const bool vertical = IsEmptyValue(value) ? verticalByDefault_ : value.ToBool();
        if (vertical != vertical_) {
            vertical_ = vertical;
            Invalidate();
        }
    } else if (member == w.rollingEngine) {
        DYNAMIC_OBJECT* object = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
        if (value.GetType() == VT_ATOM) {
            KVUI_LAYER* layer = GetOwnerLayer();
            KVUI_NAMESPACE* space = layer != nullptr ? layer->GetNamespace() : nullptr;
            object = space != nullptr ? space->Resolve(value.GetAtom(), false) : nullptr;
        }
        ANIMATION_PLAYER* player = nullptr;
        if (object != nullptr) {
            VARIANT answer;
            if (object->GetProperty(PLAYER_PROPERTY, answer) && answer.GetType() == VT_RAW_POINTER) {
                player = reinterpret_cast<ANIMATION_PLAYER*>(answer.GetPayload());
            }
            answer.Clear();
        }
        SetRollingEngine(player);
    } else if (member == w.valueModel) {
        IMODEL* model = nullptr;
        CSTRING path;
        if (TextOf(value, &path)) {
            model = path.GetLength() > 0 ? FindModelByPath(path.GetText(), 0, 1) : nullptr;
        } else if (value.GetType() == VT_MODEL || value.GetType() == VT_MODEL_PATH) {
            model = value.GetModel();
        }
        SetValueModel(model);
    } else if (member == w.step) {
        step_ = std::max(1, IntOr(value, 1));
        divisorMode_ = false;
    } else if (member == w.keyPressStep) {
        keyStep_ = IntOr(value, 1);
    } else if (member == w.numTicks) {
        ticks_ = uint8_t(IntOr(value, 0));
        MarkLayoutDirty();
    } else if (member == w.stepDivisor) {
        int32_t divisions = 0;
        if (IntOf(value, &divisions) && divisions >= 1) {
            step_ = divisions;
            divisorMode_ = true;
        } else if (IsEmptyValue(value)) {
            step_ = 1;
            divisorMode_ = false;
        }
    } else if (member == w.sprIndTop) {
        thumbTopInset_ = int16_t(ToDisplayPixels(IntOr(value, 0)));
    } else if (member == w.sprIndBottom) {
        thumbBottomInset_ = int16_t(ToDisplayPixels(IntOr(value, 0)));
    } else if (member == w.sliderAboveFrame) {
        SetLayout(LAYOUT_SLIDER_ABOVE_FRAME);
    } else if (member == w.sliderAboveFrameSizeThumb || member == w.sliderBelowFrameSizeThumb) {
        thumbSpan_ = IntOr(value, 0);
        SetLayout(member == w.sliderAboveFrameSizeThumb ? LAYOUT_SLIDER_ABOVE_FRAME_SIZETHUMB
                                                        : LAYOUT_SLIDER_BELOW_FRAME_SIZETHUMB);
    } else if (member == w.sliderBelowFrame) {
        SetLayout(LAYOUT_SLIDER_BELOW_FRAME);
    } else if (member == w.progressBar) {
        SetLayout(LAYOUT_PROGRESSBAR);
    } else if (member == w.phasesOfFrame) {
        SetLayout(LAYOUT_PHASES_OF_FRAME);
    } else if (member == w.roller) {
        SetLayout(LAYOUT_ROLLER);
    } else if (member == w.sliderOnly) {
        SetLayout(LAYOUT_SLIDER_ONLY);
    } else if (member == w.hasFrame) {
        SetLayout(uint8_t(mode_ | MODE_FRAME));
    } else if (member == w.invert) {
        // There is no way back: any value inverts.
        invert_ = true;
        Invalidate();
    } else if (member == w.verticalKeyControl) {
        verticalKeys_ = true;
    } else if (member == w.horizontalKeyControl) {
        horizontalKeys_ = true;
    } else if (member == w.sensitivity) {
        sensitivity_ = IntOr(value, 50);
    } else if (member == w.rollerTimeout) {
        rollerTimeout_ = IntOr(value, 1000);
    } else if (member == GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE)) {
        // The handler each change of the value runs.
        SetAttr(member, value);
    } else if (member == w.resizeBmp) {
        CSTRING text;
        if (TextOf(value, &text) && std::strcmp(text.GetText(), "cardinal_only") == 0) {
            cardinalOnly_ = true;
            SetDisplayBits(RESIZE_BMP);
            return true;
        }
        if (cardinalOnly_) {
            cardinalOnly_ = false;
            Invalidate();
        }
        return COMMON::SetProperty(member, value);
    } else {
        return COMMON::SetProperty(member, value);
    }
    return true;
}

int32_t SMARTSCROLL::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const SMARTSCROLL_WORDS& w = Words();
    if (member == w.incVal || member == w.decVal) {
        Step(member == w.incVal ? 1 : -1);
        MarkLayoutDirty();
        return 0;
    }
    return COMMON::CallMethod(member, frame);
}

void SMARTSCROLL::RemoveAllBindings() {
    COMMON::RemoveAllBindings();
    valueModel_ = nullptr;
}
