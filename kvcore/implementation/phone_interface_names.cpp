// Names of the phone and OS volume interfaces; the implementations live in
// the drivers.
#include "kvcore/interface/iosvolume_manager.h"
#include "kvcore/interface/iphone_manager.h"
#include "kvcore/interface/iphone_provider.h"

DEFINE_INTERFACE_NAME(IPHONE_MANAGER)
DEFINE_INTERFACE_NAME(IPHONE_PROVIDER)
DEFINE_INTERFACE_NAME(IOSVOLUME_MANAGER)
