/*
 * Stands in for gx.dll and ddraw.dll inside the process: LoadBuiltinModule turns a module name
 * into a handle, GetBuiltinProcAddress turns that handle and an export name into a function
 * pointer, and the functions behind it draw on the platform's screen memory. Geometry and pixel
 * format are read from the screen setup at each call. The GX functions log themselves in one list
 * that TakeGxCalls empties, while the DirectDraw objects share one state holding their counts and
 * the lock flag.
 */
#include "platform/builtin_modules.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/gapi.h"
#include "platform/screen_memory.h"

namespace platform {

// The C++ exports are looked up by their decorated names, DirectDrawCreate by its plain one.
const char* const GX_OPEN_DISPLAY = "?GXOpenDisplay@@YAHPAUHWND__@@K@Z";
const char* const GX_CLOSE_DISPLAY = "?GXCloseDisplay@@YAHXZ";
const char* const GX_BEGIN_DRAW = "?GXBeginDraw@@YAPAXXZ";
const char* const GX_END_DRAW = "?GXEndDraw@@YAHXZ";
const char* const GX_GET_DISPLAY_PROPERTIES = "?GXGetDisplayProperties@@YA?AUGXDisplayProperties@@XZ";
const char* const DIRECT_DRAW_CREATE = "DirectDrawCreate";

namespace {

// The modules' handles: addresses no shared object can have.
char g_gxModule;
char g_ddrawModule;

// Folds only ASCII letters, so the locale has no influence. The final comparison rejects prefixes:
// "gx" against "gx.dll" stops with a terminator against '.'.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

// --- gx.dll ---

std::vector<std::string>& GxCalls() {
    // Never deleted, so the list stays usable while static objects are destroyed at exit.
    static std::vector<std::string>* calls = new std::vector<std::string>;
    return *calls;
}

int GxOpenDisplay(HWND, uint32_t flags) {
    GxCalls().push_back("GXOpenDisplay " + std::to_string(flags));
    return 1;
}

int GxCloseDisplay() {
    GxCalls().push_back("GXCloseDisplay");
    return 1;
}

void* GxBeginDraw() {
    GxCalls().push_back("GXBeginDraw");
    // Callers step through this memory with the pitches from GxGetDisplayProperties, which come
    // from the same description.
    return GetReportedScreenDescription().frame;
}

int GxEndDraw() {
    GxCalls().push_back("GXEndDraw");
    // Pixels are written straight into the frame; this call is what shows them.
    ShowScreenMemory();
    return 1;
}

GXDisplayProperties GxGetDisplayProperties() {
    GxCalls().push_back("GXGetDisplayProperties");
    const SCREEN_DESCRIPTION reported = GetReportedScreenDescription();
    GXDisplayProperties properties;
    properties.cxWidth = static_cast<uint32_t>(reported.width);
    properties.cyHeight = static_cast<uint32_t>(reported.height);
    properties.cbxPitch = reported.xPitch;
    properties.cbyPitch = reported.yPitch;
    properties.cBPP = reported.bitsPerPixel;
    properties.ffFormat = GxFormatOfScreen();
    return properties;
}

// --- ddraw.dll ---

DIRECTDRAW_STATE& DdState() {
    static DIRECTDRAW_STATE* state = new DIRECTDRAW_STATE;
    return *state;
}

class PRIMARY_SURFACE : public IDIRECTDRAWSURFACE {
public:
    // The count rises here but falls in Release, not in a destructor, so a surface must end
    // through Release.
    PRIMARY_SURFACE() { ++DdState().surfaces; }

    int32_t Lock(const RECT*, DDSURFACEDESC* description, uint32_t, void*) override {
        // The flag is shared state, and a refused lock leaves the description untouched.
        if (!description || DdState().locked) return DDERR_GENERIC;
        const SCREEN_SETUP setup = GetScreenSetup();
        const SCREEN_DESCRIPTION reported = GetReportedScreenDescription();
        description->dwHeight = static_cast<uint32_t>(reported.height);
        description->dwWidth = static_cast<uint32_t>(reported.width);
        description->lPitch = reported.yPitch;
        description->lpSurface = reported.frame;
        DDPIXELFORMAT& format = description->ddpfPixelFormat;
        // Without ddrawRgb the flag is 0, yet the masks below are still filled.
        format.dwFlags = setup.ddrawRgb ? DDPF_RGB : 0;
        format.dwRGBBitCount = static_cast<uint32_t>(reported.bitsPerPixel);
        // Formats without a case get 5-6-5: 0xF800 is bits 11 to 15, 0x07E0 bits 5 to 10, 0x1F
        // bits 0 to 4.
        switch (setup.format) {
        case SCREEN_FORMAT::RGB555: format.dwRBitMask = 0x7C00, format.dwGBitMask = 0x03E0, format.dwBBitMask = 0x1F; break;
        case SCREEN_FORMAT::XRGB8888:
            format.dwRBitMask = 0xFF0000, format.dwGBitMask = 0xFF00, format.dwBBitMask = 0xFF;
            break;
        default: format.dwRBitMask = 0xF800, format.dwGBitMask = 0x07E0, format.dwBBitMask = 0x1F; break;
        }
        // Replaces all three masks together, whatever the format chose.
        if (setup.ddrawMasks) {
            format.dwRBitMask = setup.ddrawRed, format.dwGBitMask = setup.ddrawGreen;
            format.dwBBitMask = setup.ddrawBlue;
        }
        DdState().locked = true;
        return 0;
    }

