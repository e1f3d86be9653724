// VARIANT exchange with the typed models of the data-binding layer.
#include "basic/variant.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"

#include <cstring>

namespace {

// The coordinate packed as variants hold it: first field high, second low.
int64_t PackGcoor(const GCOOR& position) {
    return static_cast<int64_t>((uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
}

}  // namespace

bool VARIANT::EqualsValue(IMODEL* model) const {
    if (model == nullptr) return false;
    switch (model->GetKind()) {
    case MODEL_KIND_GENERIC: {
        if (!model->HasValue()) return false;
        VARIANT value;
        model->GetValue(value);
        const bool equal = value.type_ == type_ && Compare(*this, value) == 0;
        value.Clear();
        return equal;
    }
    case MODEL_KIND_BOOL:
        if (auto* typed = dynamic_cast<BOOL_MODEL*>(model)) {
            return type_ == VT_INT && (GetInt() != 0) == typed->Get();
        }
        return false;
    case MODEL_KIND_INT:
        if (auto* typed = dynamic_cast<INT_MODEL*>(model)) return AsInt() == typed->Get();
        return false;
    case MODEL_KIND_QWORD:
        if (auto* typed = dynamic_cast<QWORD_MODEL*>(model)) {
            int64_t value = 0;
            return ToInt64(value) && static_cast<uint64_t>(value) == typed->Get();
        }
        return false;
    case MODEL_KIND_DOUBLE:
        if (auto* typed = dynamic_cast<DOUBLE_MODEL*>(model)) {
            double value = 0;
            return ToDouble(value) && value == typed->Get();
        }
        return false;
    case MODEL_KIND_CSTRING:
        if (auto* typed = dynamic_cast<CSTRING_MODEL*>(model)) {
            const CSTRING held = typed->Get();
            if (type_ == VT_TEXT) return std::strcmp(GetText() != nullptr ? GetText() : "", held.GetText()) == 0;
            CSTRING text;
            return ToString(text) && std::strcmp(text.GetText(), held.GetText()) == 0;
        }
        return false;
    case MODEL_KIND_WSTRING:
        if (auto* typed = dynamic_cast<WSTRING_MODEL*>(model)) {
            const WSTRING held = typed->Get();
            if (type_ == VT_WTEXT) return held.Compare(GetWText() != nullptr ? GetWText() : u"") == 0;
            WSTRING text;
            return ToWString(text) && held.Equals(text);
        }
        return false;
    case MODEL_KIND_DATE:
        if (auto* typed = dynamic_cast<DATE_MODEL*>(model)) {
            DATETYPE date;
            return ToPackedDate(date) && date.GetPacked() == typed->Get().GetPacked();
        }
        return false;
    case MODEL_KIND_TIME:
        if (auto* typed = dynamic_cast<TIME_MODEL*>(model)) {
            TIMETYPE time;
            return ToTimeOfDay(time) && time.value == typed->Get().value;
        }
        return false;
    case MODEL_KIND_TIMESPAN:
        if (auto* typed = dynamic_cast<TIMESPAN_MODEL*>(model)) {
            int64_t value = 0;
            return ToInt64Exact(value) && value == typed->Get().value;
        }
        return false;
    case MODEL_KIND_GCOOR:
        if (auto* typed = dynamic_cast<GCOOR_MODEL*>(model)) {
            GCOOR position;
            const GCOOR held = typed->Get();
            return ToGcoor(position) && position.longitude == held.longitude && position.latitude == held.latitude;
        }
        return false;
    default:
        return false;
    }
}

void VARIANT::StoreToValue(IMODEL* model, bool invert) const {
    if (model == nullptr) return;
    switch (model->GetKind()) {
    case MODEL_KIND_GENERIC:
        if (model->HasValue()) model->SetValue(*this);
        break;
    case MODEL_KIND_BOOL:
        if (auto* typed = dynamic_cast<BOOL_MODEL*>(model)) typed->Set(invert != ToBool());
        break;
    case MODEL_KIND_INT:
        if (auto* typed = dynamic_cast<INT_MODEL*>(model)) typed->Set(AsInt());
        break;
    case MODEL_KIND_QWORD:
        if (auto* typed = dynamic_cast<QWORD_MODEL*>(model)) {
            int64_t value = 0;
            if (ToInt64(value)) typed->Set(static_cast<uint64_t>(value));
        }
        break;
    case MODEL_KIND_DOUBLE:
        if (auto* typed = dynamic_cast<DOUBLE_MODEL*>(model)) {
            double value = 0;
            if (ToDouble(value)) typed->Set(value);
        }
        break;
    case MODEL_KIND_CSTRING:
        if (auto* typed = dynamic_cast<CSTRING_MODEL*>(model)) {
            CSTRING text;
            if (ToString(text)) typed->Set(text);
        }
        break;
    case MODEL_KIND_WSTRING:
        if (auto* typed = dynamic_cast<WSTRING_MODEL*>(model)) {
            WSTRING text;
            if (ToWString(text)) typed->Set(text);
        }
        break;
    case MODEL_KIND_DATE:
        if (auto* typed = dynamic_cast<DATE_MODEL*>(model)) {
            DATETYPE date;
            if (ToPackedDate(date)) typed->Set(date);
        }
        break;
    case MODEL_KIND_DATETIME:
        if (auto* typed = dynamic_cast<DATETIME_MODEL*>(model)) {
            DATETIMETYPE value;   // date unset
            value.time.value = -1;   // time unset
            if (type_ == VT_INT || type_ == VT_INT64) {
                value.SetFromUnixSeconds(static_cast<uint32_t>(static_cast<uint64_t>(AsInt64())));
            }
            typed->Set(value);
        }
        break;
    case MODEL_KIND_TIME:
        if (auto* typed = dynamic_cast<TIME_MODEL*>(model)) {
            TIMETYPE time;
            if (ToTimeOfDay(time)) typed->Set(time);
        }
        break;
    case MODEL_KIND_TIMESPAN:
        if (auto* typed = dynamic_cast<TIMESPAN_MODEL*>(model)) {
            int64_t value = 0;
            if (ToInt64Exact(value)) typed->Set(TIMESPAN(value));
        }
        break;
    case MODEL_KIND_GCOOR:
        if (auto* typed = dynamic_cast<GCOOR_MODEL*>(model)) {
            GCOOR position;
            if (ToGcoor(position)) typed->Set(position);
        }
        break;
    default:
        break;
    }
}

bool VARIANT::LoadFromValue(IMODEL* model, bool flag) {
    if (model == nullptr) return false;
    IMODEL* source = model;
    if (source->GetKind() == MODEL_KIND_NODE) {
        if (IMODEL* member = source->GetMember(MODEL_KIND_INT, "value", 5)) source = member;
    }
    switch (source->GetKind()) {
    case MODEL_KIND_GENERIC: {
        if (!source->HasValue()) return SetNil();
        VARIANT value;
        source->GetValue(value);
        const bool changed = Assign(value);
        value.Clear();
        return changed;
    }
    case MODEL_KIND_BOOL:
        if (auto* typed = dynamic_cast<BOOL_MODEL*>(source)) return SetInt(flag != typed->Get() ? 1 : 0);
        break;
    case MODEL_KIND_INT:
        if (auto* typed = dynamic_cast<INT_MODEL*>(source)) return SetInt(typed->Get());
        break;
    case MODEL_KIND_QWORD:
        if (auto* typed = dynamic_cast<QWORD_MODEL*>(source)) return SetInt64(static_cast<int64_t>(typed->Get()));
        break;
    case MODEL_KIND_DOUBLE:
        if (auto* typed = dynamic_cast<DOUBLE_MODEL*>(source)) return SetDouble(typed->Get());
        break;
    case MODEL_KIND_CSTRING:
        if (auto* typed = dynamic_cast<CSTRING_MODEL*>(source)) {
            const CSTRING text = typed->Get();
            if (!flag) return SetString(text.GetText(), VT_TEXT);
            const WSTRING wide = WSTRING::ConstructFromCSTRING(text);
            return SetWString(wide.GetText());
        }
        break;
    case MODEL_KIND_WSTRING:
        if (auto* typed = dynamic_cast<WSTRING_MODEL*>(source)) {
            const WSTRING text = typed->Get();
            if (!flag) return SetWString(text.GetText());
            const CSTRING narrow = text.ToNarrow();
            return SetString(narrow.GetText(), VT_TEXT);
        }
        break;
    case MODEL_KIND_DATE:
        if (auto* typed = dynamic_cast<DATE_MODEL*>(source)) {
            return SetInt(static_cast<int32_t>(typed->Get().GetPacked()));
        }
        break;
    case MODEL_KIND_DATETIME:
        if (auto* typed = dynamic_cast<DATETIME_MODEL*>(source)) {
            const uint32_t seconds = static_cast<uint32_t>(typed->Get().ToUnixSeconds());
            return SetInt64(static_cast<int64_t>(seconds));
        }
        break;
    case MODEL_KIND_TIME:
        if (auto* typed = dynamic_cast<TIME_MODEL*>(source)) return SetInt64(typed->Get().value);
        break;
    case MODEL_KIND_TIMESPAN:
        if (auto* typed = dynamic_cast<TIMESPAN_MODEL*>(source)) return SetInt64(typed->Get().value);
        break;
    case MODEL_KIND_GCOOR:
        if (auto* typed = dynamic_cast<GCOOR_MODEL*>(source)) return SetInt64(PackGcoor(typed->Get()));
        break;
    default:
        break;
    }
    return SetPointer(model);
}
