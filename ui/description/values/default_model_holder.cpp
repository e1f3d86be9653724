/*
 * Keeps one model for each supported kind, holding that kind's default, and hands it out by kind
 * number. The value models are made read-only while the set is built, because all callers share
 * the same objects. The command model needs no such lock, as its command does nothing.
 */
#include "ui/description/values/default_model_holder.h"

#include "databind/call_model.h"
#include "databind/value_models.h"
#include "ui/description/typed_call_adapter.h"

#include <memory>

namespace {

// The holder's command: no slots, does nothing.
class NO_OPERATION : public TYPED_CALL_ADAPTER {
public:
    void GetSignature(int16_t* slotCount, int16_t* requiredCount) override {
        *slotCount = 0;
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS&) override { return 0; }
    int32_t GetSlotType(int32_t) override { return 0; }
};

}  // namespace

// In the holder's order; members are destroyed in the reverse one.
struct DEFAULT_MODEL_HOLDER::MODELS {
    INT_VALUE_MODEL intModel;
    BOOL_VALUE_MODEL boolModel;
    QWORD_VALUE_MODEL qwordModel;
    WSTRING_VALUE_MODEL wideTextModel;
    CSTRING_VALUE_MODEL textModel;
    TIMESPAN_VALUE_MODEL timeSpanModel;
    DATE_VALUE_MODEL dateModel;
    TIME_VALUE_MODEL timeModel;
    GCOOR_VALUE_MODEL gcoorModel;
    // The call model receives its command through a unique_ptr, so the command is not shared with
    // another model.
    CALL_MODEL callModel{std::make_unique<NO_OPERATION>()};

    MODELS() {
        // The others start at their kind's default already (time -1, the
        // coordinate unset in both words).
        boolModel.Set(true);
        // The locks come after the bool has been given its value, true, which differs from the
        // kind's own default.
        intModel.SetReadOnly(true);
        boolModel.SetReadOnly(true);
        qwordModel.SetReadOnly(true);
        wideTextModel.SetReadOnly(true);
        textModel.SetReadOnly(true);
        timeSpanModel.SetReadOnly(true);
        dateModel.SetReadOnly(true);
        timeModel.SetReadOnly(true);
        gcoorModel.SetReadOnly(true);
    }
};

// The holder is built on the first call and lives until the program's statics are destroyed;
// pointers to its models must not be used after that.
DEFAULT_MODEL_HOLDER& DEFAULT_MODEL_HOLDER::Get() {
    static DEFAULT_MODEL_HOLDER holder;
    return holder;
}

DEFAULT_MODEL_HOLDER::DEFAULT_MODEL_HOLDER() : models_(new MODELS()) {}

// Defined below MODELS, so the type is complete where the holder's members are destroyed.
DEFAULT_MODEL_HOLDER::~DEFAULT_MODEL_HOLDER() = default;

// The models stay the holder's property, so callers must not delete them. The generic kind shares
// the int model: both requests return the same pointer. An unknown kind gives null, which callers
// have to expect.
IMODEL* DEFAULT_MODEL_HOLDER::GetTypedView(int32_t valueType) {
    switch (valueType) {
    case MODEL_KIND_GENERIC:
    case MODEL_KIND_INT: return &models_->intModel;
    case MODEL_KIND_CALL: return &models_->callModel;
    case MODEL_KIND_BOOL: return &models_->boolModel;
    case MODEL_KIND_QWORD: return &models_->qwordModel;
    case MODEL_KIND_CSTRING: return &models_->textModel;
    case MODEL_KIND_WSTRING: return &models_->wideTextModel;
    case MODEL_KIND_DATE: return &models_->dateModel;
    case MODEL_KIND_TIME: return &models_->timeModel;
    case MODEL_KIND_TIMESPAN: return &models_->timeSpanModel;
    case MODEL_KIND_GCOOR: return &models_->gcoorModel;
    default: return nullptr;
    }
}
