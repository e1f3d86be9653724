// VARIANT conversions and ordering.
#include "basic/variant.h"

#include "basic/atom_table.h"
#include "basic/date_time.h"
#include "basic/dynamic_object.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "basic/string_format.h"
#include "basic/text_scan.h"
#include "basic/variant_list.h"
#include "basic/wide_runtime.h"

#include <cmath>
#include <cstring>

namespace {

// Truncation toward 0 that saturates out-of-range values (NaN gives 0), as
// the device's conversion instruction does.
int32_t TruncToInt32(double value) {
    // NaN has to be tested first: both range checks are false for it, and casting it to an integer
    // is undefined.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t TruncToInt64(double value) {
    if (std::isnan(value)) return 0;
    // The constant rounds to 2^63 as a double, so this test catches exactly the values too large
    // for the cast; the next double below, 2^63 - 1024, still converts exactly.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t Int64Of(const VARIANT& v) {
    // The payload of a 64-bit integer is the address of its eight bytes, not the number, so the
    // caller must have checked the type. A null payload reads as 0.
    return v.GetPayload() != 0 ? *reinterpret_cast<const int64_t*>(v.GetPayload()) : 0;
}

double DoubleOf(const VARIANT& v) {
    return v.GetPayload() != 0 ? *reinterpret_cast<const double*>(v.GetPayload()) : 0.0;
}

bool IsNumberType(uint8_t type) { return type == VT_INT || type == VT_INT64 || type == VT_DOUBLE; }

}  // namespace

// Has no way to report failure: nil, objects, lists and other types without a case give 0, the
// same as a real 0.
int32_t VARIANT::AsInt() const {
    switch (type_) {
    case VT_INT:
        return GetInt();
    case VT_INT64:
        // Keeps the low 32 bits, so 4294967297 (2^32 + 1) gives 1, while the same number held as a
        // double saturates to 2147483647 below.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Int64Of(*this))));
    case VT_TEXT:
        return GetText() != nullptr ? strtol32(GetText(), nullptr, 10) : 0;
    case VT_WTEXT:
        return GetWText() != nullptr ? wcstol16(GetWText(), nullptr, 10) : 0;
    case VT_DOUBLE:
        return TruncToInt32(DoubleOf(*this));
    default:
        return 0;
    }
}

bool VARIANT::ToInt(int32_t& out) const {
    out = AsInt();
    return true;
}

// Text is not parsed here and gives 0, unlike in AsInt; ToInt64 lets a caller tell that case from
// a real 0.
int64_t VARIANT::AsInt64() const {
    switch (type_) {
    case VT_INT:
        return GetInt();
    case VT_INT64:
        return Int64Of(*this);
    case VT_DOUBLE:
        return TruncToInt64(DoubleOf(*this));
    default:
        return 0;
    }
}

bool VARIANT::ToInt64(int64_t& out) const {
    switch (type_) {
    case VT_INT:
    case VT_INT64:
    case VT_DOUBLE:
        out = AsInt64();
        return true;
    // Text leaves out as it was, whereas the default case writes 0. Both return false, so callers
    // should go by the result and not by out.
    case VT_TEXT:
    case VT_WTEXT:
        return false;
    default:
        out = 0;
        return false;
    }
}

// Refuses doubles, which ToInt64 would truncate, so 2.9 fails here instead of turning into 2.
bool VARIANT::ToInt64Exact(int64_t& out) const {
    if (type_ != VT_INT && type_ != VT_INT64) return false;
    out = AsInt64();
    return true;
}

double VARIANT::AsDouble() const {
    switch (type_) {
    case VT_INT:
        return GetInt();
    case VT_INT64:
        return static_cast<double>(Int64Of(*this));
    case VT_DOUBLE:
        return DoubleOf(*this);
    case VT_TEXT: {
        double value = 0;
        return ScanText(GetText(), "%lf", &value) == 1 ? value : 0.0;
    }
    default:
        return 0.0;
    }
}

bool VARIANT::ToDouble(double& out) const {
    out = AsDouble();
    return IsNumberType(type_) || type_ == VT_TEXT;
}

