/*
 * Builds bound models from run-time values, compiled expressions and boolean texts. The factories
 * switch on the model kind to pick a class: a constant model gets its starting value through a
 * conversion, a computed one gets an expression or a condition placed in its binding. While
 * viewers exist, the binding calls Recompute, which refreshes the cache that reads return; without
 * viewers a read evaluates afresh and leaves the cache alone. The tagged result says whether its
 * holder must destroy the model.
 */
#include "ui/description/values/typed_value_models.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/constant_bool_model.h"
#include "databind/datetime_value_model.h"
#include "databind/kind_defaults.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"

#include <cstdlib>
#include <new>

namespace {

// --- Expression results converted to the kinds' values ---
void Convert(const VARIANT& value, bool& out) { out = value.ToBool(); }
void Convert(const VARIANT& value, int32_t& out) { out = value.AsInt(); }
// A negative number wraps modulo 2^64, so -1 becomes 18446744073709551615.
void Convert(const VARIANT& value, uint64_t& out) { out = uint64_t(value.AsInt64()); }
void Convert(const VARIANT& value, double& out) { out = value.AsDouble(); }
// When the conversion fails, `out` is set again, so nothing a failed attempt may have written is
// kept; the overloads below do the same.
void Convert(const VARIANT& value, CSTRING& out) {
    if (!value.ToString(out)) out = CSTRING();
}
void Convert(const VARIANT& value, WSTRING& out) {
    if (!value.ToWString(out)) out = WSTRING();
}
void Convert(const VARIANT& value, DATETYPE& out) {
    if (!value.ToPackedDate(out)) out = DATETYPE();
}
// The fallback is the kind's default, the same value a new computed model's cache starts with.
void Convert(const VARIANT& value, TIMETYPE& out) {
    if (!value.ToTimeOfDay(out)) out = KindDefault<TIMETYPE>();
}
void Convert(const VARIANT& value, DATETIMETYPE& out) {
    if (!value.ToDateTime(out)) out = KindDefault<DATETIMETYPE>();
}
// The number counts as milliseconds; one that ToInt64Exact refuses gives a span of 0.
void Convert(const VARIANT& value, TIMESPAN& out) {
    int64_t milliseconds = 0;
    out = TIMESPAN(value.ToInt64Exact(milliseconds) ? milliseconds : 0);
}
void Convert(const VARIANT& value, GCOOR& out) {
    if (!value.ToGcoor(out)) out = KindDefault<GCOOR>();
}


// What the computed models share: the binding attached from the first
// viewer to the last. BASE is the model interface; the class below keeps
// the cached value and evaluates.
template <typename BASE>
class COMPUTED_MODEL_BASE : public BASE {
public:
    // The binding only stores the pointer here. It must not update before the derived class is
    // built, because Recompute is pure virtual at this level.
    COMPUTED_MODEL_BASE() : binding_(this) {}

    EXPRESSION_BINDING& GetBinding() { return binding_; }

    // Attaching comes before the viewer is entered: an evaluation during Attach fills the cache
    // while the list is still empty, so the new viewer is not notified by it and finds a fresh
    // cache once it is listed.
    void AddViewer(VIEWER* viewer, bool updateNow) override {
        // The first viewer attaches the binding, which evaluates when it
        // watches nothing yet.
        if (this->GetViewerList().GetCount() == 0 && !binding_.IsAttached()) binding_.Attach();
        IMODEL::AddViewer(viewer, updateNow);
    }
    // The viewer leaves first, so the count is the one after removal: going from 2 to 1 keeps the
    // binding, from 1 to 0 detaches it. From then on the cache may be out of date, and reads
    // evaluate for themselves.
    void RemoveViewer(VIEWER* viewer) override {
        IMODEL::RemoveViewer(viewer);
        if (this->GetViewerList().GetCount() == 0) binding_.Detach();
    }

    // Evaluates with the binding as the dependency collector and updates
    // the cache, notifying the viewers when the value changed.
    virtual void Recompute() = 0;

protected:
    // The embedded binding: a change of a model it read makes the model
    // evaluate again.
    class BINDING : public EXPRESSION_BINDING {
    public:
        explicit BINDING(COMPUTED_MODEL_BASE* owner) : owner_(owner) {}
        void Update() override { owner_->Recompute(); }
        using EXPRESSION_BINDING::Evaluate;

    private:
        COMPUTED_MODEL_BASE* owner_;
    };

    bool IsObserved() const { return this->GetViewerList().GetCount() > 0; }

    BINDING binding_;
};

// A computed model with a fixed value type. Its cache may be trusted only while the model is
// observed.
template <typename I>
class COMPUTED_VALUE_MODEL : public COMPUTED_MODEL_BASE<I> {
public:
    using T = typename I::VALUE_TYPE;

    COMPUTED_VALUE_MODEL() : cached_(KindDefault<T>()) {}

