// VARIANT construction, ownership and setters.
#include "basic/variant.h"

#include "basic/dynamic_object.h"
#include "basic/memory.h"
#include "basic/owner_thread.h"
#include "basic/variant_list.h"
#include "basic/wide_runtime.h"

#include <cstring>

namespace {

// Null until SetVariantWatchHooks is called. Only the pointer is kept, so the hook table must stay
// valid while it is set.
const VARIANT_WATCH_HOOKS* g_watchHooks = nullptr;

// Static empty text blocks: share count 0, then an empty text.
const uint8_t g_emptyTextBlock[2] = {0, 0};
// The zero count marks a block that is never counted or freed, so one constant can stand for every
// empty wide text.
const char16_t g_emptyWTextBlock[2] = {0, 0};

const char* EmptyText() { return reinterpret_cast<const char*>(g_emptyTextBlock + 1); }
const char16_t* EmptyWText() { return g_emptyWTextBlock + 1; }

// The share count sits directly before the first character, so this holds only for text from
// NewText or EmptyText; a plain string literal has no such byte.
uint8_t* TextCount(const char* text) { return reinterpret_cast<uint8_t*>(const_cast<char*>(text)) - 1; }
uint16_t* WTextCount(const char16_t* text) {
    return reinterpret_cast<uint16_t*>(const_cast<char16_t*>(text)) - 1;
}

// A fresh block {count 1, text, 0}; null or empty gives the static empty text.
const char* NewText(const char* text, size_t length) {
    if (text == nullptr || length == 0) return EmptyText();
    // Two extra bytes, one for the count and one for the terminator: "abc" takes five bytes, 1, a,
    // b, c, 0.
    uint8_t* block = static_cast<uint8_t*>(AllocMemory(length + 2));
    block[0] = 1;
    std::memcpy(block + 1, text, length);
    block[length + 1] = 0;
    return reinterpret_cast<const char*>(block + 1);
}

const char16_t* NewWText(const char16_t* text, size_t length) {
    if (text == nullptr || length == 0) return EmptyWText();
    uint16_t* block = static_cast<uint16_t*>(AllocMemory((length + 2) * sizeof(char16_t)));
    block[0] = 1;
    std::memcpy(block + 1, text, length * sizeof(char16_t));
    block[length + 1] = 0;
    return reinterpret_cast<const char16_t*>(block + 1);
}

const char* ShareText(const char* text) {
    if (text == nullptr) return EmptyText();
    // The counts are plain integers without atomic access, so one thread must do all sharing and
    // dropping.
    ASSERT_OWNER_THREAD();
    uint8_t* count = TextCount(text);
    if (*count == 0) return text;
    // A full counter must not wrap: a count of 0 would look like static text and never be freed.
    // The new holder gets a block of its own with count 1 instead, and the old block stays as it
    // is.
    if (*count >= VARIANT::MAX_TEXT_SHARES) return NewText(text, std::strlen(text));
    ++*count;
    return text;
}

const char16_t* ShareWText(const char16_t* text) {
    if (text == nullptr) return EmptyWText();
    ASSERT_OWNER_THREAD();
    uint16_t* count = WTextCount(text);
    if (*count == 0) return text;
    if (*count >= VARIANT::MAX_WTEXT_SHARES) return NewWText(text, wcslen16(text));
    ++*count;
    return text;
}

void DropText(const char* text) {
    if (text == nullptr) return;
    ASSERT_OWNER_THREAD();
    uint8_t* count = TextCount(text);
    if (*count == 0) return;
    if (--*count == 0) FreeMemory(count);
}

void DropWText(const char16_t* text) {
    if (text == nullptr) return;
    ASSERT_OWNER_THREAD();
    uint16_t* count = WTextCount(text);
    if (*count == 0) return;
    if (--*count == 0) FreeMemory(count);
}

// A heap cell of a 64-bit int or a double.
template <typename T>
T* NewCell(T value) {
    // A payload word is only as wide as a pointer, so 64-bit values live in a cell of their own.
    T* cell = static_cast<T*>(AllocMemory(sizeof(T)));
    *cell = value;
    return cell;
}

// {count, values}.
int32_t* NewIntArray(const int32_t* first, const int32_t* last) {
    // A null or reversed range counts as empty and still gets a block, holding just the count 0.
    const int32_t count = (first != nullptr && last > first) ? static_cast<int32_t>(last - first) : 0;
    int32_t* block = static_cast<int32_t*>(AllocMemory((size_t(count) + 1) * sizeof(int32_t)));
    block[0] = count;
    if (count > 0) std::memcpy(block + 1, first, size_t(count) * sizeof(int32_t));
    return block;
}

MEMBER_REFERENCE* NewMemberReference(DYNAMIC_OBJECT* object, uint32_t member) {
    MEMBER_REFERENCE* cell = static_cast<MEMBER_REFERENCE*>(AllocMemory(sizeof(MEMBER_REFERENCE)));
    cell->object = object;
    cell->member = member;
    if (object != nullptr) object->AddRef();
    return cell;
}

template <typename T>
T* PayloadAs(uintptr_t payload) {
    return reinterpret_cast<T*>(payload);
}

uintptr_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

bool TextEquals(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }
bool WTextEquals(const char16_t* a, const char16_t* b) { return a == b || (a && b && wcscmp16(a, b) == 0); }

}  // namespace

