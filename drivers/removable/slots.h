// The process-wide slots of the removable-device drivers: what tests
// install here. New collaborators are repository services, not new slots.
#pragma once

#include <cstdint>

// The pause the device code makes where the device needs time (arrival,
// card delays); tests replace it. Answers the previous one
// (removable_device.h).
typedef void (*DEVICE_PAUSE)(uint32_t ms);
DEVICE_PAUSE SetDevicePause(DEVICE_PAUSE pause);
