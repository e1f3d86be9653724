// VARIANT: the dynamic value of the UI, the expression engine, the script
// bindings and the dynamic objects.
//
// Three fields: a pointer-sized payload (an immediate value or a pointer,
// by type), the type code and the flags. A variant either owns its payload
// (flag OWNED; Clear releases it) or borrows it from another variant.
// Variants are plain storage: containers move them with byte copies, and a
// plain C++ copy of a VARIANT is a borrowed alias that must not be cleared
// twice. Texts and lists are shared by count instead of copied; the counts
// are plain (single thread).
//
// A variant inside a value object may be watched (flag WATCHED): every
// setter then tells the value object after the change, through the hooks
// the value objects install.
#pragma once

#include <cstdint>

#include "basic/slots.h"

class CSTRING;
class WSTRING;
class DATETYPE;
struct TIMETYPE;
struct DATETIMETYPE;
struct GCOOR;
class DYNAMIC_OBJECT;
class IMODEL;
class VALUE_OBJECT;
struct VARIANT_LIST;
class VARIANT;

enum VARIANT_TYPE : uint8_t {
    VT_NIL = 0,
    VT_INT = 1,            // signed 32-bit value
    VT_INT64 = 2,          // 8-byte heap cell
    VT_TEXT = 3,           // counted narrow text block
    VT_WTEXT = 4,          // counted wide text block
    VT_DOUBLE = 5,         // 8-byte heap cell
    VT_OBJECT = 6,         // DYNAMIC_OBJECT, one reference
    VT_ATOM = 7,           // atom id
    VT_INT_ARRAY = 8,      // heap block {count, values}
    VT_IMMEDIATE = 9,      // not produced; an immediate
    VT_OPERATOR = 10,      // operator code of the expression engine
    VT_LIST = 11,          // VARIANT_LIST, one share
    VT_MODEL_PATH = 12,    // narrow text block holding a model path
    VT_MODEL = 13,         // IMODEL, not owned
    VT_CODE = 14,          // VARIANT_LIST holding compiled code
    VT_FUNCTION = 15,      // built-in function entry, not owned
    VT_MEMBER_REF = 16,    // heap MEMBER_REFERENCE
    VT_RAW_POINTER = 17,   // any pointer, not owned
    VT_HOST_OBJECT = 18,   // DYNAMIC_OBJECT from the script bindings
};

// The payload of a member reference (type 16): one object reference and a
// member atom.
struct MEMBER_REFERENCE {
    DYNAMIC_OBJECT* object;
    uint32_t member;
};

class VARIANT {
public:
    static constexpr uint8_t OWNED = 1;
    static constexpr uint8_t WATCHED = 4;
    static constexpr uint8_t MARK = 8;
    // Style flags: a value fixed when it was read (a style sheet's constant
    // declaration) or newly evaluated, and one that reads models or code.
    static constexpr uint8_t STYLE_VALUE = 0x10;
    static constexpr uint8_t STYLE_DYNAMIC = 0x20;
    // The largest share counts of a text block; a copy beyond gets a
    // private block.
    static constexpr uint32_t MAX_TEXT_SHARES = 255;
    static constexpr uint32_t MAX_WTEXT_SHARES = 0xFFFF;

    // Nil and owned.
    VARIANT() : payload_(0), type_(VT_NIL), flags_(OWNED) {}

    // --- Construction into raw storage (owned unless said otherwise) ---
    // Type 6 with a reference taken, nil for null.
    void InitObject(DYNAMIC_OBJECT* object);
    // The same, taking over the caller's reference.
    void InitObjectNoAddRef(DYNAMIC_OBJECT* object);
    void InitInt64(int64_t value);
    void InitDouble(double value);
    // A fresh text block (type 3 or 12); null or empty gives the shared
    // empty text.
    void InitString(const char* text, uint8_t type = VT_TEXT);
    void InitStringN(const char* text, int32_t length, uint8_t type = VT_TEXT);
    void InitWString(const char16_t* text);
    void InitWStringN(const char16_t* text, int32_t length);
    void InitIntArray(const int32_t* first, const int32_t* last);
    // Same type and payload, not owned; the mark bit is copied.
    void InitBorrowed(const VARIANT& source);
    // Same type, an owned copy of the payload.
    void InitCopy(const VARIANT& source);

    // --- Ownership ---
    // The payload for a new owned copy: cells and int arrays duplicated,
    // texts and lists shared, objects referenced.
    uintptr_t CopyPayload() const;
    // Releases an owned payload; nil afterwards. A borrowed variant is left
    // exactly as it is.
    void Clear();
    // Clear, then the type; the mark bit cleared, owned. Returns the value
    // object to notify after the caller stored the payload (watched
    // variants only), else null.
    VALUE_OBJECT* Reset(uint8_t type);
    // Stores a payload after Reset (the variant takes it over as it is).
    void SetPayload(uintptr_t payload) { payload_ = payload; }
    // Tells the value object that Reset returned (null: nobody) after the
    // payload was stored.
    static void NotifyValueObject(VALUE_OBJECT* owner);
    // A borrowed payload becomes an owned copy (list elements first).
    void MakeOwned();
    // Raw target: takes the source's value, owned and mark bits; the source
    // becomes nil and owned.
    void MoveFrom(VARIANT& source);
    // Like MoveFrom into a live target, which releases its old value.
    void MoveAssign(VARIANT& source);

