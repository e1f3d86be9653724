/*
 * Adds to the plain namespace what a screen needs: a query that hands out the namespace itself,
 * method calls passed up to the owner, and a lookup hook that lets the owner build a definition
 * for a name not found.
 */
#include "ui/description/kvui_global_namespace.h"

#include "basic/variant.h"

namespace {

constexpr int32_t NOT_HANDLED_HERE = 2;

}  // namespace

KVUI_GLOBAL_NAMESPACE::KVUI_GLOBAL_NAMESPACE(NAMESPACE_OWNER* owner) : KVUI_NAMESPACE(owner) {}

KVUI_GLOBAL_NAMESPACE::KVUI_GLOBAL_NAMESPACE(KVUI_NAMESPACE& outer, uint32_t name) : KVUI_NAMESPACE(outer, name) {}

bool KVUI_GLOBAL_NAMESPACE::GetProperty(uint32_t member, VARIANT& out) {
    if (member == SELF_QUERY) {
        out.SetRawPointer(this);
        return true;
    }
    return KVUI_NAMESPACE::GetProperty(member, out);
}

int32_t KVUI_GLOBAL_NAMESPACE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    // A nested namespace has a parent, so only a parentless one calls the owner.
    if (GetParent() != nullptr || frozen_) return NOT_HANDLED_HERE;
    if (GetOwner() == nullptr) return NO_SUCH_METHOD;
    return GetOwner()->CallScreenMethod(member, frame);
}

DYNAMIC_OBJECT* KVUI_GLOBAL_NAMESPACE::FindHook(uint32_t atom) {
    NAMESPACE_OWNER* owner = GetOwner();
    return owner != nullptr ? owner->LoadPendingDefinition(*this, atom) : nullptr;
}
