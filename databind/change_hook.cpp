/*
 * Keeps a model's hooks as a single hook or a tree of chains, and lets hooks be removed while they
 * are being called. Notify takes a flat list of the hooks first and then calls them one by one.
 * Remove parks hooks in removed_ while notifying_ is above zero, so the pointers in that list stay
 * valid until the outermost Notify ends.
 */
#include "databind/change_hook.h"

#include <algorithm>

namespace {

// The hooks a notification calls: a chain's, first to last; any other hook
// is one.
void CollectHooks(CHANGE_HOOK* hook, std::vector<CHANGE_HOOK*>& hooks) {
    // Adding A, B and C builds the chain ((A, B), C), which is collected here as A, B, C.
    if (hook == nullptr) return;
    if (auto* chain = dynamic_cast<HOOK_CHAIN*>(hook)) {
        CollectHooks(chain->GetFirst(), hooks);
        CollectHooks(chain->GetSecond(), hooks);
        return;
    }
    hooks.push_back(hook);
}

// A removed hook may itself be a chain, so a hook counts as removed when it sits anywhere inside
// one.
bool Contains(const CHANGE_HOOK* tree, const CHANGE_HOOK* hook) {
    if (tree == hook) return true;
    auto* chain = dynamic_cast<const HOOK_CHAIN*>(tree);
    return chain != nullptr && (Contains(chain->GetFirst(), hook) || Contains(chain->GetSecond(), hook));
}

}  // namespace

void FUNCTION_HOOK::OnChanged(const void* value, IMODEL* model) {
    if (function_ != nullptr) function_(context_, value, model, this);
}

void HOOK_CHAIN::OnChanged(const void* value, IMODEL* model) {
    if (first_ != nullptr) first_->OnChanged(value, model);
    if (second_ != nullptr) second_->OnChanged(value, model);
}

bool HOOK_CHAIN::RefersTo(const void* context) const {
    return (first_ != nullptr && first_->RefersTo(context)) || (second_ != nullptr && second_->RefersTo(context));
}

CHANGE_HOOK_REMOVAL HOOK_CHAIN::Remove(const CHANGE_HOOK* hook) {
    if (hook == nullptr) return {};
    // Both members are moved out, so the caller must put the replacement where this chain stood.
    if (hook == first_.get()) return {std::move(second_), std::move(first_)};
    if (hook == second_.get()) return {std::move(first_), std::move(second_)};
    for (std::unique_ptr<CHANGE_HOOK>* inner : {&first_, &second_}) {
        if (*inner == nullptr) continue;
        CHANGE_HOOK_REMOVAL removal = (*inner)->Remove(hook);
        // Removing A from ((A, B), C) makes the inner chain answer B, which takes its place and
        // leaves (B, C).
        if (removal.replacement != nullptr) *inner = std::move(removal.replacement);
        if (removal.removed != nullptr) return {nullptr, std::move(removal.removed)};
    }
    return {};
}

CHANGE_HOOK* CHANGE_HOOK_SLOT::Add(std::unique_ptr<CHANGE_HOOK> hook) {
    CHANGE_HOOK* added = hook.get();
    if (added == nullptr) return nullptr;
    hook_ = hook_ == nullptr ? std::move(hook) : std::make_unique<HOOK_CHAIN>(std::move(hook_), std::move(hook));
    return added;
}

void CHANGE_HOOK_SLOT::Remove(const CHANGE_HOOK* hook) {
    if (hook_ == nullptr || hook == nullptr) return;
    std::unique_ptr<CHANGE_HOOK> removed;
    if (hook_.get() == hook) {
        removed = std::move(hook_);
    } else {
        CHANGE_HOOK_REMOVAL removal = hook_->Remove(hook);
        // The chain that gave way holds nothing any more; no notification
        // runs inside it, as Notify calls the hooks themselves.
        if (removal.replacement != nullptr) hook_ = std::move(removal.replacement);
        removed = std::move(removal.removed);
    }
    // Outside a notification the hook is destroyed on return, after the slot has been updated.
    if (removed != nullptr && notifying_ > 0) removed_.push_back(std::move(removed));
}

bool CHANGE_HOOK_SLOT::WasRemoved(const CHANGE_HOOK* hook) const {
    return std::any_of(removed_.begin(), removed_.end(),
                       [hook](const std::unique_ptr<CHANGE_HOOK>& removed) { return Contains(removed.get(), hook); });
}

void CHANGE_HOOK_SLOT::Notify(const void* value, IMODEL* model) {
    if (hook_ == nullptr) return;
    ++notifying_;
    // A lone hook needs no list; one added during its call is not called this time.
    if (dynamic_cast<HOOK_CHAIN*>(hook_.get()) == nullptr) {
        hook_->OnChanged(value, model);
    } else {
        std::vector<CHANGE_HOOK*> hooks;
        CollectHooks(hook_.get(), hooks);
        for (CHANGE_HOOK* hook : hooks) {
            if (!WasRemoved(hook)) hook->OnChanged(value, model);
        }
    }
    // A nested notification only lowers the count, since the outer one may still hold pointers to
    // removed hooks.
    if (--notifying_ == 0) removed_.clear();
}
