/*
 * Forwards method calls to one of two held objects, chosen by the member atom: refresh calls take
 * one path, all others the second. The atom is interned once, on the first call.
 */
#include "ui/description/forwarding_proxy.h"

#include "basic/static_atom.h"
#include "basic/variant_array.h"

FORWARDING_PROXY::FORWARDING_PROXY(DYNAMIC_OBJECT* target, DYNAMIC_OBJECT* refreshTarget)
    : DYNAMIC_OBJECT(KIND), target_(target), refreshTarget_(refreshTarget) {}

int32_t FORWARDING_PROXY::CallMethod(uint32_t member, CALL_ARGS& frame) {
    static const uint32_t refresh = InternStatic("refresh");
    if (member == refresh) {
        if (refreshTarget_.Get() != nullptr) refreshTarget_.Get()->CallMethod(member, frame);
        return 0;
    }
    return target_.Get() != nullptr ? target_.Get()->CallMethod(member, frame) : NO_SUCH_METHOD;
}
