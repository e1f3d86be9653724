#include "basic/dynamic_object.h"

#include "basic/variant.h"

namespace {

// True when the values that stand for two objects are equal: same type,
// and the same object for type 6, else VARIANT::Compare gives 0.
bool ValuesEqual(const VARIANT& a, const VARIANT& b) {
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
    if ((value.GetType() == VT_OBJECT || value.GetType() == VT_HOST_OBJECT) && value.GetObject() == object) {
        return true;
    }
    VARIANT own;
    ValueOf(object, own);
    const bool equal = ValuesEqual(own, value);
    own.Clear();
    return equal;
}
