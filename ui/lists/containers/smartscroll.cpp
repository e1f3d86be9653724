// SMARTSCROLL: construction, the value engine (set, map, step, range),
// the value model's viewer and the rolling engine it stops.
#include "ui/lists/containers/smartscroll.h"

#include "basic/imodel.h"
#include "basic/some_model.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "basic/viewer.h"
#include "graphics/core/layer_sprite.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>

namespace {

// Snaps v to the nearest multiple of the step counted from 0 (halves away
// from zero), divisions truncating toward zero.
int32_t SnapToStep(int32_t v, int32_t s) {
    // Negative values are mirrored because the division truncates: with step 10, 25 gives 30 and
    // -25 gives -30. The step must not be 0.
    const int64_t value = v;
    const int64_t step = s;
    if (value >= 0) return int32_t(step * ((value + step / 2) / step));
    return int32_t(-(step * ((step / 2 - value) / step)));
}

// The nearest of d divisions of [min, max].
int32_t SnapToDivision(int32_t v, int32_t min, int32_t max, int32_t d) {
    const int64_t r = int64_t(max) - min;
    if (r <= 0 || d <= 0) return min;
    // Finds the nearest division number k, then turns it back into a value, rounding both times.
    // For 40 in 0 to 100 with 3 divisions, k is 170 / 100 = 1 and the result is 101 / 3 = 33.
    const int64_t k = (int64_t(d) * (int64_t(v) - min) + r / 2) / r;
    return int32_t(min + (r * k + d / 2) / d);
}

int32_t ReadModelInt(IMODEL* model) {
    VARIANT value;
    value.LoadFromValue(model, false);
    const int32_t number = value.AsInt();
    value.Clear();
    return number;
}

}  // namespace

// The value model's viewer: every change of the model reaches the element.
class SMARTSCROLL_VALUE_VIEWER : public VIEWER {
public:
    SMARTSCROLL_VALUE_VIEWER(IMODEL* model, SMARTSCROLL& element) : element_(element) { StoreModelInWord(model); }
    ~SMARTSCROLL_VALUE_VIEWER() override { ReleaseBoundModel(); }

    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override {
        if (IMODEL* model = ModelInWord()) element_.OnModelChanged(model);
    }
    void OnModelDestroyed(IMODEL* model) override {
        // The element drops its borrowed pointer first, so a later SetValue does not read or write
        // the dead model.
        element_.ForgetValueModel(model);
        VIEWER::OnModelDestroyed(model);
    }

private:
    SMARTSCROLL& element_;
};

namespace {

// Listens to a rolling engine of another element: forgets it when it dies.
void OnRollingEngineState(SMARTSCROLL* element, int32_t state, int32_t /*delta*/, uint8_t /*parameter*/) {
    // Clearing the pointer is enough here: the engine is going away, so no listener has to be
    // removed from it.
    if (state == ANIMATION_PLAYER::STATE_DESTROYED) element->ForgetRollingEngine();
}

}  // namespace

SMARTSCROLL::SMARTSCROLL(KVUI_LAYER* ownerLayer, bool vertical)
    : COMMON(ownerLayer), vertical_(vertical), verticalByDefault_(vertical) {
    ClearDisplayBits(USEFOCUS);
    SetStateBits(DROPPED);
}

SMARTSCROLL::~SMARTSCROLL() {
    if (!IsReleased()) ReleaseResources();
    // The engine is borrowed and may live on, so its listener, which was made with this element's
    // address, must be removed.
    SetRollingEngine(nullptr);
}

void SMARTSCROLL::SetRollingEngine(ANIMATION_PLAYER* player) {
    // Returning for the same engine avoids adding a second listener.
    if (player == roller_) return;
    if (roller_ != nullptr) roller_->RemoveListeners(this);
    roller_ = player;
    if (roller_ != nullptr) {
        roller_->AddListener(std::make_unique<OWNER_LISTENER<SMARTSCROLL>>(this, &OnRollingEngineState));
    }
}

// --- Value engine ---

void SMARTSCROLL::SetValue(int32_t v, bool writeModel, bool forced, int32_t stopRoller) {
    DYNAMIC_OBJECT_REF keepSelf(this);   // ONCHANGE may drop the element
    // The engine is stopped before the checks below, so even a value that is then refused ends the
    // rolling.
    if (roller_ != nullptr && (stopRoller == 1 || stopRoller == 2)) roller_->Stop(stopRoller == 2, false);
    // While the pointer holds the thumb only the drag moves it.
    if (pressState_ == PRESS_THUMB && !forced && !editMode_) return;
    // Only values strictly inside the range are snapped, so both ends stay reachable when they lie
    // off the grid: in 0 to 25 with step 10, 24 becomes 20 but 25 stays.
    if (forced && step_ != 1 && min_ < v && v < max_) {
        v = divisorMode_ && possibleValues_.empty() ? SnapToDivision(v, min_, max_, step_) : SnapToStep(v, step_);
    }
    // Clamping follows snapping because a snapped value can leave the range: 26 in 0 to 28 with
    // step 10 snaps to 30 and ends as 28.
    v = std::max(min_, std::min(max_, v));
    const bool changed = v != value_;
    if (changed) {
        value_ = v;
        MarkLayoutDirty();
    }
    if (!writeModel) return;
    if (valueModel_ != nullptr) {
        const int32_t wanted = ModelValueOfCurrent();
        // Writing only a differing value ends the loop between element and model. When the model
        // reports the written value back through OnModelChanged, the comparison finds it equal and
        // nothing is written again.
        if (ReadModelInt(valueModel_) != wanted) {
            VARIANT value;
            value.SetInt(wanted);
            value.StoreToValue(valueModel_, false);
            value.Clear();
        }
    }
    // Runs after the model is written, and also without a model. A set with writeModel false does
    // not get here.
    if (changed) RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE));
}

