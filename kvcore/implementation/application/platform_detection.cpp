/*
 * Finds out what kind of device the program runs on and publishes the result in the automatic
 * configuration. DetectPlatform fills g_platform at the first phase, and InitAutoConfig relies on
 * it at PreInit, both through hooks registered during static initialisation. InitAutoConfig asks
 * the ZEPHAL service first and falls back to the OEM text, refined by RefineDeviceModel, and to a
 * listing of the storage cards.
 */
#include "kvcore/implementation/application/platform_detection.h"

#include <string>

#include "basic/char_case.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/registry_functions.h"
#include "basic/text_types.h"
#include "config/autoconfig_store.h"
#include "filesys/os_files.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"
#include "platform/platform_info.h"

namespace {

// Holds the record's defaults until DetectPlatform has run, so earlier readers see platform code
// 3.
PLATFORM_RECORD g_platform;

// The identifying texts of the one device maker whose OEM texts are
// refined. No maker is known on this platform: every text is empty, so
// nothing matches and the OEM text is used unchanged.
struct DEVICE_MAKER {
    // Company and brands are searched for in upper-cased OEM text, so they must be written in
    // capitals to match. Product codes are compared with the registry text as it stands, case
    // included.
    const char* company;
    const char* brands[2];
    const char* shortName;
    const char* productCodes[3];
    const char* pocketPcModel;
    const char* markerFile;
    const char* markerModel;
};
constexpr DEVICE_MAKER MAKER = {"", {"", ""}, "", {"", "", ""}, "", "", ""};

// An empty part counts as no match; std::string::find alone would report it at position 0 of any
// text.
bool Contains(const std::string& text, const char* part) {
    return part[0] != '\0' && text.find(part) != std::string::npos;
}

// Changes only a to z, whatever the locale; other bytes, accented Latin-1 letters included, stay
// as they are.
std::string Upper(const char* text) {
    std::string result(text);
    for (char& ch : result) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return result;
}

// "%root%/" and the folder without its leading separators.
std::u16string CanonicalCardPath(const std::u16string& folder) {
    // Leading '/' and '\' are dropped to avoid a doubled separator: "/mnt/sd" becomes
    // "%root%/mnt/sd". Separators further in are kept.
    size_t start = 0;
    while (start < folder.size() && (folder[start] == u'/' || folder[start] == u'\\')) ++start;
    return u"%root%/" + folder.substr(start);
}

// Accepts a null store and then does nothing, which lets InitAutoConfig run the same path without
// a configuration service.
void SetAuto(AUTOCONFIG_STORE* store, const char16_t* section, const char16_t* key, const std::u16string& value) {
    if (store) store->SetValue(WSTRING::ConstructLiteral(section), WSTRING::ConstructLiteral(key), FromStd(value));
}

HOOK_REGISTRATION g_detectPlatformHook(PHASE_FIRST, &DetectPlatform, nullptr, 100);
HOOK_REGISTRATION g_initAutoConfigHook(PHASE_PRE_INIT, &InitAutoConfig, nullptr, 100);

}  // namespace

const PLATFORM_RECORD& GetPlatformRecord() { return g_platform; }

bool IsPdaPlatform() { return g_platform.platformCode == 7 || g_platform.platformCode == 11; }

void DetectPlatform(void*) {
    // Built in a local record and assigned at the end, so a repeated pass starts from the defaults
    // and cannot inherit a code from the pass before.
    PLATFORM_RECORD record;
    std::u16string type;
    if (platform::GetPlatformTypeText(&type)) {
        // Upper-casing makes the comparison ignore case: "PocketPC" gives 7. An unavailable or
        // different type text leaves the default code.
        const std::string upper = Upper(WideToLatin1(type).c_str());
        if (upper == "POCKETPC") record.platformCode = 7;
        else if (upper == "SMARTPHONE") record.platformCode = 11;
    }
    platform::GetOsVersion(&record.osMajor, &record.osMinor);
    record.pocketPcFamily = record.platformCode == 7 || record.platformCode == 11 || record.platformCode == 17;
    g_platform = record;
}