void SetVariantWatchHooks(const VARIANT_WATCH_HOOKS* hooks) { g_watchHooks = hooks; }

// --- Construction -----------------------------------------------------------

void VARIANT::InitObject(DYNAMIC_OBJECT* object) {
    // The Init functions overwrite the fields without releasing anything and set the flags anew,
    // losing a watched bit. They are for storage that owns no value yet; a live variant takes the
    // setters.
    if (object != nullptr) object->AddRef();
    InitObjectNoAddRef(object);
}

void VARIANT::InitObjectNoAddRef(DYNAMIC_OBJECT* object) {
    // Takes over the caller's reference: OWNED makes Clear release it later. Null becomes nil, not
    // an object variant without an object.
    payload_ = Word(object);
    type_ = object != nullptr ? VT_OBJECT : VT_NIL;
    flags_ = OWNED;
}

void VARIANT::InitInt64(int64_t value) {
    payload_ = Word(NewCell<int64_t>(value));
    type_ = VT_INT64;
    flags_ = OWNED;
}

void VARIANT::InitDouble(double value) {
    payload_ = Word(NewCell<double>(value));
    type_ = VT_DOUBLE;
    flags_ = OWNED;
}

void VARIANT::InitString(const char* text, uint8_t type) {
    InitStringN(text, text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0, type);
}

void VARIANT::InitStringN(const char* text, int32_t length, uint8_t type) {
    payload_ = Word(NewText(text, length > 0 ? size_t(length) : 0));
    type_ = type;
    flags_ = OWNED;
}

void VARIANT::InitWString(const char16_t* text) {
    InitWStringN(text, text != nullptr ? static_cast<int32_t>(wcslen16(text)) : 0);
}

void VARIANT::InitWStringN(const char16_t* text, int32_t length) {
    payload_ = Word(NewWText(text, length > 0 ? size_t(length) : 0));
    type_ = VT_WTEXT;
    flags_ = OWNED;
}

void VARIANT::InitIntArray(const int32_t* first, const int32_t* last) {
    payload_ = Word(NewIntArray(first, last));
    type_ = VT_INT_ARRAY;
    flags_ = OWNED;
}

void VARIANT::InitBorrowed(const VARIANT& source) {
    // Without OWNED, Clear releases nothing, so the source's payload must outlive this variant or
    // be copied by MakeOwned.
    const uintptr_t payload = source.payload_;
    const uint8_t type = source.type_;
    const uint8_t mark = source.flags_ & MARK;
    payload_ = payload;
    type_ = type;
    flags_ = mark;
}

void VARIANT::InitCopy(const VARIANT& source) {
    const uintptr_t payload = source.CopyPayload();
    const uint8_t type = source.type_;
    payload_ = payload;
    type_ = type;
    flags_ = OWNED;
}

// --- Ownership --------------------------------------------------------------

