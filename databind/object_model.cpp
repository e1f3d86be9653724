/*
 * Exposes a dynamic object as an untyped model, notifying viewers only when a different object
 * pointer is set.
 */
#include "databind/object_model.h"

#include "basic/variant.h"

IMODEL* OBJECT_MODEL::AsKind(int32_t kind) { return kind == MODEL_KIND_GENERIC ? this : nullptr; }

void OBJECT_MODEL::GetValue(VARIANT& out) { out.SetObject(object_); }

void OBJECT_MODEL::SetObject(DYNAMIC_OBJECT* object) {
    if (object == object_) return;
    object_ = object;
    NotifyViewers();
}
