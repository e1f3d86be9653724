// DYNAMIC_OBJECT: the reference-counted object that the UI description
// language and the scripts address by name.
//
// The control word holds the reference count (bits 0-13), flags (bits
// 14-27; bit 27 "listened") and the kind (bits 28-31). The virtual
// operations, in slot order: GetModel, GetProperty, SetProperty,
// CallMethod, CreateIterator, QueryCapability, the deleting destructor.
// Members are atoms of the process-wide atom table. Single-thread use: the
// counts are plain arithmetic.
#pragma once

#include <cstdint>

class IMODEL;
class VARIANT;
class MEMBER_ITERATOR;
struct CALL_ARGS;

class DYNAMIC_OBJECT {
public:
    static constexpr uint32_t REF_COUNT_MASK = 0x3FFF;
    static constexpr uint32_t LISTENED = 0x8000000;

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

    // One reference, held by the creator.
    explicit DYNAMIC_OBJECT(uint32_t kind) : control_((kind << 28) + 1), nameAtom_(0) {}
    DYNAMIC_OBJECT(const DYNAMIC_OBJECT&) = delete;
    DYNAMIC_OBJECT& operator=(const DYNAMIC_OBJECT&) = delete;

    // The object seen as a data-binding model, or null.
    virtual IMODEL* GetModel() = 0;
    // True when the object answered; `out` is left alone otherwise.
    virtual bool GetProperty(uint32_t member, VARIANT& out) = 0;
    // True when the object took the value.
    virtual bool SetProperty(uint32_t member, const VARIANT& value) = 0;
    // The number of results appended to the frame's stack, or
    // NO_SUCH_METHOD.
    virtual int32_t CallMethod(uint32_t member, CALL_ARGS& frame) = 0;
    // A new iterator over the members (the caller deletes it), or null.
    virtual MEMBER_ITERATOR* CreateIterator() = 0;
    // CAN_READ | CAN_WRITE | CAN_CALL, or NOT_DECLARED.
    virtual uint32_t QueryCapability(uint32_t member) = 0;
    virtual ~DYNAMIC_OBJECT() = default;

    // The count wraps modulo 16384; the other bits are kept.
    void AddRef() { control_ = (control_ & ~REF_COUNT_MASK) | ((control_ + 1) & REF_COUNT_MASK); }
    // At count 0 the object deletes itself.
    void Release() {
        control_ = (control_ & ~REF_COUNT_MASK) | ((control_ - 1) & REF_COUNT_MASK);
        if ((control_ & REF_COUNT_MASK) == 0) delete this;
    }
    uint32_t GetRefCount() const { return control_ & REF_COUNT_MASK; }
    uint32_t GetKind() const { return control_ >> 28; }
    uint32_t GetControlWord() const { return control_; }
    uint32_t GetNameAtom() const { return nameAtom_; }

    // Same object, or equal values: each object's value is its member
    // "__WHICH" when it answers, else the object itself; values of type 6
    // are equal when they hold the same object, others when
    // VARIANT::Compare gives 0.
    static bool ValueEquals(DYNAMIC_OBJECT* a, DYNAMIC_OBJECT* b);
    // The same rule between an object and a value.
    static bool ValueEqualsVariant(DYNAMIC_OBJECT* object, const VARIANT& value);

protected:
    uint32_t control_;
    uint32_t nameAtom_;
};
