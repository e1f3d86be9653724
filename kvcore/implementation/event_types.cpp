#include "kvcore/implementation/event_types.h"

void RELEASECHECKER_FAILED_EVENT::FireDefault() {
    const int32_t payload = 0;
    Fire(this, &payload);
}
