/*
 * Loads an optional device library from the program's folder and binds its exports, group by
 * group, into a table used for the calls into it. The core group is required; a missing optional
 * group costs only its support bit, collected in removedFlags_ and masked out by GetSupportFlags.
 * After ZEP_Init succeeds, the reported version decides whether the 1.1 and 1.2 groups are bound
 * too. The getters check that their export is bound before calling it, so they report failure or
 * no flags when it is absent.
 */
#include "drivers/zephal/zephal.h"

#include <cstring>
#include <mutex>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "databind/model_node.h"
#include "databind/call_model.h"
#include "platform/device_root.h"
#include "platform/exe_path.h"
#include "platform/folders.h"
#include "platform/messages.h"

using namespace zephal;

namespace {

struct EXPORT_RECORD {
    const char* name;
    GROUP group;
};

// Built from the ZEPHAL_EXPORTS list. A record's position is also its index in exports_, which is
// addressed by the ZEP_ constants as well, so both orders must agree.
const EXPORT_RECORD EXPORT_TABLE[EXPORT_COUNT] = {
#define ZEPHAL_EXPORT_RECORD(name, group) {#name, group},
    ZEPHAL_EXPORTS(ZEPHAL_EXPORT_RECORD)
#undef ZEPHAL_EXPORT_RECORD
};

constexpr int32_t ZEPHAL_CLASS = 2;

// Guards g_libraryName, which may be set and read on different threads.
std::mutex g_nameLock;
std::string g_libraryName = "zephal.so";

// A bare file name: no folder part, no way out of the program's folder.
bool IsBareName(const std::string& name) {
    // ".." is refused anywhere, so even a plain name such as "a..b.so" does not pass.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

class ZEPHAL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ZEPHAL(); }
};
ZEPHAL_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IZEPHAL::NAME(), "ZEPHAL", ZEPHAL_CLASS);

}  // namespace

std::atomic<ZEPHAL*> ZEPHAL::instance_{nullptr};

// Takes effect for a binding created afterwards; an existing one has read the name in its
// constructor.
void ZEPHAL::SetLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_nameLock);
    g_libraryName = name;
}

std::string ZEPHAL::GetLibraryName() {
    // The copy is made under the lock, so no reference to the shared string gets out.
    std::lock_guard<std::mutex> lock(g_nameLock);
    return g_libraryName;
}

// instance_ is set before Load because the library can call back as soon as ZEP_Init runs. The
// models are built first because Load may publish them through BindVersion11.
ZEPHAL::ZEPHAL() {
    instance_.store(this);
    BuildModels();
    Load();
}

// Models and subscriptions go while the library is still loaded. instance_ is cleared last, so a
// callback made during ZEP_Done still finds the object.
ZEPHAL::~ZEPHAL() {
    DropModels();
    DropSubscriptions();
    Unload();
    // Messages the library posted to this thread must not reach a window
    // procedure after it is gone.
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
    }
    ZEPHAL* self = this;
    // Clears the slot only if it still holds this object, so a binding that has since taken its
    // place stays.
    instance_.compare_exchange_strong(self, nullptr);
}

void ZEPHAL::Unload() {
    if (library_ != nullptr) {
        // The library must finish its own work before its code is unmapped. The null test makes a
        // repeated call harmless.
        Invoke(ZEP_Done);
        platform::FreeLibrary(library_);
        library_ = nullptr;
    }
}

