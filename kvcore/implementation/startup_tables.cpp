// Tables of the base library filled at a start-up phase: the fixed-point
// math tables when PreInit is entered (first use fills them earlier).

#include "basic/fixed_math.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/director_phase.h"

namespace {

void InitFixedMathTablesHook(void*) { InitFixedMathTables(); }

HOOK_REGISTRATION g_fixedMathTablesHook(PHASE_PRE_INIT, &InitFixedMathTablesHook, nullptr, 100);

}  // namespace
