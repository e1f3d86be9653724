/*
 * Supplies the shared behaviour of named, reference-counted objects: their lifetime, their names
 * held as atoms, and the calling, reading and comparing of objects through virtual operations. The
 * default operations all decline, so a subclass overrides just what it supports, and the static
 * helpers reach any object through those same calls. An object starts with its creator's
 * reference; the Release that brings the count to 0 deletes it, and the base destructor then
 * reports the death to the listener table if the object is flagged as listened.
 */
#include "basic/dynamic_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/listener_table.h"
#include "basic/owner_thread.h"
#include "basic/variant.h"
#include "basic/variant_array.h"

namespace {

// True when the values that stand for two objects are equal: same type,
// and the same object for type 6, else VARIANT::Compare gives 0.
bool ValuesEqual(const VARIANT& a, const VARIANT& b) {
    // Values of different types are unequal however alike they look, so Compare is given just
    // pairs of one type.
    if (a.GetType() != b.GetType()) return false;
    if (a.GetType() == VT_OBJECT) return a.GetObject() == b.GetObject();
    return VARIANT::Compare(a, b) == 0;
}

// The object's "__WHICH" member when it answers, else the object itself,
// borrowed.
void ValueOf(DYNAMIC_OBJECT* object, VARIANT& out) {
    if (!object->GetProperty(DYNAMIC_OBJECT::MEMBER_WHICH, out)) out.AdoptObject(object);
}

}  // namespace

// Kind 6 gives 0x60000000 with the flag bits clear; a kind above 15 would lose its upper bits in
// the shift.
DYNAMIC_OBJECT::DYNAMIC_OBJECT(uint32_t kind) : control_(kind << KIND_SHIFT), refCount_(1), nameAtom_(0) {}

DYNAMIC_OBJECT::~DYNAMIC_OBJECT() {
    ASSERT_OWNER_THREAD();
    if ((control_ & LISTENED) != 0) {
        if (LISTENER_TABLE* table = FindListenerTable()) table->ObjectDied(this);
    }
    refCount_ = 0;
}

IMODEL* DYNAMIC_OBJECT::GetModel() { return nullptr; }

bool DYNAMIC_OBJECT::GetProperty(uint32_t, VARIANT&) { return false; }

bool DYNAMIC_OBJECT::SetProperty(uint32_t, const VARIANT&) { return false; }

int32_t DYNAMIC_OBJECT::CallMethod(uint32_t, CALL_ARGS&) { return NO_SUCH_METHOD; }

MEMBER_ITERATOR* DYNAMIC_OBJECT::CreateIterator() { return nullptr; }

uint32_t DYNAMIC_OBJECT::QueryCapability(uint32_t) { return NOT_DECLARED; }

void DYNAMIC_OBJECT::AddRef() {
    ASSERT_OWNER_THREAD();
    ++refCount_;
}

void DYNAMIC_OBJECT::Release() {
    ASSERT_OWNER_THREAD();
    // A count already at 0 is left alone, since decrementing it would wrap to 0xFFFFFFFF.
    if (refCount_ == 0 || --refCount_ != 0) return;
    // References taken and given back while the destructors run must not
    // delete the object a second time.
    refCount_ = DESTROYING;
    delete this;
}

void DYNAMIC_OBJECT::SetName(const char* text) {
    nameAtom_ = (text == nullptr || *text == '\0') ? 0 : GetGlobalAtomTable()->Intern(text, true);
}

void DYNAMIC_OBJECT::SetStaticName(const char* text) {
    nameAtom_ = (text == nullptr || *text == '\0') ? 0 : GetGlobalAtomTable()->Intern(text, false);
}

const char* DYNAMIC_OBJECT::GetName() const {
    return nameAtom_ == 0 ? "[Unnamed]" : GetGlobalAtomTable()->GetName(nameAtom_);
}

int32_t DYNAMIC_OBJECT::Invoke(DYNAMIC_OBJECT* object, VARIANT_ARRAY& stack, int32_t wanted) {
    CALL_ARGS frame{&stack, 0, stack.GetCount(), wanted};
    const int32_t result = object->CallMethod(MEMBER_CALL, frame);
    VARIANT_ARRAY::PopCallArgs(frame, result);
    return result;
}

void DYNAMIC_OBJECT::InvokeNoArgs(DYNAMIC_OBJECT* object) {
    VARIANT_ARRAY stack;
    CALL_ARGS frame{&stack, 0, 0, 0};
    object->CallMethod(MEMBER_CALL, frame);
}

void* DYNAMIC_OBJECT::GetPointerProp(DYNAMIC_OBJECT* object, uint32_t member) {
    VARIANT value;
    void* pointer = nullptr;
    if (object->GetProperty(member, value) && value.GetType() == VT_RAW_POINTER) {
        pointer = reinterpret_cast<void*>(value.GetPayload());
    }
    // Cleared on both paths, because an answer of another type may hold something of its own.
    value.Clear();
    return pointer;
}

int32_t DYNAMIC_OBJECT::GetContainerTag(DYNAMIC_OBJECT* object) {
    VARIANT value;
    int32_t tag = 0;
    if (object->GetProperty(ATOM_PRIVATE_CONTAINER_TAG, value) && value.GetType() == VT_INT) tag = value.GetInt();
    value.Clear();
    return tag;
}

bool DYNAMIC_OBJECT::ValueEquals(DYNAMIC_OBJECT* a, DYNAMIC_OBJECT* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    VARIANT va, vb;
    ValueOf(a, va);
    ValueOf(b, vb);
    const bool equal = ValuesEqual(va, vb);
    va.Clear();
    vb.Clear();
    return equal;
}

bool DYNAMIC_OBJECT::ValueEqualsVariant(DYNAMIC_OBJECT* object, const VARIANT& value) {
    if (object == nullptr) return false;
    // Identity is tested before values, so an object whose "__WHICH" answers something else still
    // equals itself.
    if ((value.GetType() == VT_OBJECT || value.GetType() == VT_HOST_OBJECT) && value.GetObject() == object) {
        return true;
    }
    VARIANT own;
    ValueOf(object, own);
    const bool equal = ValuesEqual(own, value);
    own.Clear();
    return equal;
}

void DYNAMIC_OBJECT_REF::Assign(DYNAMIC_OBJECT* object) {
    // Assigning the object already held takes its count from 1 to 2 and back to 1; releasing first
    // would delete it. The member is replaced before the release, so a destructor that calls back
    // does not find the old pointer here.
    if (object != nullptr) object->AddRef();
    DYNAMIC_OBJECT* old = object_;
    object_ = object;
    if (old != nullptr) old->Release();
}
