/*
 * Maps argument indices onto a value stack from an offset fixed at construction. Getters look the
 * item up and let the variant convert itself, so a missing item and a failed conversion both
 * answer false. Setters first obtain a slot, which may lengthen the stack and records the index in
 * the written mask, then store through the variant's own setters. The caller can read the mask
 * afterwards to see which outputs were set.
 */
#include "basic/variant_array_view.h"

#include "basic/variant.h"
#include "basic/variant_array.h"

namespace {
int64_t PackGcoor(const GCOOR& position) {
    // The unsigned casts keep a negative latitude from spreading its sign into the longitude half:
    // longitude 1 and latitude -1 give 0x00000001FFFFFFFF.
    return static_cast<int64_t>((uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
}
}  // namespace

VARIANT_ARRAY_VIEW::VARIANT_ARRAY_VIEW(VARIANT_ARRAY* stack, int32_t argCount)
    : stack_(stack), offset_(0), writtenMask_(0), argCount_(argCount) {
    // Ten items and three arguments give offset 7; a count larger than the stack gives offset 0.
    const int32_t offset = stack->GetCount() - argCount;
    offset_ = offset > 0 ? offset : 0;
}

VARIANT* VARIANT_ARRAY_VIEW::Item(int32_t i) const {
    // The bound is the stack's present size, not the argument count, so items appended later can
    // be read as well.
    if (i < 0 || offset_ + i >= stack_->GetCount()) return nullptr;
    return &(*stack_)[offset_ + i];
}

VARIANT* VARIANT_ARRAY_VIEW::WritableItem(int32_t i) {
    // The written mask has 32 bits, one per index.
    if (i < 0 || i > 31) return nullptr;
    while (stack_->GetCount() <= offset_ + i) stack_->AddEmpty();
    writtenMask_ |= 1u << i;
    // The address is taken after the loop because growing may move the items. With offset 7, ten
    // items and index 4, two nils are added and item 11 is returned; index 3 stays nil with its
    // bit unset.
    return &(*stack_)[offset_ + i];
}

bool VARIANT_ARRAY_VIEW::GetValue(int32_t i, VARIANT& out) {
    const VARIANT* item = Item(i);
    if (item == nullptr) return false;
    out.Assign(*item);
    return true;
}

bool VARIANT_ARRAY_VIEW::GetUnsupported(int32_t, void*) { return false; }

bool VARIANT_ARRAY_VIEW::GetDateTime(int32_t i, DATETIMETYPE& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToDateTime(out);
}

bool VARIANT_ARRAY_VIEW::GetTimeSpan(int32_t i, TIMESPAN& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToInt64Exact(out.value);
}

bool VARIANT_ARRAY_VIEW::GetDate(int32_t i, DATETYPE& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToPackedDate(out);
}

bool VARIANT_ARRAY_VIEW::GetTime(int32_t i, TIMETYPE& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToTimeOfDay(out);
}

bool VARIANT_ARRAY_VIEW::GetGcoor(int32_t i, GCOOR& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToGcoor(out);
}

bool VARIANT_ARRAY_VIEW::GetQword(int32_t i, uint64_t& out) {
    const VARIANT* item = Item(i);
    if (item == nullptr) return false;
    int64_t value = 0;
    const bool ok = item->ToInt64(value);
    // Written even when the conversion fails, so callers must go by the answer; a missing item
    // leaves it untouched.
    out = static_cast<uint64_t>(value);
    return ok;
}

bool VARIANT_ARRAY_VIEW::GetWString(int32_t i, WSTRING& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToWString(out);
}

bool VARIANT_ARRAY_VIEW::GetString(int32_t i, CSTRING& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToString(out);
}

bool VARIANT_ARRAY_VIEW::GetDouble(int32_t i, double& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToDouble(out);
}

bool VARIANT_ARRAY_VIEW::GetBool(int32_t i, bool& out) {
    int32_t value = 0;
    // Goes through the virtual GetInt, so an override there also decides the bools; any nonzero
    // number, negative ones included, is true.
    if (!GetInt(i, value)) return false;
    out = value != 0;
    return true;
}

bool VARIANT_ARRAY_VIEW::GetInt(int32_t i, int32_t& out) {
    const VARIANT* item = Item(i);
    return item != nullptr && item->ToInt(out);
}

void VARIANT_ARRAY_VIEW::SetValue(int32_t i, const VARIANT& value) {
    if (i < 0 || i > 31) return;
    // Hold a copy while the stack grows: value may be one of its items.
    VARIANT copy;
    copy.InitCopy(value);
    // The range check above rules out a null item here.
    WritableItem(i)->Assign(copy);
    copy.Clear();
}

// Stores no value, yet still extends the stack and marks the index as written; an existing item
// keeps its old content.
void VARIANT_ARRAY_VIEW::SetUnsupported(int32_t i, const void*) { WritableItem(i); }

void VARIANT_ARRAY_VIEW::SetTimeSpan(int32_t i, const TIMESPAN& value) {
    if (VARIANT* item = WritableItem(i)) item->SetInt64(value.value);
}

void VARIANT_ARRAY_VIEW::SetDateTime(int32_t i, const DATETIMETYPE& value) {
    if (VARIANT* item = WritableItem(i)) item->SetInt(static_cast<int32_t>(value.ToUnixSeconds()));
}

void VARIANT_ARRAY_VIEW::SetDate(int32_t i, const DATETYPE& value) {
    if (VARIANT* item = WritableItem(i)) item->SetInt(static_cast<int32_t>(value.GetPacked()));
}

void VARIANT_ARRAY_VIEW::SetTime(int32_t i, const TIMETYPE& value) {
    if (VARIANT* item = WritableItem(i)) item->SetInt(value.value);
}

void VARIANT_ARRAY_VIEW::SetGcoor(int32_t i, const GCOOR& value) {
    if (VARIANT* item = WritableItem(i)) item->SetInt64(PackGcoor(value));
}

void VARIANT_ARRAY_VIEW::SetQword(int32_t i, uint64_t value) {
    // The bits are kept: a value with the top bit set is held as a negative number, and the cast
    // in GetQword turns it back.
    if (VARIANT* item = WritableItem(i)) item->SetInt64(static_cast<int64_t>(value));
}

void VARIANT_ARRAY_VIEW::SetWString(int32_t i, const WSTRING& value) {
    if (VARIANT* item = WritableItem(i)) item->SetWString(value.GetText());
}

void VARIANT_ARRAY_VIEW::SetString(int32_t i, const CSTRING& value) {
    if (VARIANT* item = WritableItem(i)) item->SetString(value.GetText(), VT_TEXT);
}

void VARIANT_ARRAY_VIEW::SetDouble(int32_t i, double value) {
    if (VARIANT* item = WritableItem(i)) item->SetDouble(value);
}

void VARIANT_ARRAY_VIEW::SetBool(int32_t i, bool value) { SetInt(i, value ? 1 : 0); }

void VARIANT_ARRAY_VIEW::SetInt(int32_t i, int32_t value) {
    if (VARIANT* item = WritableItem(i)) item->SetInt(value);
}
