/*
 * Answers false to every notification, whatever its code or value.
 */
#include "platform/power_policy.h"

namespace platform {

bool PowerPolicyNotify(uint32_t, uint32_t) { return false; }

}  // namespace platform