void InitAutoConfig(void*) {
    LOG(main, 3, "XQJ: InitAutoConfig()...\n");
    SERVICE_REF<ISYSCONFIG> config;
    config.Acquire();
    // The guard lives to the end of the function, which keeps the store pointer usable for every
    // SetAuto below. Without the service it is built empty and the store is null.
    AUTOCONFIG_GUARD guard = config ? config->LockAutoConfig() : AUTOCONFIG_GUARD(nullptr, nullptr);
    AUTOCONFIG_STORE* store = guard.GetStore();

    LOG(main, 3, "XQJ: InitAutoConfig(): ZEPHAL init...\n");
    SERVICE_REF<IZEPHAL> zephal;
    zephal.Acquire();
    LOG(main, 3, "XQJ: InitAutoConfig(): ZEPHAL ready.\n");
    const bool available = zephal && zephal->IsAvailable();
    // Zero flags make both capability tests below fail, so the service pointer is used only when
    // the service exists and reports itself available.
    const uint32_t flags = available ? zephal->GetSupportFlags() : 0;

    WSTRING deviceType;
    if (flags & IZEPHAL::SUPPORTS_DEVICE_NAME) zephal->GetDeviceName(&deviceType);
    int32_t typeId = 0;
    // Reached when the service cannot name the device and also when it answers with an empty name.
    // RefineDeviceModel may replace the text in place.
    if (deviceType.IsEmpty()) {
        std::u16string oem;
        platform::GetOemInfoText(&oem);
        CSTRING text = FromStd(WideToLatin1(oem));
        typeId = RefineDeviceModel(&text);
        deviceType = WSTRING::ConstructFromNarrow(text.GetText(), text.GetLength());
    }
    SetAuto(store, u"device", u"type", ToStd(deviceType));
    const std::string id = std::to_string(typeId);
    SetAuto(store, u"device", u"typeid", WidenLatin1(id));
    const std::string code = std::to_string(g_platform.platformCode);
    SetAuto(store, u"device", u"platform", WidenLatin1(code));

    WSTRING cardPath;
    if (flags & IZEPHAL::SUPPORTS_SDCARD_PATH) zephal->GetSdCardPath(&cardPath);
    if (cardPath.IsEmpty()) {
        std::u16string first;
        std::u16string firstCanonical;
        std::u16string list;
        std::u16string canonicalList;
        bool any = false;
        if (DIR_LISTING* cards = OS::ListStorageCards()) {
            for (const auto& card : *cards) {
                const std::u16string folder = ToStd(card.first);
                const std::u16string canonical = CanonicalCardPath(folder);
                // The first card becomes the single default folder and also heads the list. Cards
                // "/sd1" and "/sd2" give the list "/sd1;/sd2" and the canonical list
                // "%root%/sd1;%root%/sd2"; without cards all four values are written empty.
                if (!any) {
                    first = folder;
                    firstCanonical = canonical;
                } else {
                    list += u";";
                    canonicalList += u";";
                }
                list += folder;
                canonicalList += canonical;
                any = true;
            }
            // The listing belongs to the caller, so it must be deleted here, after the loop has
            // copied the names out.
            delete cards;
        }
        SetAuto(store, u"folders", u"sdcardpath", first);
        SetAuto(store, u"folders", u"sdcardpath_canonical", firstCanonical);
        SetAuto(store, u"folders", u"sdcardpath_list", list);
        SetAuto(store, u"folders", u"sdcardpath_canonical_list", canonicalList);
    }
}

int32_t RefineDeviceModel(CSTRING* oemText) {
    // Taken once from the original text, so a replacement made by one step does not influence the
    // tests of the next. When several steps apply, the last one decides.
    const std::string upper = Upper(oemText->GetText());
    if (Contains(upper, MAKER.company)) {
        // One element longer than the size passed to the read and zeroed, so the loop below always
        // meets a terminator.
        char16_t product[129] = {};
        if (RegReadString(platform::HKEY_LOCAL_MACHINE, u"\\Drivers\\USB\\FunctionDrivers\\Mass_Storage_Class",
                          u"Product", product, 128)) {
            std::string productText;
            for (const char16_t* p = product; *p; ++p) productText.push_back(static_cast<char>(*p & 0xFF));
            for (const char* code : MAKER.productCodes) {
                // The loop goes on after a match, so when several codes occur in the product text
                // the last of them sets the model.
                if (Contains(productText, code)) *oemText = CSTRING::ConstructCopy((std::string(MAKER.shortName) + code).c_str());
            }
        }
    }
    if (!g_platform.pocketPcFamily && (Contains(upper, MAKER.brands[0]) || Contains(upper, MAKER.brands[1]))) {
        CSTRING model;
        DetectDeviceModel(&model);
        // An unknown model leaves the OEM text as it was.
        if (!model.IsEmpty()) *oemText = CSTRING::ConstructCopy(Upper(model.GetText()).c_str());
    }
    if (g_platform.pocketPcFamily && Contains(upper, MAKER.brands[0])) {
        *oemText = CSTRING::ConstructCopy((std::string(MAKER.shortName) + MAKER.pocketPcModel).c_str());
    }
    return 0;
}

void DetectDeviceModel(CSTRING* model) {
    LOG(main, 3, "%s device detected, asking the device for its model", MAKER.shortName);
    // Linux has no kernel I/O control to ask the device's HAL: only the
    // maker's marker file can tell.
    *model = CSTRING();
    if (MAKER.markerFile[0] != '\0') {
        // Only the existence of the file counts; the returned record is freed unread.
        if (FILE_INFO* info = OS::GetFileInfo(CSTRING::ConstructCopy(MAKER.markerFile), false)) {
            delete info;
            *model = CSTRING::ConstructCopy(MAKER.markerModel);
        }
    }
    LOG(main, 3, "KernelIoControl say: %s device detected", model->GetText());
}
