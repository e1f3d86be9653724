// WHEEL's script interface: its names, the property table, the value and
// player read back, and "scroll_by".
#include "ui/lists/containers/wheel.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/model_path.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/ui_handler_atoms.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t ATOM_VALUE = 26;   // "value"
constexpr int32_t DEFAULT_FLING_TIME_LIMIT = 300;
constexpr int32_t DEFAULT_MINIMUM_MOVE = 8;
constexpr int32_t DEFAULT_NOTCH = 20;
constexpr double DEFAULT_SCROLL_RATE = 2.0;
constexpr double MM_PER_INCH_INVERSE = 0.0393700786;

// In the order of WHEEL_ATOMS' fields.
const char* const g_wheelNames[] = {
    "VALUE",         "MIN",         "MAX",                     "VALUEMODEL",         "CIRCULAR",
    "HORIZONTAL",    "OPAQUE",      "ROLLINGENGINE",           "ONRELEASECLICK",     "DELAY_CLICK",
    "POWERLESSNESS", "MAX_SPEED_AFTER_RELEASE", "AUTOROLL_TIMELIMIT", "MINMOVETOSCROLL", "OPPOSITE",
    "FIXEDVALUE",    "FIXINGMETHOD", "SOUNDVALUE",             "scroll_by",
};
static_assert(sizeof(g_wheelNames) / sizeof(g_wheelNames[0]) == sizeof(WHEEL_ATOMS) / sizeof(uint32_t),
              "one name per field");

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }
bool IsNarrowText(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }
bool IsWideText(const VARIANT& value) { return value.GetType() == VT_WTEXT && value.GetWText() != nullptr; }
int32_t IntOr(const VARIANT& value, int32_t otherwise) { return IsInt(value) ? value.GetInt() : otherwise; }

// Narrow text, wide text converted, else empty.
std::string TextOf(const VARIANT& value) {
    if (IsNarrowText(value)) return value.GetText();
    if (IsWideText(value)) {
        const CSTRING narrow = WSTRING::ConstructCopy(value.GetWText()).ToNarrow();
        return narrow.GetText() != nullptr ? narrow.GetText() : "";
    }
    return std::string();
}

std::string Lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

KVUI_NAMESPACE* NamespaceOf(const COMMON& element) {
    KVUI_LAYER* layer = element.GetOwnerLayer();
    if (layer != nullptr && layer->GetNamespace() != nullptr) return layer->GetNamespace();
    return GetCurrentUiNamespace();
}

}  // namespace

const WHEEL_ATOMS& WheelAtoms() {
    static const WHEEL_ATOMS atoms = [] {
        const auto N = [](int i) { return InternStatic(g_wheelNames[i]); };
        return WHEEL_ATOMS{N(0),  N(1),  N(2),  N(3),  N(4),  N(5),  N(6),  N(7),  N(8),  N(9),
                           N(10), N(11), N(12), N(13), N(14), N(15), N(16), N(17), N(18)};
    }();
    return atoms;
}

void EnterWheelAtoms() {
    for (const char* name : g_wheelNames) InternStatic(name);
}

bool WHEEL::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_VALUE || member == WheelAtoms().valueUpper) {
        out.SetInt(GetValue());
        return true;
    }
    if (member == PLAYER_PROPERTY) {
        out.SetRawPointer(player_);
        return true;
    }
    return COMMON::GetProperty(member, out);
}

