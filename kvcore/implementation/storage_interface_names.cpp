// The names of the storage interfaces, defined in the kernel so that code
// below the storage services (the file system's saved-state streams) can
// look them up.
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ipreloadmanager.h"

DEFINE_INTERFACE_NAME(IPERSISTENCYMANAGER)
DEFINE_INTERFACE_NAME(IPRELOADMANAGER)