uintptr_t VARIANT::CopyPayload() const {
    // Gives a payload that the caller owns. 64-bit integers, doubles, int arrays and member
    // references get new blocks; texts and lists gain a share (a text at its share limit is
    // copied), and objects gain a reference. What needs no ownership, such as an int, an atom or a
    // model pointer, is copied as the bare word.
    switch (type_) {
    case VT_INT64:
        return payload_ != 0 ? Word(NewCell<int64_t>(*PayloadAs<int64_t>(payload_))) : 0;
    case VT_DOUBLE:
        return payload_ != 0 ? Word(NewCell<double>(*PayloadAs<double>(payload_))) : 0;
    case VT_TEXT:
    case VT_MODEL_PATH:
        return Word(ShareText(GetText()));
    case VT_WTEXT:
        return Word(ShareWText(GetWText()));
    case VT_OBJECT:
    case VT_HOST_OBJECT:
        if (payload_ != 0) GetObject()->AddRef();
        return payload_;
    case VT_INT_ARRAY: {
        if (payload_ == 0) return 0;
        const int32_t* block = PayloadAs<int32_t>(payload_);
        return Word(NewIntArray(block + 1, block + 1 + block[0]));
    }
    case VT_LIST:
    case VT_CODE:
        return payload_ != 0 ? Word(GetList()->Share()) : 0;
    case VT_MEMBER_REF: {
        if (payload_ == 0) return 0;
        const MEMBER_REFERENCE* cell = PayloadAs<MEMBER_REFERENCE>(payload_);
        return Word(NewMemberReference(cell->object, cell->member));
    }
    default:
        return payload_;
    }
}

void VARIANT::Clear() {
    // A borrowed variant is left as it is, payload and type included; Reset and its callers then
    // overwrite them.
    if (!IsOwned()) return;
    const uintptr_t payload = payload_;
    const uint8_t type = type_;
    // Emptied before the release, since releasing an object can run code that reaches this variant
    // again; it then finds nil and cannot release the payload twice.
    payload_ = 0;
    type_ = VT_NIL;
    if (payload == 0) return;
    switch (type) {
    case VT_INT64:
    case VT_DOUBLE:
    case VT_INT_ARRAY:
        FreeMemory(PayloadAs<void>(payload));
        break;
    case VT_TEXT:
    case VT_MODEL_PATH:
        DropText(PayloadAs<const char>(payload));
        break;
    case VT_WTEXT:
        DropWText(PayloadAs<const char16_t>(payload));
        break;
    case VT_OBJECT:
    case VT_HOST_OBJECT:
        PayloadAs<DYNAMIC_OBJECT>(payload)->Release();
        break;
    case VT_LIST:
    case VT_CODE:
        PayloadAs<VARIANT_LIST>(payload)->Release();
        break;
    case VT_MEMBER_REF: {
        MEMBER_REFERENCE* cell = PayloadAs<MEMBER_REFERENCE>(payload);
        if (cell->object != nullptr) cell->object->Release();
        FreeMemory(cell);
        break;
    }
    default:
        break;
    }
}

VALUE_OBJECT* VARIANT::FindOwner() {
    if (!IsWatched() || g_watchHooks == nullptr || g_watchHooks->findOwner == nullptr) return nullptr;
    return g_watchHooks->findOwner(this);
}

void VARIANT::NotifyValueObject(VALUE_OBJECT* owner) {
    if (owner != nullptr && g_watchHooks != nullptr && g_watchHooks->notifyChanged != nullptr) {
        g_watchHooks->notifyChanged(owner);
    }
}

VALUE_OBJECT* VARIANT::Reset(uint8_t type) {
    // Keeps WATCHED and drops MARK. payload_ is not set here: after a borrowed value it still
    // holds the old word under the new type, so the caller must write it at once, before
    // notifying.
    Clear();
    type_ = type;
    flags_ = static_cast<uint8_t>((flags_ & WATCHED) | OWNED);
    return FindOwner();
}

void VARIANT::Store(uint8_t type, uintptr_t payload) {
    // The caller made the payload before this releases the old value, so it may derive from that
    // value. The owner is told last, when type and payload agree again.
    VALUE_OBJECT* owner = Reset(type);
    payload_ = payload;
    Notify(owner);
}

void VARIANT::MakeOwned() {
    // Items are made owned even when the list itself already is, because a shared list can outlive
    // what its items borrow.
    if ((type_ == VT_LIST || type_ == VT_CODE) && payload_ != 0) {
        VARIANT_LIST* list = GetList();
        for (uint32_t i = 0; i < list->count; ++i) list->GetItems()[i].MakeOwned();
    }
    if (!IsOwned() && payload_ != 0) {
        payload_ = CopyPayload();
        flags_ |= OWNED;
    }
}

void VARIANT::MoveFrom(VARIANT& source) {
    if (&source == this) return;
    // Overwrites without a release, so this variant must not own anything yet; it also ends up
    // unwatched. The source becomes nil but keeps its watched bit, and its owner is told once both
    // variants are complete.
    payload_ = source.payload_;
    type_ = source.type_;
    flags_ = source.flags_ & (OWNED | MARK);
    source.payload_ = 0;
    source.type_ = VT_NIL;
    source.flags_ = static_cast<uint8_t>((source.flags_ & WATCHED) | OWNED);
    Notify(source.FindOwner());
}