// Text is judged by whether it is empty, so "0" is true. Types without a case, atoms among them,
// are true whatever their payload.
bool VARIANT::ToBool() const {
    switch (type_) {
    case VT_NIL:
    case VT_HOST_OBJECT:
        return false;
    case VT_INT:
        return GetInt() != 0;
    case VT_INT64:
        return Int64Of(*this) != 0;
    case VT_DOUBLE:
        return DoubleOf(*this) != 0.0;   // NaN is true
    case VT_TEXT:
        return GetText() != nullptr && GetText()[0] != 0;
    case VT_WTEXT:
        return GetWText() != nullptr && GetWText()[0] != 0;
    case VT_LIST:
        return GetList() != nullptr && GetList()->count != 0;
    default:
        return true;
    }
}

bool VARIANT::ToString(CSTRING& out) const {
    switch (type_) {
    case VT_NIL:
        out.Clear();
        return true;
    case VT_INT:
        out = FormatString("%d", GetInt());
        return true;
    case VT_INT64:
        out = FormatString("%lld", static_cast<long long>(Int64Of(*this)));
        return true;
    case VT_TEXT:
        out.AssignCStr(GetText());
        return true;
    case VT_WTEXT:
        out = WSTRING::ConstructCopy(GetWText()).ToNarrow();
        return true;
    case VT_DOUBLE:
        // %f prints six decimals: 0.5 becomes "0.500000", and 0.0000001 becomes "0.000000".
        out = FormatString("%f", DoubleOf(*this));
        return true;
    case VT_ATOM:
        out.AssignCStr(GetGlobalAtomTable()->GetName(GetAtom()));
        return true;
    default:
        return false;
    }
}

bool VARIANT::ToWString(WSTRING& out) const {
    switch (type_) {
    case VT_NIL:
        out.Clear();
        return true;
    case VT_INT:
        out = FormatWString(u"%d", GetInt());
        return true;
    case VT_INT64:
        out = FormatWString(u"%lld", static_cast<long long>(Int64Of(*this)));
        return true;
    case VT_TEXT: {
        const char* text = GetText();
        out = WSTRING::ConstructFromNarrow(text, text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0);
        return true;
    }
    case VT_WTEXT:
        out.AssignCStr(GetWText());
        return true;
    case VT_DOUBLE:
        out = FormatWString(u"%f", DoubleOf(*this));
        return true;
    default:
        return false;
    }
}

uint32_t VARIANT::ToAtom() const {
    switch (type_) {
    case VT_INT:
        return ATOM_TABLE::NumberToAtom(GetInt());
    case VT_TEXT:
        return GetGlobalAtomTable()->Intern(GetText(), true);
    case VT_ATOM:
        return GetAtom();
    default:
        return 0;
    }
}

bool VARIANT::ToGcoor(GCOOR& out) const {
    switch (type_) {
    case VT_INT:
        out.longitude = GetInt();
        out.latitude = GetInt();
        return true;
    case VT_INT64: {
        const uint64_t bits = static_cast<uint64_t>(Int64Of(*this));
        // The high half is the longitude and the low half the latitude. 0x00000001FFFFFFFF gives
        // longitude 1 and latitude -1, as each half is cut to 32 bits before it becomes signed.
        out.longitude = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
        out.latitude = static_cast<int32_t>(static_cast<uint32_t>(bits));
        return true;
    }
    case VT_TEXT: {
        double latitude = 0, longitude = 0;
        // Text has the latitude first, the reverse of the packed form: "10,20" is latitude 10 and
        // longitude 20. Out is written only after both numbers have scanned.
        if (ScanText(GetText(), "%lf,%lf", &latitude, &longitude) != 2) return false;
        out.longitude = DegreesToGcoor(longitude);
        out.latitude = DegreesToGcoor(latitude);
        return true;
    }
    default:
        return false;
    }
}

// An int is taken to be in coordinate units already, while text and doubles are degrees: int 5
// comes back as 5, but text "5" goes through DegreesToGcoor.
int32_t VARIANT::ToGcoorUnits() const {
    switch (type_) {
    case VT_INT:
        return GetInt();
    case VT_TEXT:
        return GetText() != nullptr ? DegreesToGcoor(strtod_c(GetText(), nullptr)) : 0;
    case VT_WTEXT:
        return GetWText() != nullptr ? DegreesToGcoor(wcstod16(GetWText(), nullptr)) : 0;
    case VT_DOUBLE:
        return DegreesToGcoor(DoubleOf(*this));
    default:
        return 0;
    }
}

