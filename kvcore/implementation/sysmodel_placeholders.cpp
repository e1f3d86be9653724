/*
 * Serves shared placeholder models: the constructor makes one object for each supported kind, and
 * Choose hands out a plain pointer to it, so callers asking for the same kind get the same object.
 * Because an earlier caller may have changed that object, Choose marks most placeholders not valid
 * again before returning them. The int placeholder leads back into Choose through GetMember, which
 * lets a path resolve member by member below a dropped name. The set keeps ownership, so the
 * pointers must not be used after it is destroyed.
 */
#include "kvcore/implementation/sysmodel_placeholders.h"

#include "databind/call_model.h"
#include "databind/datetime_value_model.h"
#include "databind/empty_list_model.h"
#include "databind/value_models.h"

#include <cstring>

// The int placeholder: reads 0, ignores sets, and answers every member
// path with the placeholder of the requested kind, so that a longer path
// below a dropped model resolves too.
class ZERO_INT_MODEL : public INT_MODEL {
public:
    explicit ZERO_INT_MODEL(SYSMODEL_PLACEHOLDERS& set) : set_(set) {}

    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        return set_.Choose(name, length, kind);
    }
    int32_t Get() override { return 0; }
    void Set(int32_t) override {}

private:
    SYSMODEL_PLACEHOLDERS& set_;
};

namespace {

// The call placeholder's command: no arguments, does nothing.
class NOTHING_CALL_FUNCTOR : public CALL_FUNCTOR {
public:
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 0;
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS&) override { return 0; }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }
};

constexpr char AVAILABLE_SUFFIX[] = "._available";
// sizeof counts the closing zero, so one is taken off: 11 characters are compared, the dot
// included.
constexpr int32_t AVAILABLE_LENGTH = int32_t(sizeof AVAILABLE_SUFFIX - 1);

// Writable for the change, read-only again afterwards.
template <typename MODEL, typename T>
MODEL* Reset(MODEL* model, const T& value) {
    model->SetReadOnly(false);
    model->Set(value);
    // Comes after Set, so that the model ends up not valid whatever Set does to that flag.
    model->SetValid(false);
    model->SetReadOnly(true);
    return model;
}

// For the date and time kinds: no value is written here, only the valid flag changes.
template <typename MODEL>
MODEL* MarkNotValid(MODEL* model) {
    model->SetReadOnly(false);
    model->SetValid(false);
    model->SetReadOnly(true);
    return model;
}

// Returns its argument so that it can wrap the allocations in the constructor's initializer list.
template <typename MODEL>
MODEL* MakeReadOnly(MODEL* model) {
    model->SetReadOnly(true);
    return model;
}

}  // namespace

// int_ receives a reference to this set while the set is still being built; it only stores it and
// first uses it in GetMember.
SYSMODEL_PLACEHOLDERS::SYSMODEL_PLACEHOLDERS()
    : int_(new ZERO_INT_MODEL(*this)),
      call_(new CALL_MODEL(std::make_unique<NOTHING_CALL_FUNCTOR>())),
      bool_(MakeReadOnly(new BOOL_VALUE_MODEL())),
      double_(MakeReadOnly(new DOUBLE_VALUE_MODEL())),
      text_(MakeReadOnly(new CSTRING_VALUE_MODEL())),
      wideText_(MakeReadOnly(new WSTRING_VALUE_MODEL())),
      date_(MakeReadOnly(new DATE_VALUE_MODEL())),
      dateTime_(MakeReadOnly(new DATETIME_VALUE_MODEL())),
      time_(MakeReadOnly(new TIME_VALUE_MODEL())),
      timeSpan_(MakeReadOnly(new TIMESPAN_VALUE_MODEL())),
      list_(new EMPTY_LIST_MODEL()) {}

// Defined here because unique_ptr needs the complete model types to delete them, and the header
// only declares their names.
SYSMODEL_PLACEHOLDERS::~SYSMODEL_PLACEHOLDERS() = default;

IMODEL* SYSMODEL_PLACEHOLDERS::Choose(const char* path, int32_t length, int32_t kind) {
    // The length test comes first, so the compare cannot start before the path: "a.b._available"
    // has 14 characters and is compared from offset 3. The suffix wins over the kind, so a request
    // for a list gets the bool model here too.
    if (length >= AVAILABLE_LENGTH &&
        std::memcmp(path + length - AVAILABLE_LENGTH, AVAILABLE_SUFFIX, size_t(AVAILABLE_LENGTH)) == 0) {
        bool_->SetReadOnly(false);
        bool_->Set(false);
        bool_->SetReadOnly(true);
        return bool_.get();
    }
    switch (kind) {
        case MODEL_KIND_GENERIC:
        case MODEL_KIND_INT:
            // Needs no reset, since its Set does nothing and Get has a fixed answer.
            return int_.get();
        case MODEL_KIND_CALL:
            call_->SetValid(false);
            return call_.get();
        case MODEL_KIND_BOOL:
            return Reset(bool_.get(), false);
        case MODEL_KIND_DOUBLE:
            return Reset(double_.get(), 0.0);
        case MODEL_KIND_CSTRING:
            return Reset(text_.get(), CSTRING());
        case MODEL_KIND_WSTRING:
            return Reset(wideText_.get(), WSTRING());
        case MODEL_KIND_DATE:
            return MarkNotValid(date_.get());
        case MODEL_KIND_DATETIME:
            return MarkNotValid(dateTime_.get());
        case MODEL_KIND_TIME:
            return MarkNotValid(time_.get());
        case MODEL_KIND_TIMESPAN:
            return MarkNotValid(timeSpan_.get());
        case MODEL_KIND_LIST:
            list_->SetValid(false);
            return list_.get();
        default:
            return nullptr;
    }
}
