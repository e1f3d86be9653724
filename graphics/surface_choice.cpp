/*
 * Tries display surfaces in turn until one answers that it is usable. Each named candidate is
 * asked of the repository as "SURFACE_" plus a driver name, and the last resort is asked for
 * without a name. An unusable candidate is given back before the next is fetched, so at most one
 * surface reference is held at a time.
 */
#include "graphics/surface_choice.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/string_list.h"
#include "basic/text_convert.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/ui_error_log.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"

namespace {

// "SURFACE_" and the driver in upper case (ASCII).
CSTRING SurfaceName(const CSTRING& driver) {
    CSTRING name;
    name.AssignLiteral("SURFACE_");
    // A configured "gdi" gives "SURFACE_GDI"; characters outside a to z are copied unchanged.
    for (const char* at = driver.GetText(); *at; ++at) {
        const char c = *at;
        name.AppendChar(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return name;
}

ISURFACE* Instance(REPOSITORY* repository, const CSTRING& name) {
    return static_cast<ISURFACE*>(
        repository->GetServiceByImplementation(ISURFACE::NAME(), name.GetText(), false));
}

// Accepts null, so a lookup that found nothing needs no test at the call.
void GiveBack(REPOSITORY* repository, ISURFACE* surface) {
    if (surface) repository->ReleaseService(ISURFACE::NAME(), surface);
}

CSTRING ConfiguredDriver() {
    WSTRING text;
    if (!ReadConfigText(u"rawdisplay", u"driver", &text)) {
        CSTRING driver;
        driver.AssignLiteral(DEFAULT_DISPLAY_DRIVER);
        return driver;
    }
    return WideToUtf8(text.GetText());
}

}  // namespace

// Rewrites *name with each candidate. When no surface is usable it is left at the fallback's name,
// and without a repository it is not touched, so the returned pointer alone tells success.
ISURFACE* CreateDisplaySurface(CSTRING* name) {
    REPOSITORY* repository = GetRepository();
    if (repository == nullptr) return nullptr;
    CSTRING listed;
    // The list serves only the log line below and is the caller's to delete; it has no part in the
    // choice.
    if (CSTRINGLIST* names = repository->ListImplementations(ISURFACE::NAME())) {
        for (int32_t i = 0; i < names->GetCount(); ++i) {
            if (i > 0) listed.AppendChar(',');
            listed.AppendCStr(names->GetAt(i).GetText());
        }
        delete names;
    }
    LOG(main, 3, "CreateSurface: Available ISURFACE implementations -> '%s'", listed.GetText());

    name->AssignLiteral("SURFACE_");
    ISURFACE* surface = nullptr;
    bool chosen = false;
    SERVICE_REF<IZEPHAL> zephal;
    if (zephal.Acquire() && zephal->IsAvailable() &&
        (zephal->GetSupportFlags() & IZEPHAL::SUPPORTS_RAW_FRAMEBUFFER)) {
        // With the support flag set but this answer false, the configured driver is not tried: the
        // choice goes on to the GDI fallback.
        if (zephal->IsRawFrameBufferSupported()) {
            name->AssignLiteral("SURFACE_GX");
            surface = Instance(repository, *name);
            chosen = surface != nullptr && surface->IsUsable();
        }
    } else {
        *name = SurfaceName(ConfiguredDriver());
        surface = Instance(repository, *name);
        chosen = surface != nullptr && surface->IsUsable();
    }
    if (!chosen) {
        // The surface may be non-null but unusable here, and its reference must go back before the
        // pointer is overwritten.
        GiveBack(repository, surface);
        CSTRING fallback;
        fallback.AssignLiteral(FALLBACK_DISPLAY_DRIVER);
        *name = SurfaceName(fallback);
        surface = Instance(repository, *name);
        if (surface == nullptr || !surface->IsUsable()) {
            GiveBack(repository, surface);
            surface = static_cast<ISURFACE*>(repository->GetService(ISURFACE::NAME()));
            if (surface != nullptr && !surface->IsUsable()) {
                GiveBack(repository, surface);
                surface = nullptr;
            }
            if (surface == nullptr) {
                ReportUIError(nullptr, -1, u"No display driver available", nullptr, nullptr);
            } else {
                // The name of the surface in use, so that preferring it
                // makes later lookups yield this surface.
                *name = repository->GetImplementationName(surface);
            }
        }
    }
    if (surface != nullptr) LOG(main, 3, "CreateSurface: Using driver: %s", name->GetText());
    return surface;
}
