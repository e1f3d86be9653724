// VARIANT exchange with the typed models of the data-binding layer.
#include "basic/variant.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/some_model.h"
#include "basic/untyped_model.h"
#include "basic/kvstring.h"

#include <cstring>

namespace {

// The coordinate packed as variants hold it: first field high, second low.
int64_t PackGcoor(const GCOOR& position) {
    // The casts to uint32_t stop a negative latitude from spreading its sign into the high half:
    // longitude 1 and latitude -1 pack to 0x00000001FFFFFFFF.
    return static_cast<int64_t>((uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
}

}  // namespace

// The kind chooses the typed model to cast to, and a failed cast counts as not equal. The variant
// is then converted to the model's type, so text "12" equals an int model of 12; a conversion that
// reports failure also means not equal.
bool VARIANT::EqualsValue(IMODEL* model) const {
    if (model == nullptr) return false;
    switch (model->GetKind()) {
    case MODEL_KIND_GENERIC: {
        auto* untyped = dynamic_cast<UNTYPED_MODEL*>(model);
        if (untyped == nullptr || !untyped->HoldsValue()) return false;
        VARIANT value;
        untyped->GetValue(value);
        // The types must match as well, because Compare alone treats int 1 and double 1.0 as
        // equal. The result is taken before value is cleared.
        const bool equal = value.type_ == type_ && Compare(*this, value) == 0;
        value.Clear();
        return equal;
    }
    case MODEL_KIND_BOOL:
        if (auto* typed = dynamic_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)) {
            // Only a 32-bit int can match, and a non-zero one counts as true, so 5 equals a model
            // holding true.
            return type_ == VT_INT && (GetInt() != 0) == typed->Get();
        }
        return false;
    case MODEL_KIND_INT:
        // AsInt reports no failure, so nil and other types it has no case for equal a model of 0.
        if (auto* typed = dynamic_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(model)) return AsInt() == typed->Get();
        return false;
    case MODEL_KIND_QWORD:
        if (auto* typed = dynamic_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(model)) {
            int64_t value = 0;
            return ToInt64(value) && static_cast<uint64_t>(value) == typed->Get();
        }
        return false;
    case MODEL_KIND_DOUBLE:
        if (auto* typed = dynamic_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(model)) {
            double value = 0;
            return ToDouble(value) && value == typed->Get();
        }
        return false;
    case MODEL_KIND_CSTRING:
        if (auto* typed = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)) {
            const CSTRING held = typed->Get();
            // Text is compared in place, with null counting as empty; other types are first
            // printed by ToString, so int 7 equals the text "7".
            if (type_ == VT_TEXT) return std::strcmp(GetText() != nullptr ? GetText() : "", held.GetText()) == 0;
            CSTRING text;
            return ToString(text) && std::strcmp(text.GetText(), held.GetText()) == 0;
        }
        return false;
    case MODEL_KIND_WSTRING:
        if (auto* typed = dynamic_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)) {
            const WSTRING held = typed->Get();
            if (type_ == VT_WTEXT) return held.Compare(GetWText() != nullptr ? GetWText() : u"") == 0;
            WSTRING text;
            return ToWString(text) && held.Equals(text);
        }
        return false;
    case MODEL_KIND_DATE:
        if (auto* typed = dynamic_cast<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>*>(model)) {
            DATETYPE date;
            return ToPackedDate(date) && date.GetPacked() == typed->Get().GetPacked();
        }
        return false;
    case MODEL_KIND_TIME:
        if (auto* typed = dynamic_cast<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>*>(model)) {
            TIMETYPE time;
            return ToTimeOfDay(time) && time.value == typed->Get().value;
        }
        return false;
    case MODEL_KIND_TIMESPAN:
        if (auto* typed = dynamic_cast<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>*>(model)) {
            int64_t value = 0;
            // Uses the exact conversion, so a double never equals a time span, though it can equal
            // a 64-bit model.
            return ToInt64Exact(value) && value == typed->Get().value;
        }
        return false;
    case MODEL_KIND_GCOOR:
        if (auto* typed = dynamic_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(model)) {
            GCOOR position;
            const GCOOR held = typed->Get();
            return ToGcoor(position) && position.longitude == held.longitude && position.latitude == held.latitude;
        }
        return false;
    default:
        return false;
    }
}

