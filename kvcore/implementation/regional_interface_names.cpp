// Names of the regional interfaces; the implementations live in regional/.
#include "kvcore/interface/icontent_provider_repository.h"
#include "kvcore/interface/idime.h"
#include "kvcore/interface/iexternal_regional_config.h"

DEFINE_INTERFACE_NAME(ICONTENT_PROVIDER_REPOSITORY)
DEFINE_INTERFACE_NAME(IDIME)
DEFINE_INTERFACE_NAME(IEXTERNAL_REGIONAL_CONFIG)