// The integer type picks the meaning: a 32-bit int is the packed date itself, a 64-bit one is Unix
// seconds cut to 32 bits. LoadFromValue relies on this when it stores dates and date-times, so the
// two must change together. ToDateTime differs in reading both types as seconds.
bool VARIANT::ToPackedDate(DATETYPE& out) const {
    if (type_ == VT_INT) {
        out.Assign(static_cast<uint32_t>(GetInt()));
        return true;
    }
    if (type_ == VT_INT64) {
        out.SetFromUnixSeconds(static_cast<uint32_t>(static_cast<uint64_t>(Int64Of(*this))));
        return true;
    }
    return false;
}

bool VARIANT::ToTimeOfDay(TIMETYPE& out) const {
    if (type_ != VT_INT && type_ != VT_INT64) return false;
    out.value = TIMETYPE::Normalize(AsInt64());
    return true;
}

bool VARIANT::ToDateTime(DATETIMETYPE& out) const {
    if (type_ != VT_INT && type_ != VT_INT64) return false;
    out.SetFromUnixSeconds(static_cast<uint32_t>(static_cast<uint64_t>(AsInt64())));
    return true;
}

IMODEL* VARIANT::GetModel() const {
    if (type_ == VT_MODEL) return reinterpret_cast<IMODEL*>(payload_);
    if (type_ == VT_MODEL_PATH && GetText() != nullptr) return ResolveModelPath(GetText(), 0, 0);
    return nullptr;
}

bool VARIANT::IsCallableObject() const {
    return type_ == VT_OBJECT && payload_ != 0 &&
           (GetObject()->QueryCapability(DYNAMIC_OBJECT::MEMBER_CALL) & DYNAMIC_OBJECT::CAN_CALL) != 0;
}

// Gives a sign, not a fixed value: the narrow text case returns whatever strcmp does, so test for
// below, equal to or above 0.
int VARIANT::Compare(const VARIANT& a, const VARIANT& b) {
    // 1. Numbers across their types.
    if (IsNumberType(a.type_) && IsNumberType(b.type_)) {
        // The wider type decides: with a double on either side both are compared as doubles, so
        // int 1 equals 1.0; otherwise a 64-bit integer lifts both to 64 bits.
        if (a.type_ == VT_DOUBLE || b.type_ == VT_DOUBLE) {
            const double x = a.AsDouble(), y = b.AsDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (a.type_ == VT_INT64 || b.type_ == VT_INT64) {
            const int64_t x = a.AsInt64(), y = b.AsInt64();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const int32_t x = a.GetInt(), y = b.GetInt();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // 2. Type codes.
    if (a.type_ != b.type_) return a.type_ < b.type_ ? -1 : 1;
    // 3. Contents.
    switch (a.type_) {
    case VT_NIL:
        return 0;
    case VT_TEXT: {
        const char* x = a.GetText() != nullptr ? a.GetText() : "";
        const char* y = b.GetText() != nullptr ? b.GetText() : "";
        return std::strcmp(x, y);
    }
    case VT_WTEXT: {
        const char16_t* x = a.GetWText() != nullptr ? a.GetWText() : u"";
        const char16_t* y = b.GetWText() != nullptr ? b.GetWText() : u"";
        const int result = wcscmp16(x, y);
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    case VT_OBJECT:
        // ValueEquals can only settle equality; unequal or null objects leave the switch and are
        // ordered by payload.
        if (a.payload_ != 0 && b.payload_ != 0 && DYNAMIC_OBJECT::ValueEquals(a.GetObject(), b.GetObject())) {
            return 0;
        }
        break;
    case VT_LIST:
        // A list with a null payload must not reach VARIANT_LIST::Compare, which reads both
        // counts; the payload order below puts it after a non-null list.
        if (a.payload_ != 0 && b.payload_ != 0) return VARIANT_LIST::Compare(a.GetList(), b.GetList());
        break;
    default:
        break;
    }
    // 4. Payload words, unsigned, descending.
    if (a.payload_ == b.payload_) return 0;
    return a.payload_ > b.payload_ ? -1 : 1;
}
