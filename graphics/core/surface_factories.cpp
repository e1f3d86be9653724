// The four display surfaces, entered under ISURFACE by their
// implementation names; the GUI service creates one by name.
#include <new>

#include "basic/implementation_registry.h"
#include "graphics/core/surface_directdraw.h"
#include "graphics/core/surface_gdi.h"
#include "graphics/core/surface_gx.h"
#include "graphics/core/surface_gx_over_gdi.h"

namespace {

// Creates a SURFACE without throwing when memory runs out: the answer is then null. A created
// object can still be unusable, as when DirectDraw fails to open, so IsUsable has to be asked as
// well.
template <typename SURFACE>
class SURFACE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) SURFACE(); }
};

SURFACE_FACTORY<SURFACE_GDI> g_gdiFactory;
SURFACE_FACTORY<SURFACE_GXOVERGDI> g_gxOverGdiFactory;
SURFACE_FACTORY<SURFACE_GX> g_gxFactory;
SURFACE_FACTORY<SURFACE_DIRECTDRAW> g_directDrawFactory;

// Each registration takes the address of a factory above. Objects in one source file are
// constructed in order of definition, so the factories exist before they are registered.
IMPL_REGISTRATION g_gdiRegistration(&g_gdiFactory, &ISURFACE::NAME(), "SURFACE_GDI");
IMPL_REGISTRATION g_gxOverGdiRegistration(&g_gxOverGdiFactory, &ISURFACE::NAME(), "SURFACE_GXOVERGDI");
IMPL_REGISTRATION g_gxRegistration(&g_gxFactory, &ISURFACE::NAME(), "SURFACE_GX");
IMPL_REGISTRATION g_directDrawRegistration(&g_directDrawFactory, &ISURFACE::NAME(), "SURFACE_DIRECTDRAW");

}  // namespace
