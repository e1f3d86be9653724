// MEMBER_MODEL: a typed model that holds no value of its own: it reads and
// writes a field of its owner through two callables bound to the owner.
// Viewers bind to it like to any model of its kind; they hear of changes
// made through Set, and of direct changes of the field only when the owner
// calls NotifyViewers on the model itself.
//
// Set compares the new value with what the getter answers now (never with
// a cached copy): an equal value calls no setter and notifies nobody.
// Without an owner the model reads the kind's empty value and ignores
// writes; without a setter it is read-only. The model never owns its
// owner. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "databind/value_models.h"

#include <functional>
#include <utility>

// How a member model compares a written value with the current one.
template <typename T>
struct MEMBER_VALUE_EQUALS {
    static bool Equal(const T& a, const T& b) { return a == b; }
};

// Exact, unit by unit: a text that differs only in letter case is a change.
template <>
struct MEMBER_VALUE_EQUALS<WSTRING> {
    static bool Equal(const WSTRING& a, const WSTRING& b) {
        const int32_t length = a.GetLength();
        if (length != b.GetLength()) return false;
        const char16_t* x = a.GetText();
        const char16_t* y = b.GetText();
        for (int32_t i = 0; i < length; ++i) {
            if (x[i] != y[i]) return false;
        }
        return true;
    }
};

template <typename OWNER, typename BASE>
class MEMBER_MODEL : public BASE {
public:
    using VALUE = typename BASE::VALUE_TYPE;
    using GETTER = std::function<VALUE(OWNER&)>;
    using SETTER = std::function<void(OWNER&, MODEL_ARG<VALUE>)>;

    // owner (borrowed) may be null; a null setter makes the model read-only.
    MEMBER_MODEL(OWNER* owner, GETTER getter, SETTER setter = nullptr)
        : owner_(owner), getter_(std::move(getter)), setter_(std::move(setter)) {}

    VALUE Get() override { return owner_ != nullptr && getter_ ? getter_(*owner_) : VALUE(); }

    void Set(MODEL_ARG<VALUE> value) override {
        if (owner_ == nullptr || !setter_) return;
        if (MEMBER_VALUE_EQUALS<VALUE>::Equal(Get(), value)) return;
        setter_(*owner_, value);
        this->NotifyViewers();
    }

    OWNER* GetOwner() const { return owner_; }

private:
    OWNER* owner_;
    GETTER getter_;
    SETTER setter_;
};

template <typename OWNER>
using MEMBER_BOOL_MODEL = MEMBER_MODEL<OWNER, SOME_MODEL<bool, MODEL_KIND_BOOL>>;
template <typename OWNER>
using MEMBER_INT_MODEL = MEMBER_MODEL<OWNER, INT_MODEL>;
// A text model of the value-holding kind whose own stored text stays empty.
template <typename OWNER>
using MEMBER_WSTRING_MODEL = MEMBER_MODEL<OWNER, WSTRING_VALUE_MODEL>;
