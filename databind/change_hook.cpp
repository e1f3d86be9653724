#include "databind/change_hook.h"

void FUNCTION_HOOK::OnChanged(const void* value, IMODEL* model) {
    if (function_ != nullptr) function_(context_, value, model, this);
}

HOOK_CHAIN::~HOOK_CHAIN() {
    delete first_;
    delete second_;
}

void HOOK_CHAIN::OnChanged(const void* value, IMODEL* model) {
    if (first_ != nullptr) first_->OnChanged(value, model);
    if (second_ != nullptr) second_->OnChanged(value, model);
}

bool HOOK_CHAIN::RefersTo(const void* context) const {
    return (first_ != nullptr && first_->RefersTo(context)) || (second_ != nullptr && second_->RefersTo(context));
}

CHANGE_HOOK* HOOK_CHAIN::Remove(CHANGE_HOOK* hook) {
    if (hook == first_) {
        CHANGE_HOOK* other = second_;
        second_ = nullptr;
        return other;
    }
    if (hook == second_) {
        CHANGE_HOOK* other = first_;
        first_ = nullptr;
        return other;
    }
    if (first_ != nullptr) {
        if (CHANGE_HOOK* replacement = first_->Remove(hook)) {
            delete first_;
            first_ = replacement;
            return nullptr;
        }
    }
    if (second_ != nullptr) {
        if (CHANGE_HOOK* replacement = second_->Remove(hook)) {
            delete second_;
            second_ = replacement;
        }
    }
    return nullptr;
}

void AddChangeHook(CHANGE_HOOK*& slot, CHANGE_HOOK* hook) {
    if (hook == nullptr) return;
    slot = slot == nullptr ? hook : new HOOK_CHAIN(slot, hook);
}

void RemoveChangeHook(CHANGE_HOOK*& slot, CHANGE_HOOK* hook) {
    if (slot == nullptr || hook == nullptr) return;
    if (slot == hook) {
        delete slot;
        slot = nullptr;
        return;
    }
    if (CHANGE_HOOK* replacement = slot->Remove(hook)) {
        delete slot;
        slot = replacement;
    }
}
