// DYNAMIC_OBJECT: the reference-counted object that the UI description
// language and the scripts address by name; MEMBER_ITERATOR, the walk over
// its members; DYNAMIC_OBJECT_REF, a pointer holding one reference.
//
// The control word holds flags (bits 14-27; bit 27 "listened") and the kind
// (bits 28-31); bits 0-13 stay 0. The reference count lives in its own
// 32-bit field and never wraps. The virtual operations, in slot order:
// GetModel, GetProperty, SetProperty, CallMethod, CreateIterator,
// QueryCapability, the deleting destructor; the base answers "not handled"
// to each. Members are atoms of the process-wide atom table. Objects belong
// to one thread and take no locks; debug builds assert the thread.
#pragma once

#include <cstdint>

class IMODEL;
class VARIANT;
class VARIANT_ARRAY;
class MEMBER_ITERATOR;
struct CALL_ARGS;

class DYNAMIC_OBJECT {
public:
    static constexpr uint32_t REF_COUNT_MASK = 0x3FFF;   // bits kept 0 in the control word
    static constexpr uint32_t LISTENED = 0x8000000;      // has, or had, death hooks
    static constexpr uint32_t KIND_SHIFT = 28;

    // Fixed member atoms of the base vocabulary.
    static constexpr uint32_t MEMBER_WHICH = 27;   // "__WHICH": the object's value
    static constexpr uint32_t MEMBER_CALL = 28;    // "__call": call the object
    // Capability bits of QueryCapability.
    static constexpr uint32_t CAN_READ = 1;
    static constexpr uint32_t CAN_WRITE = 2;
    static constexpr uint32_t CAN_CALL = 4;
    static constexpr uint32_t NOT_DECLARED = 32;
    // CallMethod's answer for a member the object does not have.
    static constexpr int32_t NO_SUCH_METHOD = -2;

    // One reference, held by the creator; unnamed.
    explicit DYNAMIC_OBJECT(uint32_t kind);
    DYNAMIC_OBJECT(const DYNAMIC_OBJECT&) = delete;
    DYNAMIC_OBJECT& operator=(const DYNAMIC_OBJECT&) = delete;

    // The object seen as a data-binding model, or null.
    virtual IMODEL* GetModel();
    // True when the object answered; `out` is left alone otherwise.
    virtual bool GetProperty(uint32_t member, VARIANT& out);
    // True when the object took the value.
    virtual bool SetProperty(uint32_t member, const VARIANT& value);
    // The number of results appended to the frame's stack, or
    // NO_SUCH_METHOD.
    virtual int32_t CallMethod(uint32_t member, CALL_ARGS& frame);
    // A new iterator over the members (the caller deletes it), or null.
    virtual MEMBER_ITERATOR* CreateIterator();
    // CAN_READ | CAN_WRITE | CAN_CALL, or NOT_DECLARED.
    virtual uint32_t QueryCapability(uint32_t member);
    // Runs the death hooks of a listened object (after the subclass
    // destructors: hooks see only the object's identity).
    virtual ~DYNAMIC_OBJECT();

    void AddRef();
    // At count 0 the object deletes itself.
    void Release();
    uint32_t GetRefCount() const { return refCount_; }
    uint32_t GetKind() const { return control_ >> KIND_SHIFT; }
    uint32_t GetControlWord() const { return control_; }
    // Flag bits 14-27 of the control word; the kind and bit 27 stay.
    void SetFlags(uint32_t bits) { control_ |= bits & 0x07FFC000; }
    void ClearFlags(uint32_t bits) { control_ &= ~(bits & 0x07FFC000); }
    bool HasFlags(uint32_t bits) const { return (control_ & bits) == bits; }

    // A null or empty text gives atom 0; else the text is interned (copied)
    // in the process-wide atom table.
    void SetName(const char* text);
    // The same without copying: the text must outlive the atom table.
    void SetStaticName(const char* text);
    void SetNameAtom(uint32_t atom) { nameAtom_ = atom; }
    uint32_t GetNameAtom() const { return nameAtom_; }
    // The name, or "[Unnamed]" for atom 0.
    const char* GetName() const;

    // Calls the object as a function ("__call") over every item of the
    // stack; afterwards at most `wanted` results (-1: all) stand in the
    // arguments' place. Returns the call's answer.
    static int32_t Invoke(DYNAMIC_OBJECT* object, VARIANT_ARRAY& stack, int32_t wanted);
    // Calls "__call" with no arguments and drops its results.
    static void InvokeNoArgs(DYNAMIC_OBJECT* object);
    // The member's value when it is a raw pointer (type 17), else null.
    static void* GetPointerProp(DYNAMIC_OBJECT* object, uint32_t member);
    // The container tag (1 array, 2 dictionary) when the object answers it
    // as an int, else 0.
    static int32_t GetContainerTag(DYNAMIC_OBJECT* object);

    // Same object, or equal values: each object's value is its member
    // "__WHICH" when it answers, else the object itself; values of type 6
    // are equal when they hold the same object, others when
    // VARIANT::Compare gives 0.
    static bool ValueEquals(DYNAMIC_OBJECT* a, DYNAMIC_OBJECT* b);
    // The same rule between an object and a value.
    static bool ValueEqualsVariant(DYNAMIC_OBJECT* object, const VARIANT& value);

protected:
    // The count while the last release deletes the object.
    static constexpr uint32_t DESTROYING = 0x40000000;

    uint32_t control_;
    uint32_t refCount_;
    uint32_t nameAtom_;

private:
    friend class LISTENER_TABLE;   // sets LISTENED
};

// The walk over an object's members; holds one reference to its object.
class MEMBER_ITERATOR {
public:
    virtual ~MEMBER_ITERATOR() = default;
    // True while it stands on a member.
    virtual bool HasItem() = 0;
    // The current member's atom (0 past the end).
    virtual void Key(uint32_t& atom) = 0;
    // Sets `out` (a live variant) to an owned copy of the current value;
    // nil past the end.
    virtual void Current(VARIANT& out) = 0;
    // Advances; answers HasItem.
    virtual bool Next() = 0;
};

// One pointer holding one reference.
class DYNAMIC_OBJECT_REF {
public:
    DYNAMIC_OBJECT_REF() : object_(nullptr) {}
    explicit DYNAMIC_OBJECT_REF(DYNAMIC_OBJECT* object) : object_(nullptr) { Assign(object); }
    DYNAMIC_OBJECT_REF(const DYNAMIC_OBJECT_REF& other) : object_(nullptr) { Assign(other.object_); }
    DYNAMIC_OBJECT_REF& operator=(const DYNAMIC_OBJECT_REF& other) {
        Assign(other.object_);
        return *this;
    }
    ~DYNAMIC_OBJECT_REF() { Assign(nullptr); }

    // References the new object before releasing the old one.
    void Assign(DYNAMIC_OBJECT* object);
    DYNAMIC_OBJECT* Get() const { return object_; }

private:
    DYNAMIC_OBJECT* object_;
};