void VARIANT::MoveAssign(VARIANT& source) {
    if (&source == this) return;
    const uintptr_t payload = source.payload_;
    const uint8_t type = source.type_;
    const uint8_t flags = source.flags_;
    // The source is emptied and reported before Reset and not touched after it, because releasing
    // the old value may destroy a list in which the source is an item.
    source.payload_ = 0;
    source.type_ = VT_NIL;
    source.flags_ = static_cast<uint8_t>((flags & WATCHED) | OWNED);
    Notify(source.FindOwner());
    VALUE_OBJECT* owner = Reset(type);
    payload_ = payload;
    // OWNED and MARK come from the source, while WATCHED stays the target's own.
    flags_ = static_cast<uint8_t>((flags_ & ~(OWNED | MARK)) | (flags & (OWNED | MARK)));
    Notify(owner);
}

// --- Setters ----------------------------------------------------------------

bool VARIANT::SetNil() {
    if (type_ == VT_NIL) return false;
    Store(VT_NIL, 0);
    return true;
}

bool VARIANT::SetInt(int32_t value) {
    if (type_ == VT_INT && GetInt() == value) return false;
    // The cast to uint32_t keeps the upper half of a 64-bit word zero: -1 is stored as 0xFFFFFFFF.
    // Assign compares whole words, so equal ints need equal words.
    Store(VT_INT, static_cast<uint32_t>(value));
    return true;
}

// An owned cell is rewritten in place, without a new allocation. A borrowed cell belongs to
// someone else, so a changed value gets a new cell through Store. NaN equals nothing, so setting
// NaN over NaN counts as a change.
template <typename T>
bool VARIANT::SetCellValue(uint8_t type, T value) {
    if (type_ == type && payload_ != 0) {
        T* cell = PayloadAs<T>(payload_);
        if (*cell == value) return false;
        if (IsOwned()) {
            VALUE_OBJECT* owner = FindOwner();
            *cell = value;
            flags_ &= static_cast<uint8_t>(~MARK);
            Notify(owner);
            return true;
        }
    }
    Store(type, Word(NewCell<T>(value)));
    return true;
}

bool VARIANT::SetInt64(int64_t value) { return SetCellValue<int64_t>(VT_INT64, value); }

bool VARIANT::SetDouble(double value) { return SetCellValue<double>(VT_DOUBLE, value); }

bool VARIANT::SetString(const char* text, uint8_t type) {
    if (type_ == type && (GetText() == text || (text != nullptr && GetText() != nullptr &&
                                                std::strcmp(GetText(), text) == 0))) {
        return false;
    }
    // NewText copies before Store clears, so text may point into the stored one: with "abc"
    // stored, passing GetText() + 1 gives "bc".
    Store(type, Word(NewText(text, text != nullptr ? std::strlen(text) : 0)));
    return true;
}

bool VARIANT::SetStringN(const char* text, int32_t length, uint8_t type) {
    if (length < 0 || text == nullptr) length = 0;
    if (type_ == type) {
        // Lengths are compared before the bytes, so memcmp stays inside both texts and text needs
        // no terminator: against a stored "abc", the first three characters of "abcd" are no
        // change.
        const char* stored = GetText();
        if (stored == nullptr) {
            if (length == 0) return false;
        } else if (std::strlen(stored) == size_t(length) && std::memcmp(stored, text, size_t(length)) == 0) {
            return false;
        }
    }
    Store(type, Word(NewText(text, size_t(length))));
    return true;
}

bool VARIANT::SetWString(const char16_t* text) {
    if (type_ == VT_WTEXT && (GetWText() == text || (text != nullptr && GetWText() != nullptr &&
                                                     wcscmp16(GetWText(), text) == 0))) {
        return false;
    }
    Store(VT_WTEXT, Word(NewWText(text, text != nullptr ? wcslen16(text) : 0)));
    return true;
}

bool VARIANT::SetObject(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return SetNil();
    if (type_ == VT_OBJECT && GetObject() == object) return false;
    // The reference is taken before the old value goes, since that value may hold the last other
    // one.
    object->AddRef();
    Store(VT_OBJECT, Word(object));
    return true;
}

