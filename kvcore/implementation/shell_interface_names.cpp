// Names of the service interfaces the kernel calls whose implementations
// live in other libraries.
#include "kvcore/interface/iapplication.h"
#include "kvcore/interface/ipower_manager.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/izephal.h"

DEFINE_INTERFACE_NAME(IAPPLICATION)
DEFINE_INTERFACE_NAME(IPOWER_MANAGER)
DEFINE_INTERFACE_NAME(ISOFTKEYMANAGER)
DEFINE_INTERFACE_NAME(IWINMAIN)
DEFINE_INTERFACE_NAME(IZEPHAL)