// Converts the variant to the model's type and sets it. Where the conversion reports failure the
// model stays as it was, but bool, int and date-time models are set whatever the variant's type. A
// null model, or one whose cast fails, is ignored. invert affects bool models only.
void VARIANT::StoreToValue(IMODEL* model, bool invert) const {
    if (model == nullptr) return;
    switch (model->GetKind()) {
    case MODEL_KIND_GENERIC:
        if (auto* untyped = dynamic_cast<UNTYPED_MODEL*>(model)) {
            if (untyped->HoldsValue()) untyped->SetValue(*this);
        }
        break;
    case MODEL_KIND_BOOL:
        // An exclusive or: with invert set, a true variant stores false and nil stores true.
        if (auto* typed = dynamic_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)) typed->Set(invert != ToBool());
        break;
    case MODEL_KIND_INT:
        if (auto* typed = dynamic_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(model)) typed->Set(AsInt());
        break;
    case MODEL_KIND_QWORD:
        if (auto* typed = dynamic_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(model)) {
            int64_t value = 0;
            if (ToInt64(value)) typed->Set(static_cast<uint64_t>(value));
        }
        break;
    case MODEL_KIND_DOUBLE:
        if (auto* typed = dynamic_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(model)) {
            double value = 0;
            if (ToDouble(value)) typed->Set(value);
        }
        break;
    case MODEL_KIND_CSTRING:
        if (auto* typed = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)) {
            CSTRING text;
            if (ToString(text)) typed->Set(text);
        }
        break;
    case MODEL_KIND_WSTRING:
        if (auto* typed = dynamic_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)) {
            WSTRING text;
            if (ToWString(text)) typed->Set(text);
        }
        break;
    case MODEL_KIND_DATE:
        if (auto* typed = dynamic_cast<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>*>(model)) {
            DATETYPE date;
            if (ToPackedDate(date)) typed->Set(date);
        }
        break;
    case MODEL_KIND_DATETIME:
        if (auto* typed = dynamic_cast<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>*>(model)) {
            DATETIMETYPE value;   // date unset
            // The value starts out unset and is set on the model even when the variant is not an
            // integer, so storing nil clears the model's date and time instead of keeping them.
            value.time.value = -1;   // time unset
            if (type_ == VT_INT || type_ == VT_INT64) {
                value.SetFromUnixSeconds(static_cast<uint32_t>(static_cast<uint64_t>(AsInt64())));
            }
            typed->Set(value);
        }
        break;
    case MODEL_KIND_TIME:
        if (auto* typed = dynamic_cast<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>*>(model)) {
            TIMETYPE time;
            if (ToTimeOfDay(time)) typed->Set(time);
        }
        break;
    case MODEL_KIND_TIMESPAN:
        if (auto* typed = dynamic_cast<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>*>(model)) {
            int64_t value = 0;
            if (ToInt64Exact(value)) typed->Set(TIMESPAN(value));
        }
        break;
    case MODEL_KIND_GCOOR:
        if (auto* typed = dynamic_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(model)) {
            GCOOR position;
            if (ToGcoor(position)) typed->Set(position);
        }
        break;
    default:
        break;
    }
}

// The counterpart of StoreToValue. flag has two uses: it inverts a bool model, and it swaps the
// width of string models, so narrow text loads as wide and wide as narrow. Other kinds ignore it.
// The result is that of the setter used; a null model gives false and leaves the variant alone.
bool VARIANT::LoadFromValue(IMODEL* model, bool flag) {
    if (model == nullptr) return false;
    IMODEL* source = model;
    if (source->GetKind() == MODEL_KIND_NODE) {
        // A node is replaced by its "value" member when it has one; otherwise it reaches the
        // default case and is stored as a pointer.
        if (IMODEL* member = source->GetMember(MODEL_KIND_INT, "value", 5)) source = member;
    }
    switch (source->GetKind()) {
    case MODEL_KIND_GENERIC: {
        auto* untyped = dynamic_cast<UNTYPED_MODEL*>(source);
        if (untyped == nullptr || !untyped->HoldsValue()) return SetNil();
        VARIANT value;
        untyped->GetValue(value);
        const bool changed = Assign(value);
        value.Clear();
        return changed;
    }
    case MODEL_KIND_BOOL:
        if (auto* typed = dynamic_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(source)) return SetInt(flag != typed->Get() ? 1 : 0);
        break;
    case MODEL_KIND_INT:
        if (auto* typed = dynamic_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(source)) return SetInt(typed->Get());
        break;
    case MODEL_KIND_QWORD:
        // Values above INT64_MAX become negative but keep their bits, and StoreToValue casts them
        // back: 2^64 - 1 loads as -1.
        if (auto* typed = dynamic_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(source)) return SetInt64(static_cast<int64_t>(typed->Get()));
        break;
    case MODEL_KIND_DOUBLE:
        if (auto* typed = dynamic_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(source)) return SetDouble(typed->Get());
        break;
    case MODEL_KIND_CSTRING:
        if (auto* typed = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(source)) {
            const CSTRING text = typed->Get();
            if (!flag) return SetString(text.GetText(), VT_TEXT);
            const WSTRING wide = WSTRING::ConstructFromCSTRING(text);
            return SetWString(wide.GetText());
        }
        break;
    case MODEL_KIND_WSTRING:
        if (auto* typed = dynamic_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(source)) {
            const WSTRING text = typed->Get();
            if (!flag) return SetWString(text.GetText());
            const CSTRING narrow = text.ToNarrow();
            return SetString(narrow.GetText(), VT_TEXT);
        }
        break;
    case MODEL_KIND_DATE:
        if (auto* typed = dynamic_cast<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>*>(source)) {
            // Stored as a 32-bit int because ToPackedDate reads that type as a packed date; a
            // 64-bit one would be taken for seconds.
            return SetInt(static_cast<int32_t>(typed->Get().GetPacked()));
        }
        break;
    case MODEL_KIND_DATETIME:
        if (auto* typed = dynamic_cast<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>*>(source)) {
            // Going through uint32_t keeps the seconds from being negative, and the 64-bit type
            // makes ToPackedDate and ToDateTime both read them as seconds.
            const uint32_t seconds = static_cast<uint32_t>(typed->Get().ToUnixSeconds());
            return SetInt64(static_cast<int64_t>(seconds));
        }
        break;
    case MODEL_KIND_TIME:
        if (auto* typed = dynamic_cast<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>*>(source)) return SetInt64(typed->Get().value);
        break;
    case MODEL_KIND_TIMESPAN:
        if (auto* typed = dynamic_cast<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>*>(source)) return SetInt64(typed->Get().value);
        break;
    case MODEL_KIND_GCOOR:
        // ToGcoor unpacks this type into the same two fields, so a coordinate survives a load
        // followed by a store.
        if (auto* typed = dynamic_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(source)) return SetInt64(PackGcoor(typed->Get()));
        break;
    default:
        break;
    }
    // Reached by kinds with no case and by kinds whose cast failed. Stores the model passed in,
    // not its "value" member, so a node whose member has no conversion is kept as the node.
    return SetPointer(model);
}