void ZEPHAL::Load() {
    const std::string name = GetLibraryName();
    const std::string folder = platform::GetExecutableFolder();
    // Checked before the path is built, so a name with a folder part never reaches the loader.
    if (!IsBareName(name)) {
        LOG(zephal, 1, "ZEPHAL: refused library name '%s'", name.c_str());
        return;
    }
    if (folder.empty()) {
        LOG(zephal, 1, "ZEPHAL.DLL not found.");
        return;
    }
    const std::string path = folder + "/" + name;
    std::string reason;
    library_ = platform::LoadLibrary(path.c_str(), &reason);
    if (library_ == nullptr) {
        // A device without the library is supported; one that is there and
        // does not load is a fault.
        platform::FIND_DATA found;
        if (platform::GetFileAttributes(platform::SystemPathOfHostFolder(path), &found)) {
            LOG(zephal, 1, "ZEPHAL: %s cannot be loaded: %s", path.c_str(), reason.c_str());
        } else {
            LOG(zephal, 3, "ZEPHAL: no device library %s, running without one", path.c_str());
        }
        return;
    }
    LOG(zephal, 3, "ZEPHAL.DLL loaded");
    // The library is freed directly here, as ZEP_Init has not run and there is nothing for
    // ZEP_Done to end.
    if (!BindGroup(CORE)) {
        platform::FreeLibrary(library_);
        library_ = nullptr;
        LOG(zephal, 1, "ZEPHAL.DLL is loaded but not valid.");
        return;
    }
    const struct {
        GROUP group;
        uint32_t bit;
    } groups[] = {{BACKLIGHT, SUPPORTS_BACKLIGHT},
                  {BATTERY, SUPPORTS_BATTERY},
                  {VOLUME, SUPPORTS_VOLUME},
                  {RAW_FRAMEBUFFER, SUPPORTS_RAW_FRAMEBUFFER}};
    for (const auto& entry : groups) BindOptionalGroup(entry.group, entry.bit, nullptr);

    // A failed init also skips Unload, so ZEP_Done is called only after a successful ZEP_Init. The
    // cast fixes the interface pointer type handed to the library.
    if (Invoke(ZEP_Init, static_cast<ZEPHAL_CONFIG_ACCESS*>(this)) != 0) {
        platform::FreeLibrary(library_);
        library_ = nullptr;
        LOG(zephal, 1, "ZEPHAL.DLL returned error on ZEP_Init().");
        return;
    }
    int32_t major = 0;
    int32_t minor = 0;
    // Packs the version as 256 * major + minor: 1.2 gives 258 and passes, while 0.9 gives 9 and is
    // refused.
    if (Invoke(ZEP_GetVersion, &major, &minor) != 0 || minor + 256 * major < 256) {
        Unload();
        LOG(zephal, 1, "ZEPHAL API version not supported.");
        return;
    }
    // A pair such as major 0, minor 256 passes the sum test but stops here, without the versioned
    // groups.
    if (major < 1) return;
    // Version 1.2 builds on 1.1: if the 1.1 group is incomplete, the 1.2 group is not tried.
    if (minor >= 1 && !BindVersion11()) return;
    if (minor >= 2) BindVersion12();
}

// All or nothing: one missing export clears the whole group, so a caller never finds it half
// bound.
bool ZEPHAL::BindGroup(GROUP group) {
    bool complete = true;
    for (int32_t i = 0; i < EXPORT_COUNT; ++i) {
        if (EXPORT_TABLE[i].group != group) continue;
        exports_[i] = platform::GetProcAddress(library_, EXPORT_TABLE[i].name);
        if (exports_[i] == nullptr) complete = false;
    }
    if (!complete) ClearGroup(group);
    return complete;
}

void ZEPHAL::ClearGroup(GROUP group) {
    for (int32_t i = 0; i < EXPORT_COUNT; ++i) {
        if (EXPORT_TABLE[i].group == group) exports_[i] = nullptr;
    }
}

void ZEPHAL::BindOptionalGroup(GROUP group, uint32_t bit, const char* message) {
    if (BindGroup(group)) return;
    // Bits only accumulate here; GetSupportFlags subtracts them from what the library claims.
    removedFlags_ |= bit;
    if (message != nullptr) LOG(zephal, 3, "%s", message);
}

bool ZEPHAL::BindVersion11() {
    if (!BindGroup(V11)) {
        LOG(zephal, 2, "ZEPHAL.DLL v1.1 init failed.");
        return false;
    }
    PublishModels();
    return true;
}

