/*
 * Releases a callback through its owner, then clears the owner so that a second Reset does
 * nothing.
 */
#include "kvcore/interface/callback_holder.h"

void CALLBACK_HOLDER::Reset(int code) {
    CALLBACK_OWNER* holderOwner = owner;
    if (!holderOwner) return;
    if (code & RESET_PASS_ITSELF) {
        holderOwner->ReleaseHolder(this, code);
    } else {
        CALLBACK_HOLDER copy = *this;
        holderOwner->ReleaseHolder(&copy, code);
    }
    owner = nullptr;
}
