/*
 * Defines the name that identifies the wave-out device creator interface.
 */
#include "drivers/sound/iwaveout_device_creator.h"

DEFINE_INTERFACE_NAME(SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR)