bool WHEEL::SetProperty(uint32_t member, const VARIANT& value) {
    const WHEEL_ATOMS& a = WheelAtoms();
    if (member == ATOM_VALUE) {
        if (IsInt(value)) SetValue(value.GetInt());
    } else if (member == a.min) {
        SetMinimum(IntOr(value, NO_MINIMUM));
    } else if (member == a.max) {
        SetMaximum(IntOr(value, NO_MAXIMUM));
    } else if (member == ATOM_EL_BMP) {
        SetSpriteByName(TextOf(value).c_str());
    } else if (member == a.circular) {
        SetFlag(CIRCULAR, value.ToBool());
    } else if (member == a.horizontal) {
        SetFlag(HORIZONTAL, value.ToBool());
    } else if (member == a.opaque) {
        SetFlag(OPAQUE, value.GetType() == VT_NIL || value.ToBool());
    } else if (member == a.rollingEngine) {
        SetRollingEngine(value);
    } else if (member == a.onReleaseClick) {
        clickDelay_ = value.ToBool() ? -1 : 0;
    } else if (member == a.delayClick) {
        clickDelay_ = IntOr(value, 0);
    } else if (member == a.valueModel) {
        SetValueModel(value);
    } else if (member == a.powerlessness) {
        SetPowerlessness(IntOr(value, DEFAULT_POWERLESSNESS));
    } else if (member == a.maxSpeedAfterRelease) {
        const std::string word = Lowered(TextOf(value));
        if (word == "infinite") {
            slowestFling_ = 0.0;
        } else if (word == "default") {
            slowestFling_ = 1.0;
        } else if (IsInt(value) && value.GetInt() > 0) {
            slowestFling_ = 1000.0 / (double(value.GetInt()) * DisplayResolution() * MM_PER_INCH_INVERSE);
        }
    } else if (member == a.autorollTimeLimit) {
        flingTimeLimit_ = IntOr(value, DEFAULT_FLING_TIME_LIMIT);
    } else if (member == a.minMoveToScroll) {
        minMove_ = ToDisplayPixels(IntOr(value, DEFAULT_MINIMUM_MOVE));
    } else if (member == a.opposite) {
        SetFlag(OPPOSITE, value.GetType() == VT_NIL || (value.AsInt() & 1) != 0);
    } else if (member == a.fixedValue) {
        SetFixedValue(IntOr(value, 1));
    } else if (member == a.fixingMethod) {
        if (value.GetType() == VT_NIL) {
            fixingMethod_ = 0;
        } else {
            const std::string word = Lowered(TextOf(value));
            if (word == "move") fixingMethod_ = 0;
            if (word == "direction") fixingMethod_ = 1;
        }
    } else if (member == a.soundValue) {
        notch_ = IntOr(value, DEFAULT_NOTCH);
    } else if (member == GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE)) {
        // The handler the wheel runs on each change.
        SetAttr(member, value);
    } else {
        return COMMON::SetProperty(member, value);
    }
    return true;
}

void WHEEL::SetRollingEngine(const VARIANT& value) {
    DYNAMIC_OBJECT* object = nullptr;
    if (value.GetType() == VT_OBJECT) {
        object = value.GetObject();
    } else if (value.GetType() == VT_ATOM || IsNarrowText(value)) {
        const char* name = value.GetType() == VT_ATOM ? GetGlobalAtomTable()->GetName(value.GetAtom()) : value.GetText();
        KVUI_NAMESPACE* space = NamespaceOf(*this);
        if (name != nullptr && space != nullptr) object = space->ResolvePath(name, int32_t(std::strlen(name)), false);
    }
    ANIMATION_PLAYER* shared = nullptr;
    if (object != nullptr && object != this) {
        VARIANT answer;
        if (object->GetProperty(PLAYER_PROPERTY, answer) && answer.GetType() == VT_RAW_POINTER) {
            shared = reinterpret_cast<ANIMATION_PLAYER*>(answer.GetPayload());
        }
        answer.Clear();
    }
    UsePlayer(shared);
}

void WHEEL::SetValueModel(const VARIANT& value) {
    RemoveBinding(WheelAtoms().valueModel);
    IMODEL* model = nullptr;
    if (IsNarrowText(value) || IsWideText(value)) {
        model = FindModelByPath(TextOf(value).c_str(), MODEL_KIND_INT, 0);
    } else if (value.GetType() == VT_MODEL || value.GetType() == VT_MODEL_PATH) {
        model = value.GetModel();
    }
    auto* typed = dynamic_cast<INT_MODEL*>(model);
    if (typed == nullptr) return;
    SetBinding(std::make_unique<WHEEL_VALUE_VIEWER>(*this, typed), WheelAtoms().valueModel);
}

int32_t WHEEL::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != WheelAtoms().scrollBy) return COMMON::CallMethod(member, frame);
    if (frame.count < 1 || !IsInt(frame.GetArg(0))) return 0;
    double rate = DEFAULT_SCROLL_RATE;
    if (frame.count >= 2) {
        const VARIANT& second = frame.GetArg(1);
        if (IsInt(second)) rate = second.GetInt();
        if (second.GetType() == VT_DOUBLE) rate = second.AsDouble();
    }
    const bool hasKind = frame.count >= 3 && IsInt(frame.GetArg(2));
    ScrollBy(frame.GetArg(0).GetInt(), rate, hasKind, hasKind ? frame.GetArg(2).GetInt() : 0);
    return 0;
}
