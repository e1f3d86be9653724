/*
 * Presents one variant as models of several kinds, each converting on Get and storing through the
 * variant's setters on Set. The generic model finds a view by walking a chain, which is extended
 * at its end when no view of the kind is there yet. A write through a view changes the shared
 * variant; while that is watched, the notification comes back to the generic model, which tells
 * its own viewers and then passes the call down the chain. Deletion runs down the same chain.
 */
#include "basic/value_object_model.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "basic/variant.h"

namespace {

// The typed view of one kind over the value object's variant: Get converts
// the variant, Set stores into it (the variant's watch notifies).
template <typename BASE>
class VALUE_OBJECT_VIEW : public BASE, public VALUE_OBJECT_TYPED_MODEL {
public:
    using T = typename BASE::VALUE_TYPE;

    explicit VALUE_OBJECT_VIEW(VALUE_OBJECT_MODEL* generic) : VALUE_OBJECT_TYPED_MODEL(generic) {}
    // The next view goes before this one's viewers are told.
    ~VALUE_OBJECT_VIEW() override { DeleteNext(); }

    IMODEL* AsModel() override { return this; }
    void NotifyViewers() override {
        BASE::NotifyViewers();
        NotifyNext();
    }
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        // A view has no named members. A request without a name asks for the same value in another
        // kind, searched from this view onward.
        if (name != nullptr && length > 0 && name[0] != '\0') return nullptr;
        return FindView(kind);
    }
    T Get() override;
    void Set(MODEL_ARG<T> value) override;
};

using BOOL_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
using INT_VIEW = VALUE_OBJECT_VIEW<INT_MODEL>;
using QWORD_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
using DOUBLE_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
using CSTRING_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
using WSTRING_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
using TIMESPAN_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
using GCOOR_VIEW = VALUE_OBJECT_VIEW<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;

template <> bool BOOL_VIEW::Get() { return Value().ToBool(); }
template <> void BOOL_VIEW::Set(bool value) { Value().SetInt(value ? 1 : 0); }

template <> int32_t INT_VIEW::Get() {
    int32_t value = 0;
    return Value().ToInt(value) ? value : 0;
}
template <> void INT_VIEW::Set(int32_t value) { Value().SetInt(value); }

template <> uint64_t QWORD_VIEW::Get() { return static_cast<uint64_t>(Value().AsInt64()); }
// The cast keeps all 64 bits: the largest uint64_t is stored as -1, and the cast in Get turns -1
// back into it.
template <> void QWORD_VIEW::Set(uint64_t value) { Value().SetInt64(static_cast<int64_t>(value)); }

template <> double DOUBLE_VIEW::Get() { return Value().AsDouble(); }
template <> void DOUBLE_VIEW::Set(double value) { Value().SetDouble(value); }

template <> CSTRING CSTRING_VIEW::Get() {
    CSTRING text;
    // A failed conversion gives a new empty text rather than whatever ToString left in the local.
    if (!Value().ToString(text)) return CSTRING();
    return text;
}
template <> void CSTRING_VIEW::Set(const CSTRING& value) { Value().SetString(value.GetText(), VT_TEXT); }

template <> WSTRING WSTRING_VIEW::Get() {
    WSTRING text;
    if (!Value().ToWString(text)) return WSTRING();
    return text;
}
template <> void WSTRING_VIEW::Set(const WSTRING& value) { Value().SetWString(value.GetText()); }

template <> TIMESPAN TIMESPAN_VIEW::Get() {
    const VARIANT& value = Value();
    // Only integers count as a time span; a double or a text reads as 0, with no conversion tried.
    if (value.GetType() == VT_INT) return TIMESPAN(value.GetInt());
    if (value.GetType() == VT_INT64) return TIMESPAN(value.AsInt64());
    return TIMESPAN(0);
}
template <> void TIMESPAN_VIEW::Set(const TIMESPAN& value) { Value().SetInt64(value.value); }