    int32_t Unlock(const RECT*) override {
        if (!DdState().locked) return DDERR_GENERIC;
        DdState().locked = false;
        ShowScreenMemory();
        return 0;
    }

    uint32_t Release() override {
        --DdState().surfaces;
        // Otherwise a surface released while locked would make every Lock of its successor fail.
        DdState().locked = false;
        delete this;
        return 0;
    }
};

// Surfaces keep no link to this object: releasing it leaves them alive and counted. There is no
// reference count, so the first Release deletes it.
class DIRECT_DRAW : public IDIRECTDRAW {
public:
    DIRECT_DRAW() { ++DdState().objects; }

    int32_t SetCooperativeLevel(HWND window, uint32_t flags) override {
        DdState().cooperativeWindow = window;
        DdState().cooperativeFlags = flags;
        return 0;
    }

    int32_t GetCaps(DDCAPS* driver, DDCAPS* emulation) override {
        if (driver) driver->dwCaps = 0;
        if (emulation) emulation->dwCaps = 0;
        return 0;
    }

    int32_t CreateSurface(const DDSURFACEDESC* description, IDIRECTDRAWSURFACE** surface, void*) override {
        // ddsCaps counts only when dwFlags announces it. A second primary surface is refused until
        // the first is released, and *surface is then left unwritten.
        if (!description || !surface || !(description->dwFlags & DDSD_CAPS) ||
            !(description->ddsCaps & DDSCAPS_PRIMARYSURFACE) || DdState().surfaces > 0) {
            return DDERR_GENERIC;
        }
        *surface = new PRIMARY_SURFACE;
        return 0;
    }

    uint32_t Release() override {
        --DdState().objects;
        delete this;
        return 0;
    }
};

int32_t DirectDrawCreate(void*, IDIRECTDRAW** object, void*) {
    if (!object) return DDERR_GENERIC;
    *object = new DIRECT_DRAW;
    return 0;
}

}  // namespace

// Falls back to 5-6-5 as PRIMARY_SURFACE::Lock does, so both modules agree on the format.
uint32_t GxFormatOfScreen() {
    switch (GetScreenSetup().format) {
    case SCREEN_FORMAT::RGB555: return GX_FORMAT_DIRECT | GX_FORMAT_555;
    case SCREEN_FORMAT::XRGB8888: return GX_FORMAT_DIRECT | GX_FORMAT_888;
    default: return GX_FORMAT_DIRECT | GX_FORMAT_565;
    }
}

std::vector<std::string> TakeGxCalls() {
    std::vector<std::string> calls;
    // Swapping leaves the shared list empty, so the next take returns only calls logged since.
    calls.swap(GxCalls());
    return calls;
}

DIRECTDRAW_STATE GetDirectDrawState() { return DdState(); }

// The setup decides presence at load time only; a handle already given out still resolves after
// the module is switched off. Names must be bare, as a leading path does not match.
MODULE_HANDLE LoadBuiltinModule(const char* name) {
    if (!name) return nullptr;
    const SCREEN_SETUP setup = GetScreenSetup();
    if (SameName(name, "gx.dll")) return setup.gxModule ? reinterpret_cast<MODULE_HANDLE>(&g_gxModule) : nullptr;
    if (SameName(name, "ddraw.dll")) {
        return setup.ddrawModule ? reinterpret_cast<MODULE_HANDLE>(&g_ddrawModule) : nullptr;
    }
    return nullptr;
}

bool IsBuiltinModule(MODULE_HANDLE module) {
    return module == reinterpret_cast<MODULE_HANDLE>(&g_gxModule) ||
           module == reinterpret_cast<MODULE_HANDLE>(&g_ddrawModule);
}

// Each handle resolves only its own module's names, compared case-sensitively. The signature is
// lost in the void*, so the caller must cast back to the exact function type.
void* GetBuiltinProcAddress(MODULE_HANDLE module, const char* name) {
    if (!name) return nullptr;
    if (module == reinterpret_cast<MODULE_HANDLE>(&g_gxModule)) {
        if (std::strcmp(name, GX_OPEN_DISPLAY) == 0) return reinterpret_cast<void*>(&GxOpenDisplay);
        if (std::strcmp(name, GX_CLOSE_DISPLAY) == 0) return reinterpret_cast<void*>(&GxCloseDisplay);
        if (std::strcmp(name, GX_BEGIN_DRAW) == 0) return reinterpret_cast<void*>(&GxBeginDraw);
        if (std::strcmp(name, GX_END_DRAW) == 0) return reinterpret_cast<void*>(&GxEndDraw);
        if (std::strcmp(name, GX_GET_DISPLAY_PROPERTIES) == 0) {
            return reinterpret_cast<void*>(&GxGetDisplayProperties);
        }
    }
    if (module == reinterpret_cast<MODULE_HANDLE>(&g_ddrawModule) && std::strcmp(name, DIRECT_DRAW_CREATE) == 0) {
        return reinterpret_cast<void*>(&DirectDrawCreate);
    }
    return nullptr;
}

}  // namespace platform