    T Get() override {
        if (this->IsObserved()) return cached_;
        VARIANT result;
        // Not the binding's own Evaluate, which collects dependencies: a read without viewers must
        // not start watching models.
        EvaluateBindingCells(this->binding_, result);
        T value = KindDefault<T>();
        Convert(result, value);
        result.Clear();
        return value;
    }
    void Set(MODEL_ARG<T>) override {}

    // The cache is stored before the viewers are told, because they are called synchronously and a
    // Get from one of them is answered from the cache. An equal result stops here: for an
    // expression like "a > 3", a change of a from 5 to 6 notifies nobody.
    void Recompute() override {
        VARIANT result;
        this->binding_.Evaluate(result);
        T value = KindDefault<T>();
        Convert(result, value);
        result.Clear();
        if (ValueEquals(value, cached_)) return;
        cached_ = value;
        this->NotifyViewers();
    }

private:
    T cached_;
};

// The computed model for the generic kind: the result keeps whatever type the expression gave. It
// stands only for the generic kind, so a request for int or text gets null and not a converted
// model.
class COMPUTED_VARIANT_MODEL : public COMPUTED_MODEL_BASE<UNTYPED_MODEL> {
public:
    ~COMPUTED_VARIANT_MODEL() override { cached_.Clear(); }

    IMODEL* AsKind(int32_t kind) override { return kind == MODEL_KIND_GENERIC ? this : nullptr; }
    bool HoldsValue() override { return true; }
    void GetValue(VARIANT& out) override {
        if (IsObserved()) {
            out.Assign(cached_);
            return;
        }
        VARIANT result;
        EvaluateBindingCells(binding_, result);
        out.Assign(result);
        result.Clear();
    }
    void SetValue(const VARIANT&) override {}

    void Recompute() override {
        VARIANT result;
        binding_.Evaluate(result);
        // Assign stores the result and reports whether it differed, which takes the place of the
        // ValueEquals test in the typed model.
        const bool changed = cached_.Assign(result);
        result.Clear();
        if (changed) NotifyViewers();
    }

private:
    VARIANT cached_;
};

// A condition that is not null wins, and `code` and `nameSpace` are then ignored; callers pass
// exactly one source.
template <typename M>
TAGGED_MODEL Computed(const VARIANT_LIST* code, const char* condition, KVUI_NAMESPACE* nameSpace) {
    M* model = new (std::nothrow) M();
    if (model == nullptr) return TAGGED_MODEL::Owned(nullptr);
    if (condition != nullptr) {
        model->GetBinding().SetCondition(condition);
    } else {
        model->GetBinding().SetExpression(code, nameSpace, false);
    }
    return TAGGED_MODEL::Owned(model);
}

// The value is set before the model is handed out, so no viewer can be notified of it.
template <typename M>
TAGGED_MODEL Constant(const VARIANT& value) {
    M* model = new (std::nothrow) M();
    if (model == nullptr) return TAGGED_MODEL::Owned(nullptr);
    typename M::T converted = KindDefault<typename M::T>();
    Convert(value, converted);
    model->Set(converted);
    return TAGGED_MODEL::Owned(model);
}

// An unsupported kind gives the word 0 and a failed allocation the word 1. Get() is null for both,
// so test that and not the word.
TAGGED_MODEL MakeComputed(int32_t kind, const VARIANT_LIST* code, const char* condition, KVUI_NAMESPACE* nameSpace) {
    switch (kind) {
    case MODEL_KIND_GENERIC: return Computed<COMPUTED_VARIANT_MODEL>(code, condition, nameSpace);
    case MODEL_KIND_BOOL:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>>>(code, condition, nameSpace);
    case MODEL_KIND_INT: return Computed<COMPUTED_VALUE_MODEL<INT_MODEL>>(code, condition, nameSpace);
    case MODEL_KIND_QWORD:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>>(code, condition, nameSpace);
    case MODEL_KIND_DOUBLE:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>>>(code, condition, nameSpace);
    case MODEL_KIND_CSTRING:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>>(code, condition, nameSpace);
    case MODEL_KIND_WSTRING:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>>(code, condition, nameSpace);
    case MODEL_KIND_DATE:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>>(code, condition, nameSpace);
    case MODEL_KIND_DATETIME:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>>(code, condition,
                                                                                              nameSpace);
    case MODEL_KIND_TIME:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>>(code, condition, nameSpace);
    case MODEL_KIND_TIMESPAN:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>>(code, condition, nameSpace);
    case MODEL_KIND_GCOOR:
        return Computed<COMPUTED_VALUE_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>>(code, condition, nameSpace);
    default: return TAGGED_MODEL();
    }
}

// The length is tested first because the text need not be 0-terminated; memcmp must not read past
// its end.
bool StartsWith(const CSTRING_REF& text, const char* prefix) {
    const int32_t length = int32_t(std::strlen(prefix));
    return text.length >= length && std::memcmp(text.text, prefix, size_t(length)) == 0;
}

}  // namespace