template <> GCOOR GCOOR_VIEW::Get() {
    GCOOR position;
    // Preset, so that fields which ToGcoor does not fill read as UNSET.
    position.longitude = GCOOR::UNSET;
    position.latitude = GCOOR::UNSET;
    Value().ToGcoor(position);
    return position;
}
// Packed as the variants hold coordinates: the first field in the high
// word, the second in the low word.
template <> void GCOOR_VIEW::Set(const GCOOR& value) {
    // The inner uint32_t casts stop a negative field from spreading its sign: longitude 1 and
    // latitude -1 give 0x00000001FFFFFFFF, where a sign-extended latitude would set the whole high
    // word.
    const uint64_t packed = (uint64_t(uint32_t(value.longitude)) << 32) | uint32_t(value.latitude);
    Value().SetInt64(static_cast<int64_t>(packed));
}

}  // namespace

// --- VALUE_OBJECT_MODEL ------------------------------------------------------

VALUE_OBJECT_MODEL::~VALUE_OBJECT_MODEL() {
    VALUE_OBJECT_TYPED_MODEL* first = firstView_;
    // Unlinked before the delete, so that nothing reached from the views' destructors finds a view
    // that is being destroyed.
    firstView_ = nullptr;
    delete first;
}

void VALUE_OBJECT_MODEL::NotifyViewers() {
    UNTYPED_MODEL::NotifyViewers();
    if (firstView_ != nullptr) firstView_->AsModel()->NotifyViewers();
}

IMODEL* VALUE_OBJECT_MODEL::AsKind(int32_t kind) {
    if (kind == MODEL_KIND_GENERIC) return this;
    if (firstView_ == nullptr) {
        firstView_ = CreateTypedView(kind);
        if (firstView_ == nullptr) return nullptr;
    }
    return firstView_->FindView(kind);
}

void VALUE_OBJECT_MODEL::GetValue(VARIANT& out) { out.InitCopy(*value_); }

void VALUE_OBJECT_MODEL::SetValue(const VARIANT& value) { value_->Assign(value); }

// Only makes the view; AsKind and FindView link it into the chain, which then owns it. Each case
// must give a view whose GetKind is the requested kind, or FindView would go on adding views.
VALUE_OBJECT_TYPED_MODEL* VALUE_OBJECT_MODEL::CreateTypedView(int32_t kind) {
    switch (kind) {
    case MODEL_KIND_BOOL: return new BOOL_VIEW(this);
    case MODEL_KIND_INT: return new INT_VIEW(this);
    case MODEL_KIND_QWORD: return new QWORD_VIEW(this);
    case MODEL_KIND_DOUBLE: return new DOUBLE_VIEW(this);
    case MODEL_KIND_CSTRING: return new CSTRING_VIEW(this);
    case MODEL_KIND_WSTRING: return new WSTRING_VIEW(this);
    case MODEL_KIND_TIMESPAN: return new TIMESPAN_VIEW(this);
    case MODEL_KIND_GCOOR: return new GCOOR_VIEW(this);
    default: return nullptr;
    }
}

// --- VALUE_OBJECT_TYPED_MODEL ------------------------------------------------

VALUE_OBJECT_TYPED_MODEL::~VALUE_OBJECT_TYPED_MODEL() { DeleteNext(); }

IMODEL* VALUE_OBJECT_TYPED_MODEL::FindView(int32_t kind) {
    IMODEL* self = AsModel();
    if (self->GetKind() == kind) return self;
    if (next_ == nullptr) {
        next_ = generic_->CreateTypedView(kind);
        if (next_ == nullptr) return nullptr;
    }
    return next_->FindView(kind);
}

void VALUE_OBJECT_TYPED_MODEL::NotifyNext() {
    if (next_ != nullptr) next_->AsModel()->NotifyViewers();
}

void VALUE_OBJECT_TYPED_MODEL::DeleteNext() {
    VALUE_OBJECT_TYPED_MODEL* next = next_;
    next_ = nullptr;
    delete next;
}
