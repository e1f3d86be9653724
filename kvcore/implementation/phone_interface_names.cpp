// Names of the phone, OS volume, volume manager and external playback
// manager interfaces; the implementations live in the drivers and services,
// the sound system's effect muting reaches the last one.
#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "kvcore/interface/iphone_manager.h"
#include "kvcore/interface/iphone_provider.h"
#include "kvcore/interface/ivolume_manager.h"

DEFINE_INTERFACE_NAME(IPHONE_MANAGER)
DEFINE_INTERFACE_NAME(IPHONE_PROVIDER)
DEFINE_INTERFACE_NAME(IOSVOLUME_MANAGER)
DEFINE_INTERFACE_NAME(IVOLUME_MANAGER)
DEFINE_INTERFACE_NAME(IEXTERNAL_PLAYBACK_MANAGER)
