// Names of the interfaces that services above the graphics ask for and whose
// implementations live in the graphics libraries.
#include "kvcore/interface/ibitmap_caches.h"
#include "kvcore/interface/ikvsprite_cache.h"
#include "kvcore/interface/inightmode_manager.h"
#include "kvcore/interface/itheme_manager.h"

DEFINE_INTERFACE_NAME(IBITMAP_CACHES)
DEFINE_INTERFACE_NAME(IKVSPRITE_CACHE)
DEFINE_INTERFACE_NAME(INIGHTMODE_MANAGER)
// The sprite descriptions of the lower graphics library look skin paths up.
DEFINE_INTERFACE_NAME(ITHEME_MANAGER)
