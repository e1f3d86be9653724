/*
 * Keeps target_ and the death hook in step: Set moves both together, and the hook nulls target_
 * when that object dies.
 */
#include "ui/elements/weak_object_ref.h"

void WEAK_OBJECT_REF::HOOK::ObjectDied(DYNAMIC_OBJECT* object) {
    if (owner_->target_ == object) owner_->target_ = nullptr;
}

void WEAK_OBJECT_REF::Set(DYNAMIC_OBJECT* object) {
    // Setting the same target again must not register a second hook for it.
    if (object == target_) return;
    if (target_ != nullptr) {
        if (LISTENER_TABLE* table = FindListenerTable()) table->RemoveMatching(target_, this);
    }
    target_ = object;
    if (object != nullptr) GetListenerTable()->Add(object, &hook_, false);
}

void EnsureWeakRefAndSet(std::unique_ptr<WEAK_OBJECT_REF>& reference, DYNAMIC_OBJECT* object) {
    if (reference == nullptr && object == nullptr) return;
    if (reference == nullptr) reference = std::make_unique<WEAK_OBJECT_REF>();
    reference->Set(object);
}
