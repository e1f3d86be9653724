// The names of the services the UI variables reach through the repository.
#include "kvcore/interface/ipersistent_storage.h"
#include "kvcore/interface/iuserlistmodel.h"

DEFINE_INTERFACE_NAME(IPERSISTENT_STORAGE)
DEFINE_INTERFACE_NAME(IUSERLISTMODEL)