int32_t SMARTSCROLL::ModelValueOfCurrent() const {
    if (possibleValues_.empty()) return value_;
    // value_ is an index here; one outside the list, such as the initial -1, is passed on as it
    // is.
    if (value_ < 0 || size_t(value_) >= possibleValues_.size()) return value_;
    return possibleValues_[size_t(value_)];
}

void SMARTSCROLL::SetValueMapped(int32_t v) {
    if (!possibleValues_.empty()) {
        // max_ can cut the list short. With the values 10, 20, 50 and a large enough max_, 15
        // selects index 1 and 99 the last index, 2. The search takes the first match, so it
        // expects ascending values.
        const int32_t last = std::min(max_, int32_t(possibleValues_.size()) - 1);
        int32_t index = last;
        for (int32_t i = 0; i <= last; ++i) {
            if (possibleValues_[size_t(i)] >= v) {
                index = i;
                break;
            }
        }
        v = index;
    }
    SetValue(v, true);
}

void SMARTSCROLL::Step(int32_t n) {
    int64_t target = 0;
    if (!possibleValues_.empty()) {
        // The index moves by n and step_ plays no part. The target is the possible value found
        // there, since SetValueMapped searches by value: from index 1 of 10, 20, 50 one step gives
        // 50, which maps to index 2.
        const int64_t index = std::max<int64_t>(0, std::min<int64_t>(max_, int64_t(value_) + n));
        target = size_t(index) < possibleValues_.size() ? possibleValues_[size_t(index)] : value_;
    } else if (divisorMode_) {
        const int64_t r = int64_t(max_) - min_;
        const int64_t d = step_;
        // step_ is the number of divisions here. Moving from the nearest division number keeps
        // rounding from piling up: in 0 to 100 with 3 divisions, 33 is division 1, and the next
        // steps give 67 and 100.
        target = r <= 0 ? min_ : min_ + ((((int64_t(value_) - min_) * d + r / 2) / r + n) * r + d / 2) / d;
    } else {
        target = int64_t(value_) + int64_t(n) * step_;
    }
    // Limits the 64-bit result before it is narrowed, so a huge step ends at the range's edge
    // instead of wrapping.
    target = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, target));
    SetValueMapped(int32_t(target));
    MarkLayoutDirty();
}

void SMARTSCROLL::SetRange(int32_t min, int32_t max) {
    // Returning for equal bounds also protects a value resting on a bound, which the reset below
    // would move to the minimum.
    if ((min == min_ && max == max_) || max < min) return;
    min_ = min;
    max_ = max;
    // The value is set directly, so neither the model is written nor ONCHANGE run.
    if (value_ <= min_ || value_ >= max_) value_ = min_;
    MarkLayoutDirty();
}

void SMARTSCROLL::SetLimits(const VARIANT& list) {
    if (list.GetType() != VT_LIST || list.GetList() == nullptr || list.GetList()->count != 2) return;
    const VARIANT* items = list.GetList()->GetItems();
    int32_t bounds[2] = {0, 1000};
    for (int i = 0; i < 2; ++i) {
        int32_t number = 0;
        const uint8_t type = items[i].GetType();
        // Each bound falls back separately: a 5 followed by a string gives 5 to 1000.
        if ((type == VT_INT || type == VT_INT64 || type == VT_DOUBLE) && items[i].ToInt(number)) bounds[i] = number;
    }
    SetRange(bounds[0], bounds[1]);
}

// --- The value model ---

void SMARTSCROLL::SetValueModel(IMODEL* model) {
    static const NAMED_ATOM valueModelName("VALUEMODEL");
    const uint32_t property = valueModelName.Get();
    valueModel_ = model;
    if (model == nullptr) {
        RemoveBinding(property);
        return;
    }
    SetBinding(std::make_unique<SMARTSCROLL_VALUE_VIEWER>(model, *this), property);
    // Bindings subscribe when the layer shows; a shown layer's element
    // follows its new model at once.
    KVUI_LAYER* layer = GetOwnerLayer();
    if (layer == nullptr || layer->ShowState() == 0) return;
    if (VIEWER* binding = GetPropertyBindings()->Find(this, property)) binding->Attach();
}

void SMARTSCROLL::ForgetValueModel(IMODEL* model) {
    // A model that was already replaced may die later, and must not clear its successor.
    if (model == valueModel_) valueModel_ = nullptr;
}

void SMARTSCROLL::OnModelChanged(IMODEL* model) {
    if (model == nullptr) return;
    if (auto* ranged = dynamic_cast<INT_MODEL*>(model)) {
        const int32_t min = ranged->GetMin();
        const int32_t max = ranged->GetMax();
        // The range is adopted before the value. In the other order a model moving to 0 to 2000
        // with value 1500 would be clamped to the old maximum of 1000, and that 1000 written back
        // to it.
        if (min != NO_RANGE && min <= max && (min != min_ || max != max_)) {
            min_ = min;
            max_ = max;
            // Unlike in SetRange, a value equal to a bound is kept.
            if (value_ < min_ || value_ > max_) value_ = min_;
            MarkLayoutDirty();
        }
    }
    // This set is not forced: the value is not snapped to the step, and outside edit mode it is
    // ignored while the thumb is held. A model value outside the range is clamped and written
    // back.
    SetValueMapped(ReadModelInt(model));
}