// Only an incomplete V12 group makes this fail. The groups after it are optional and merely lose
// their support bits.
bool ZEPHAL::BindVersion12() {
    if (!BindGroup(V12)) {
        LOG(zephal, 2, "ZEPHAL.DLL v1.2 init failed.");
        return false;
    }
    // An incomplete power group keeps ZEP_SuspendDevice when present.
    if (!BindGroup(POWER)) {
        // BindGroup has just cleared the whole group, so this export must be looked up again,
        // after that call.
        exports_[ZEP_SuspendDevice] = platform::GetProcAddress(library_, "ZEP_SuspendDevice");
        removedFlags_ |= SUPPORTS_POWER;
    }
    BindOptionalGroup(FMTX, SUPPORTS_FMTX, nullptr);
    BindOptionalGroup(PHONE, SUPPORTS_PHONEPROVIDER, "SUPPORTS_PHONEPROVIDER flag deleted (function not found)");
    BindOptionalGroup(SD_NUM_BY_PATH, SUPPORTS_SD_NUM_BY_PATH,
                      "SUPPORTS_SD_NUM_BY_PATH flag deleted (function not found)");
    BindOptionalGroup(SD_PATH, SUPPORTS_SD_PATH, "SUPPORTS_SD_PATH flag deleted (function not found)");
    // An incomplete tuner group keeps the two power hand-overs when present.
    if (!BindGroup(TMC)) {
        LOG(zephal, 3, "SUPPORTS_TMC flag deleted (function not found)");
        removedFlags_ |= SUPPORTS_TMC;
        // As with the power group, these two are fetched anew after the failed bind has cleared
        // them.
        exports_[ZEP_TMC_PowerResume] = platform::GetProcAddress(library_, "ZEP_TMC_PowerResume");
        exports_[ZEP_TMC_PowerSuspend] = platform::GetProcAddress(library_, "ZEP_TMC_PowerSuspend");
    }
    // The network bit stays only with its export bound.
    if (BindGroup(NETWORK)) {
        PublishNetworkModels();
    } else {
        removedFlags_ |= SUPPORTS_NETWORK;
    }
    SetPhoneCallbacks(nullptr);
    SetTmcCallbacks(nullptr);
    SetNetworkCallback(nullptr);
    int32_t major = 0;
    int32_t minor = 0;
    Invoke(ZEP_GetVersion, &major, &minor);
    RegisterCallbacks(major, minor);
    RegisterConfigReady();
    return true;
}

uint32_t ZEPHAL::GetSupportFlags() {
    if (!Has(ZEP_GetSupportFlags)) return 0;
    // Zero means not read yet, so an empty result is asked for again on each call.
    if (cachedFlags_ != 0) return cachedFlags_;
    uint32_t flags = 0;
    if (Invoke(ZEP_GetSupportFlags, &flags) != 0) {
        LOG(zephal, 3, "ZEPHAL_GetSupportFlags() failure");
        return 0;
    }
    // Library flags 0x7 with 0x2 removed give 0x5. A bit removed after this value is cached would
    // not show, so binding must be finished before the first call.
    cachedFlags_ = flags & ~removedFlags_;
    return cachedFlags_;
}

// Leaves text unchanged when the export is missing or fails; only a failed call is logged.
bool ZEPHAL::ReadText(EXPORT which, WSTRING* text, const char* failure) {
    if (!Has(which)) return false;
    char16_t buffer[TEXT_BUFFER_LENGTH] = {};
    if (Invoke(which, buffer) != 0) {
        LOG(zephal, 3, "%s", failure);
        return false;
    }
    // Forces an end in case the library filled the whole buffer.
    buffer[TEXT_BUFFER_LENGTH - 1] = 0;
    *text = WSTRING::ConstructCopy(buffer);
    return true;
}

bool ZEPHAL::GetDeviceName(WSTRING* name) {
    return ReadText(ZEP_GetDeviceType, name, "ZEPHAL_GetDeviceType() failure");
}

bool ZEPHAL::GetSdCardPath(WSTRING* path) { return ReadText(ZEP_GetSDPath, path, "ZEPHAL_GetSDPath() failure"); }

bool ZEPHAL::IsRawFrameBufferSupported() {
    // The export answers 0 for yes, like the success code of the other calls.
    return Has(ZEP_IsRawFrameBufferSupported) && Invoke(ZEP_IsRawFrameBufferSupported) == 0;
}

bool ZEPHAL::GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                                   int32_t* yStride, int32_t* width, int32_t* height) {
    if (!Has(ZEP_GetRawFrameBufferInfo)) return false;
    uint16_t f = 0, bpp = 0;
    // Results go into locals first, so the caller's variables stay untouched on failure. The wide
    // values are narrowed to int32_t, and the frame address arrives as an integer, only after
    // success.
    VALUE pointer = 0, xs = 0, ys = 0, w = 0, h = 0;
    if (Invoke(ZEP_GetRawFrameBufferInfo, &f, &bpp, &pointer, &xs, &ys, &w, &h) != 0) return false;
    *format = f, *bitsPerPixel = bpp, *frame = reinterpret_cast<uint8_t*>(pointer);
    *xStride = static_cast<int32_t>(xs), *yStride = static_cast<int32_t>(ys);
    *width = static_cast<int32_t>(w), *height = static_cast<int32_t>(h);
    return true;
}