// Holds the object without a reference of its own: with OWNED cleared, Clear does not release it,
// so others must keep it alive. When the variant already owns this object, it gives its reference
// back and reports no change.
bool VARIANT::AdoptObject(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return SetNil();
    if (type_ == VT_OBJECT && GetObject() == object) {
        if (IsOwned()) {
            flags_ &= static_cast<uint8_t>(~OWNED);
            object->Release();
        }
        return false;
    }
    VALUE_OBJECT* owner = Reset(VT_OBJECT);
    payload_ = Word(object);
    flags_ &= static_cast<uint8_t>(~OWNED);
    Notify(owner);
    return true;
}

bool VARIANT::SetHostObject(DYNAMIC_OBJECT* object, bool addRef) {
    // Without addRef the caller hands over its reference, as Store sets OWNED and Clear releases
    // it. Null is kept as VT_HOST_OBJECT with a zero payload, not turned into nil, and every call
    // reports a change.
    if (addRef && object != nullptr) object->AddRef();
    Store(VT_HOST_OBJECT, Word(object));
    return true;
}

bool VARIANT::SetRawPointer(void* pointer) {
    if (type_ == VT_RAW_POINTER && payload_ == Word(pointer)) return false;
    Store(VT_RAW_POINTER, Word(pointer));
    return true;
}

bool VARIANT::SetPointer(IMODEL* model) {
    if (type_ == VT_MODEL && payload_ == Word(model)) return false;
    Store(VT_MODEL, Word(model));
    return true;
}

bool VARIANT::SetIntArray(const int32_t* first, const int32_t* last) {
    Store(VT_INT_ARRAY, Word(NewIntArray(first, last)));
    return true;
}

bool VARIANT::SetAtom(uint32_t atom) {
    if (type_ == VT_ATOM && GetAtom() == atom) return false;
    Store(VT_ATOM, atom);
    return true;
}

bool VARIANT::SetOperator(uint32_t code) {
    if (type_ == VT_OPERATOR && static_cast<uint32_t>(payload_) == code) return false;
    Store(VT_OPERATOR, code);
    return true;
}

bool VARIANT::Assign(const VARIANT& source) {
    if (type_ == source.type_) {
        switch (type_) {
        case VT_TEXT:
        case VT_MODEL_PATH:
            if (TextEquals(GetText(), source.GetText())) return false;
            break;
        case VT_WTEXT:
            if (WTextEquals(GetWText(), source.GetWText())) return false;
            break;
        case VT_INT64:
            if (payload_ == source.payload_ ||
                (payload_ != 0 && source.payload_ != 0 &&
                 *PayloadAs<int64_t>(payload_) == *PayloadAs<int64_t>(source.payload_))) {
                return false;
            }
            break;
        case VT_DOUBLE:
            if (payload_ == source.payload_ ||
                (payload_ != 0 && source.payload_ != 0 &&
                 *PayloadAs<double>(payload_) == *PayloadAs<double>(source.payload_))) {
                return false;
            }
            break;
        default:
            // Only the word is compared here, so two lists or int arrays with equal content in
            // different blocks count as different.
            if (payload_ == source.payload_) return false;
            break;
        }
    }
    if (source.type_ == VT_INT_ARRAY && source.payload_ != 0) {
        const int32_t* block = PayloadAs<int32_t>(source.payload_);
        return SetIntArray(block + 1, block + 1 + block[0]);
    }
    // Copy before releasing: the source may share what the target holds.
    Store(source.type_, source.CopyPayload());
    return true;
}

void VARIANT::Negate() {
    switch (type_) {
    case VT_INT:
        // Subtracting as unsigned avoids signed overflow: for the smallest int, 0 - 0x80000000 is
        // 0x80000000 again, so SetInt sees the same value and returns without notifying.
        SetInt(static_cast<int32_t>(0u - static_cast<uint32_t>(GetInt())));
        break;
    case VT_INT64:
        if (payload_ != 0) SetInt64(static_cast<int64_t>(0ull - static_cast<uint64_t>(*PayloadAs<int64_t>(payload_))));
        break;
    case VT_DOUBLE:
        if (payload_ != 0) SetDouble(-*PayloadAs<double>(payload_));
        break;
    default:
        break;
    }
}

// --- Text blocks ------------------------------------------------------------

uint32_t VARIANT::GetTextShares(const char* text) { return text != nullptr ? *TextCount(text) : 0; }

// 0 means null or the static empty text; text in a block of its own counts at least 1.
uint32_t VARIANT::GetWTextShares(const char16_t* text) { return text != nullptr ? *WTextCount(text) : 0; }