    // --- Setters: true when the value changed; an equal value changes
    // --- nothing and notifies nobody.
    bool SetNil();
    bool SetInt(int32_t value);
    bool SetInt2(int32_t value) { return SetInt(value); }
    bool SetInt64(int64_t value);
    bool SetDouble(double value);
    bool SetString(const char* text, uint8_t type = VT_TEXT);
    bool SetStringN(const char* text, int32_t length, uint8_t type = VT_TEXT);
    bool SetWString(const char16_t* text);
    // Type 6 with a reference taken; null gives nil.
    bool SetObject(DYNAMIC_OBJECT* object);
    // Type 6 borrowed (no reference taken). Holding the same object as type
    // 6 already, an owned variant gives up its reference and the answer is
    // false. Null gives nil.
    bool AdoptObject(DYNAMIC_OBJECT* object);
    // Type 18; a reference is taken when addRef is true. Always true.
    bool SetHostObject(DYNAMIC_OBJECT* object, bool addRef);
    bool SetRawPointer(void* pointer);
    // Type 13: a model, not owned.
    bool SetPointer(IMODEL* model);
    // Type 8 with a fresh copy. Always true.
    bool SetIntArray(const int32_t* first, const int32_t* last);
    bool SetAtom(uint32_t atom);
    bool SetOperator(uint32_t code);
    // General copy: an equal value of the same type changes nothing.
    bool Assign(const VARIANT& source);
    // Int, int64 and double change sign; other types stay.
    void Negate();

    // --- Access ---
    uint8_t GetType() const { return type_; }
    uint8_t GetFlags() const { return flags_; }
    bool IsOwned() const { return (flags_ & OWNED) != 0; }
    bool IsWatched() const { return (flags_ & WATCHED) != 0; }
    bool IsMarked() const { return (flags_ & MARK) != 0; }
    // The expression engine's mark and the watch table's watched bit.
    void SetMark(bool on) { flags_ = on ? (flags_ | MARK) : (flags_ & ~MARK); }
    void SetWatched(bool on) { flags_ = on ? (flags_ | WATCHED) : (flags_ & ~WATCHED); }
    // Replaces the flag bits from 0x10 up (the style flags) by `bits`.
    void SetStyleFlags(uint8_t bits) { flags_ = uint8_t((flags_ & 0x0F) | (bits & 0xF0)); }
    bool IsConstant() const { return (flags_ & STYLE_VALUE) != 0; }
    uintptr_t GetPayload() const { return payload_; }
    int32_t GetInt() const { return static_cast<int32_t>(static_cast<uint32_t>(payload_)); }
    uint32_t GetAtom() const { return static_cast<uint32_t>(payload_); }
    // Narrow text of types 3 and 12, wide text of type 4.
    const char* GetText() const { return reinterpret_cast<const char*>(payload_); }
    const char16_t* GetWText() const { return reinterpret_cast<const char16_t*>(payload_); }
    // The object of types 6 and 18.
    DYNAMIC_OBJECT* GetObject() const { return reinterpret_cast<DYNAMIC_OBJECT*>(payload_); }
    // The block of types 11 and 14.
    VARIANT_LIST* GetList() const { return reinterpret_cast<VARIANT_LIST*>(payload_); }

    // Share count of a variant's text block (0 for a static text).
    static uint32_t GetTextShares(const char* text);
    static uint32_t GetWTextShares(const char16_t* text);

    // --- Conversions (C-library number rules; '.' decimal point) ---
    int32_t AsInt() const;
    bool ToInt(int32_t& out) const;
    int64_t AsInt64() const;
    bool ToInt64(int64_t& out) const;
    bool ToInt64Exact(int64_t& out) const;
    double AsDouble() const;
    bool ToDouble(double& out) const;
    bool ToBool() const;
    bool ToString(CSTRING& out) const;
    bool ToWString(WSTRING& out) const;
    uint32_t ToAtom() const;
    // First field longitude, second latitude; a text is "lat,lon" degrees.
    bool ToGcoor(GCOOR& out) const;
    int32_t ToGcoorUnits() const;
    bool ToPackedDate(DATETYPE& out) const;
    bool ToTimeOfDay(TIMETYPE& out) const;
    bool ToDateTime(DATETIMETYPE& out) const;
    // Type 13's model, or the model that a type 12 path resolves to.
    IMODEL* GetModel() const;
    // Type 6 whose object can be called ("__call" has the call capability).
    bool IsCallableObject() const;

    // --- Ordering and model exchange ---
    // Numbers across int, int64 and double; else by type code, then by
    // content; payloads in descending order as the last resort.
    static int Compare(const VARIANT& a, const VARIANT& b);
    bool EqualsValue(IMODEL* model) const;
    void StoreToValue(IMODEL* model, bool invert) const;
    bool LoadFromValue(IMODEL* model, bool flag);

private:
    static void Notify(VALUE_OBJECT* owner) { NotifyValueObject(owner); }
    VALUE_OBJECT* FindOwner();
    void Store(uint8_t type, uintptr_t payload);
    // The 64-bit int or double setter: a held cell of that type is changed
    // in place (an owner told), else a new cell is stored. False when the
    // value is the same.
    template <typename T>
    bool SetCellValue(uint8_t type, T value);

    uintptr_t payload_;
    uint8_t type_;
    uint8_t flags_;
};

static_assert(sizeof(VARIANT) == 2 * sizeof(void*), "a variant is a payload word and a type word");
