/*
 * Fires three event types with a zero payload that lives on the stack during the call.
 */
#include "kvcore/implementation/event_types.h"

void RELEASECHECKER_FAILED_EVENT::FireDefault() {
    const int32_t payload = 0;
    Fire(this, &payload);
}

void MUTE_DONE_EVENT::FireDefault() {
    const int32_t payload = 0;
    Fire(this, &payload);
}

void UNMUTE_DONE_EVENT::FireDefault() {
    const int32_t payload = 0;
    Fire(this, &payload);
}
