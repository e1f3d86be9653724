// Names of the regional interfaces; the implementations live in regional/.
#include "kvcore/interface/idime.h"

DEFINE_INTERFACE_NAME(IDIME)
