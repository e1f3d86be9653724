/*
 * Stores the borrowed object before it notifies, so a viewer that reads during the notification
 * gets the new one.
 */
#include "ui/screen/keyboard/object_slot_model.h"

#include "basic/variant.h"

IMODEL* OBJECT_SLOT_MODEL::AsKind(int32_t kind) { return kind == MODEL_KIND_GENERIC ? this : nullptr; }

void OBJECT_SLOT_MODEL::GetValue(VARIANT& out) { out.SetObject(object_); }

void OBJECT_SLOT_MODEL::Set(DYNAMIC_OBJECT* object) {
    if (object == object_) return;
    object_ = object;
    NotifyViewers();
}
