// Names of the interfaces the main window calls whose implementations live
// in other libraries (or, for the optional ones, nowhere in this program),
// and of the storage-card factory the removable-device manager calls.
#include "kvcore/interface/icl_server.h"
#include "kvcore/interface/idebug_window.h"
#include "kvcore/interface/igps_factory.h"
#include "kvcore/interface/igpstmc_logger.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/iremovable_device_manager.h"
#include "kvcore/interface/isdcard_factory.h"
#include "kvcore/interface/iwinsyshook.h"

DEFINE_INTERFACE_NAME(ICL_SERVER)
DEFINE_INTERFACE_NAME(IDEBUG_WINDOW)
DEFINE_INTERFACE_NAME(IGPS_FACTORY)
DEFINE_INTERFACE_NAME(IGPSTMC_LOGGER)
DEFINE_INTERFACE_NAME(IGUI)
DEFINE_INTERFACE_NAME(IREMOVABLE_DEVICE_MANAGER)
DEFINE_INTERFACE_NAME(ISDCARD_FACTORY)
DEFINE_INTERFACE_NAME(IWINSYSHOOK)
