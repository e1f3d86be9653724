// CALL_ARGS: the call frame read and written as a typed argument list.
#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"

namespace {
// Longitude fills the high half and latitude the low half. Going through uint32_t keeps a negative
// latitude from spreading its sign over the longitude: longitude 1 and latitude -1 give
// 0x00000001FFFFFFFF.
int64_t PackGcoor(const GCOOR& position) {
    return static_cast<int64_t>((uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
}
}  // namespace

// Does no checking, unlike Item: the caller must know that the stack is set and i lies within the
// frame.
VARIANT& CALL_ARGS::GetArg(int32_t i) const { return (*stack)[first + i]; }

// Shared gate of the typed getters and setters: null makes a getter return false and a setter do
// nothing. Both the frame and the stack limit i: with first 3, count 2 and 4 values on the stack,
// item 0 is slot 3 and item 1 is null.
VARIANT* CALL_ARGS::Item(int32_t i) const {
    if (stack == nullptr || i < 0 || i >= count || first < 0 || first + i >= stack->GetCount()) return nullptr;
    return &(*stack)[first + i];
}

bool CALL_ARGS::GetValue(int32_t i, VARIANT& out) {
    const VARIANT* item = Item(i);
    if (item == nullptr) return false;
    out.Assign(*item);
    return true;
}

// Fails for every index and leaves the output untouched.
bool CALL_ARGS::GetUnsupported(int32_t, void*) { return false; }

bool CALL_ARGS::GetDateTime(int32_t i, DATETIMETYPE& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToDateTime(out);
}

bool CALL_ARGS::GetTimeSpan(int32_t i, TIMESPAN& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToInt64Exact(out.value);
}

bool CALL_ARGS::GetDate(int32_t i, DATETYPE& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToPackedDate(out);
}

bool CALL_ARGS::GetTime(int32_t i, TIMETYPE& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToTimeOfDay(out);
}

bool CALL_ARGS::GetGcoor(int32_t i, GCOOR& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToGcoor(out);
}

bool CALL_ARGS::GetQword(int32_t i, uint64_t& out) {
    const VARIANT* item = Item(i);
    // The local keeps out unchanged when the conversion fails.
    int64_t value = 0;
    if (item == nullptr || !item->ToInt64(value)) return false;
    out = static_cast<uint64_t>(value);
    return true;
}

bool CALL_ARGS::GetWString(int32_t i, WSTRING& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToWString(out);
}

bool CALL_ARGS::GetString(int32_t i, CSTRING& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToString(out);
}

bool CALL_ARGS::GetDouble(int32_t i, double& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToDouble(out);
}

// Any nonzero integer counts as true, -1 included; out is left alone when GetInt fails.
bool CALL_ARGS::GetBool(int32_t i, bool& out) {
    int32_t value = 0;
    if (!GetInt(i, value)) return false;
    out = value != 0;
    return true;
}

bool CALL_ARGS::GetInt(int32_t i, int32_t& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToInt(out);
}

// Assigns to the stack slot itself, so whoever reads the frame afterwards sees the new value.
void CALL_ARGS::SetValue(int32_t i, const VARIANT& value) {
    if (VARIANT* item = Item(i)) item->Assign(value);
}

void CALL_ARGS::SetUnsupported(int32_t, const void*) {}

// Stored through SetInt as Unix seconds.
void CALL_ARGS::SetDateTime(int32_t i, const DATETIMETYPE& value) {
    if (VARIANT* item = Item(i)) item->SetInt(static_cast<int32_t>(value.ToUnixSeconds()));
}

void CALL_ARGS::SetTimeSpan(int32_t i, const TIMESPAN& value) {
    if (VARIANT* item = Item(i)) item->SetInt64(value.value);
}

// Stored as the packed integer, the form GetDate asks for through ToPackedDate.
void CALL_ARGS::SetDate(int32_t i, const DATETYPE& value) {
    if (VARIANT* item = Item(i)) item->SetInt(static_cast<int32_t>(value.GetPacked()));
}

void CALL_ARGS::SetTime(int32_t i, const TIMETYPE& value) {
    if (VARIANT* item = Item(i)) item->SetInt(value.value);
}

void CALL_ARGS::SetGcoor(int32_t i, const GCOOR& value) {
    if (VARIANT* item = Item(i)) item->SetInt64(PackGcoor(value));
}

// The cast keeps all 64 bits: the largest unsigned value is stored as -1, and GetQword casts it
// back.
void CALL_ARGS::SetQword(int32_t i, uint64_t value) {
    if (VARIANT* item = Item(i)) item->SetInt64(static_cast<int64_t>(value));
}

void CALL_ARGS::SetWString(int32_t i, const WSTRING& value) {
    if (VARIANT* item = Item(i)) item->SetWString(value.GetText());
}

// Passes only the text pointer and the VT_TEXT tag, no length.
void CALL_ARGS::SetString(int32_t i, const CSTRING& value) {
    if (VARIANT* item = Item(i)) item->SetString(value.GetText(), VT_TEXT);
}

void CALL_ARGS::SetDouble(int32_t i, double value) {
    if (VARIANT* item = Item(i)) item->SetDouble(value);
}

// Stores the integer 1 or 0, which GetBool turns back into the same truth value.
void CALL_ARGS::SetBool(int32_t i, bool value) { SetInt(i, value ? 1 : 0); }

void CALL_ARGS::SetInt(int32_t i, int32_t value) {
    if (VARIANT* item = Item(i)) item->SetInt(value);
}
