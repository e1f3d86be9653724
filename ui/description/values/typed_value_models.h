// The models that value kinds make from values: constant models that hold
// a value and tell their viewers when a set changes it, and computed models
// whose value is a UI expression, evaluated only while somebody watches
// (the first viewer attaches the expression's binding, every change of a
// model it read re-evaluates it, the last viewer detaches it; read without
// viewers, the expression runs on each read). Computed models ignore sets.
//
// Also the getter/setter text model, the function-backed bool model and
// the boolean text rule. Main thread only; notifications are synchronous.
#pragma once

#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "ui/description/values/tagged_model.h"

#include <cstdint>
#include <cstring>
#include <new>

class KVUI_NAMESPACE;
class VARIANT;
struct VARIANT_LIST;

// A constant model of the model kind (0 and 2 to 12) holding the value
// converted to it; no model for other kinds.
TAGGED_MODEL MakeConstantModel(int32_t kind, const VARIANT& value);
// A computed model of the kind (0 and 2 to 12) following the compiled
// code, whose names resolve in the namespace (null: at run time).
TAGGED_MODEL MakeComputedModel(int32_t kind, const VARIANT_LIST* code, KVUI_NAMESPACE* nameSpace);
// A computed bool model following a condition text ("a & b | !c").
TAGGED_MODEL MakeConditionModel(const char* condition);
// Compiled code (type 14) gives a computed model in the screen's default
// namespace, any other value a constant model.
TAGGED_MODEL MakeComputedOrConstantModel(int32_t kind, const VARIANT& value);
// The boolean text rule: "boolexpr:" marks a condition; a text beginning
// with "(" is read as one value token (compiled code: computed; any other
// value: the constant of its truth); a marked text is a condition; else a
// shared constant: false for "f...", true for "t...", otherwise the truth
// of the leading decimal number.
TAGGED_MODEL MakeBoolModelFromText(const CSTRING_REF& text);
// Reads the text as one value token of the expression language into `out`
// (a live variant): a parenthesised expression becomes compiled code, not
// run. Empty text gives nil.
void ReadValueToken(const CSTRING_REF& text, VARIANT& out);

// A narrow text model whose value lives in a target object, read through
// a getter and written through a setter. Without a target it reads as
// empty and ignores sets; a set of the text it already has calls no
// setter and notifies nobody.
template <typename OWNER>
class GETTER_SETTER_TEXT_MODEL : public SOME_MODEL<CSTRING, MODEL_KIND_CSTRING> {
public:
    using GETTER = CSTRING (OWNER::*)();
    using SETTER = void (OWNER::*)(const CSTRING&);

    GETTER_SETTER_TEXT_MODEL(OWNER* target, GETTER getter, SETTER setter)
        : target_(target), getter_(getter), setter_(setter) {}

    CSTRING Get() override { return target_ != nullptr && getter_ != nullptr ? (target_->*getter_)() : CSTRING(); }
    void Set(const CSTRING& value) override {
        if (target_ == nullptr || setter_ == nullptr) return;
        if (std::strcmp(Get().GetText(), value.GetText()) == 0) return;
        (target_->*setter_)(value);
        NotifyViewers();
    }

private:
    OWNER* target_;
    GETTER getter_;
    SETTER setter_;
};

// A bool model whose value is predicate(owner); sets are ignored.
template <typename OWNER>
class FUNCTION_BOOL_MODEL : public SOME_MODEL<bool, MODEL_KIND_BOOL> {
public:
    using PREDICATE = bool (*)(const OWNER*);

    FUNCTION_BOOL_MODEL(const OWNER* owner, PREDICATE predicate) : owner_(owner), predicate_(predicate) {}

    bool Get() override { return predicate_(owner_); }
    void Set(bool) override {}

    // The model in the owner's tagged slot, made on the first request; the
    // slot's two flag bits stay as they were. Null when it cannot be made.
    static FUNCTION_BOOL_MODEL* GetOrCreate(uintptr_t& slot, const OWNER* owner, PREDICATE predicate) {
        constexpr uintptr_t FLAGS = 3;
        if (auto* model = reinterpret_cast<FUNCTION_BOOL_MODEL*>(slot & ~FLAGS)) return model;
        auto* model = new (std::nothrow) FUNCTION_BOOL_MODEL(owner, predicate);
        if (model != nullptr) slot = reinterpret_cast<uintptr_t>(model) | (slot & FLAGS);
        return model;
    }

private:
    const OWNER* owner_;
    PREDICATE predicate_;
};