TAGGED_MODEL MakeConstantModel(int32_t kind, const VARIANT& value) {
    switch (kind) {
    // The generic kind stores the variant itself, with no conversion to a fixed type.
    case MODEL_KIND_GENERIC: {
        VARIANT_MODEL* model = new (std::nothrow) VARIANT_MODEL();
        if (model != nullptr) model->SetValue(value);
        return TAGGED_MODEL::Owned(model);
    }
    case MODEL_KIND_BOOL: return Constant<BOOL_VALUE_MODEL>(value);
    case MODEL_KIND_INT: return Constant<INT_VALUE_MODEL>(value);
    case MODEL_KIND_QWORD: return Constant<QWORD_VALUE_MODEL>(value);
    case MODEL_KIND_DOUBLE: return Constant<DOUBLE_VALUE_MODEL>(value);
    case MODEL_KIND_CSTRING: return Constant<CSTRING_VALUE_MODEL>(value);
    case MODEL_KIND_WSTRING: return Constant<WSTRING_VALUE_MODEL>(value);
    case MODEL_KIND_DATE: return Constant<DATE_VALUE_MODEL>(value);
    case MODEL_KIND_DATETIME: return Constant<DATETIME_VALUE_MODEL>(value);
    case MODEL_KIND_TIME: return Constant<TIME_VALUE_MODEL>(value);
    case MODEL_KIND_TIMESPAN: return Constant<TIMESPAN_VALUE_MODEL>(value);
    case MODEL_KIND_GCOOR: return Constant<GCOOR_VALUE_MODEL>(value);
    default: return TAGGED_MODEL();
    }
}

TAGGED_MODEL MakeComputedModel(int32_t kind, const VARIANT_LIST* code, KVUI_NAMESPACE* nameSpace) {
    return MakeComputed(kind, code, nullptr, nameSpace);
}

TAGGED_MODEL MakeConditionModel(const char* condition) {
    // Null becomes "" because a null condition would send Computed down the expression path with
    // no code.
    return MakeComputed(MODEL_KIND_BOOL, nullptr, condition != nullptr ? condition : "", nullptr);
}

TAGGED_MODEL MakeComputedOrConstantModel(int32_t kind, const VARIANT& value) {
    if (value.GetType() == VT_CODE) return MakeComputedModel(kind, value.GetList(), GetGlobalUiNamespace());
    return MakeConstantModel(kind, value);
}

// Takes one token and ignores what follows it. `out` is set to nil before the early return, so an
// old value never survives empty input.
void ReadValueToken(const CSTRING_REF& text, VARIANT& out) {
    out.SetNil();
    if (text.text == nullptr || text.length <= 0) return;
    UI_PARSER parser(GetGlobalUiNamespace());
    parser.UseText(text.text, text.length);
    VARIANT cell;
    parser.ReadExpressionToken(cell, nullptr);
    out.MoveAssign(cell);
}

// The prefix is cut off before the "(" test, so "boolexpr:(...)" is read as a token just like
// "(...)", and only a marked text without the parenthesis becomes a condition.
TAGGED_MODEL MakeBoolModelFromText(const CSTRING_REF& source) {
    static constexpr char PREFIX[] = "boolexpr:";
    CSTRING_REF text = source.text != nullptr ? source : CSTRING_REF("", 0);
    const bool marked = StartsWith(text, PREFIX);
    // sizeof counts the terminator, so 10 - 1 = 9 characters are skipped: "boolexpr:a & b" leaves
    // "a & b" with length 5.
    if (marked) text = CSTRING_REF(text.text + sizeof(PREFIX) - 1, text.length - int32_t(sizeof(PREFIX) - 1));
    if (text.length > 0 && text.text[0] == '(') {
        VARIANT value;
        ReadValueToken(text, value);
        TAGGED_MODEL model = value.GetType() == VT_CODE
                                 ? MakeComputedModel(MODEL_KIND_BOOL, value.GetList(), GetGlobalUiNamespace())
                                 : TAGGED_MODEL::Borrowed(GetConstantBoolModel(value.ToBool() ? 1 : 0));
        // Cleared only after the model is made, since the code list passed to it comes from this
        // variant.
        value.Clear();
        return model;
    }
    // The source may lack a terminator, which both the condition text and strtol need.
    const CSTRING terminated = CSTRING::ConstructFromChars(text.text, text.length);
    if (marked) return MakeConditionModel(terminated.GetText());
    bool truth;
    // Only the first character counts here. Other texts go to strtol: "12px" gives 12 and so true,
    // while "0", "no" and the empty text give 0 and so false.
    if (text.length > 0 && text.text[0] == 'f') {
        truth = false;
    } else if (text.length > 0 && text.text[0] == 't') {
        truth = true;
    } else {
        truth = std::strtol(terminated.GetText(), nullptr, 10) != 0;
    }
    // Borrowed leaves bit 0 clear, so dropping the holder does not delete a constant that other
    // cells share.
    return TAGGED_MODEL::Borrowed(GetConstantBoolModel(truth ? 1 : 0));
}
