/*
 * Holds one theme as a group of models under a node, judges whether it fits the GUI and the
 * screen, and mounts its archive into the file system roots or takes it out again. The creator
 * fills the public fields after construction; contentId has to be set before ParseCompatibility,
 * whose two maps CheckVersion then consults. Load and Unload share theme_ and defaults_, which are
 * null while nothing is mounted, so either can be called repeatedly.
 */
#include "services/theme/theme_descriptor.h"

#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "config/config_getters.h"
#include "databind/localization/localization.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/service_ref.h"
#include "services/theme/theme_paths.h"

namespace {

// A whole decimal number; false for anything else.
bool ParseWhole(const std::u16string& text, int64_t& value) {
    // After a failure value may be unset or hold the digits read so far, so the caller has to
    // replace or ignore it.
    if (text.empty()) return false;
    value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
        // 4294967295 passes, 4294967296 stops here.
        if (value > 0xFFFFFFFFll) return false;
    }
    return true;
}

// Empty parts are kept: "5,,6" gives three parts, and an empty text gives one empty part because
// the loop also runs with start equal to the size.
std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::u16string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

THEME_DESCRIPTOR::THEME_DESCRIPTOR(const std::u16string& rawName, const std::u16string& fileName, bool builtin,
                                   int32_t usedFor)
    : rawName_(rawName) {
    node_.SetChild(&name_, "name");
    node_.SetChild(&icon_, "icon");
    node_.SetChild(&fileName_, "filename");
    node_.SetChild(&builtin_, "builtin");
    node_.SetChild(&usedFor_, "usedfor");
    node_.SetChild(&compatible_, "compatible");
    node_.SetChild(&colorable_, "colorable");
    node_.SetChild(&version_, "version");
    node_.SetChild(&copyright_, "copyright");
    node_.SetChild(&error_, "error");
    const std::string key = WideToLatin1(rawName);
    name_.Set(FromStd(TranslateKey(key.c_str())));
    fileName_.Set(FromStd(NormalizeThemePath(fileName)));
    builtin_.Set(builtin);
    // Counts as compatible until CheckVersion decides otherwise.
    compatible_.Set(true);
    SetUsedFor(usedFor);
}

// The models are declared after node_ and therefore destroyed before it, so they are detached here
// first. The names must match those the constructor attached.
THEME_DESCRIPTOR::~THEME_DESCRIPTOR() {
    Unload();
    for (const char* child : {"name", "icon", "filename", "builtin", "usedfor", "compatible", "colorable", "version",
                              "copyright", "error"}) {
        node_.RemoveChild(child);
    }
}

std::u16string THEME_DESCRIPTOR::GetName() { return ToStd(name_.Get()); }
std::u16string THEME_DESCRIPTOR::GetFileName() { return ToStd(fileName_.Get()); }
bool THEME_DESCRIPTOR::IsBuiltin() { return builtin_.Get(); }
std::u16string THEME_DESCRIPTOR::GetError() { return ToStd(error_.Get()); }
std::u16string THEME_DESCRIPTOR::GetVersion() { return ToStd(version_.Get()); }
std::u16string THEME_DESCRIPTOR::GetCopyright() { return ToStd(copyright_.Get()); }

void THEME_DESCRIPTOR::SetVersion(const std::u16string& version, const std::u16string& copyright) {
    version_.Set(FromStd(version));
    copyright_.Set(FromStd(copyright));
}

// Without a content id both maps stay empty, which CheckVersion takes as a pass.
void THEME_DESCRIPTOR::ParseCompatibility(int32_t which, const std::u16string& text) {
    if (text.empty() || contentId == 0) return;
    std::map<int32_t, int32_t>& map = which == 0 ? compatibleMap_ : restartMap_;
    for (const std::u16string& part : Split(text, u',')) {
        const size_t slash = part.find(u'/');
        int64_t id = 0;
        int64_t lowest = 0;
        // "12/500,13" stores 12 with 500 and 13 with 0, the value for a missing or unreadable
        // timestamp. When an id is repeated, the last entry wins.
        if (!ParseWhole(part.substr(0, slash), id)) id = 0;
        if (slash == std::u16string::npos || !ParseWhole(part.substr(slash + 1), lowest)) lowest = 0;
        map[static_cast<int32_t>(id)] = static_cast<int32_t>(lowest);
    }
}

// The stored timestamp is the lowest GUI timestamp accepted for that content id. With 12 mapped to
// 500, GUI 12 at 600 passes and GUI 12 at 400 does not. A GUI without id and timestamp, or a theme
// without entries, passes unchecked.
bool THEME_DESCRIPTOR::CheckVersion(int32_t guiContentId, int32_t guiTimestamp) {
    bool passed = false;
    if ((guiContentId == 0 && guiTimestamp == 0) || (compatibleMap_.empty() && restartMap_.empty())) {
        passed = true;
    } else {
        auto it = compatibleMap_.find(guiContentId);
        if (it != compatibleMap_.end() && it->second <= guiTimestamp) {
            passed = true;
        } else {
            // Consulted only after the compatible map has failed, so a theme that passes there
            // does not gain a restart.
            it = restartMap_.find(guiContentId);
            if (it != restartMap_.end() && it->second <= guiTimestamp) {
                passed = true;
                needsRestart = true;
            }
        }
    }
    compatible_.Set(passed);
    if (!passed) error_.Set(FromStd(TranslateKey("Version Error")));
    return passed;
}

bool THEME_DESCRIPTOR::SupportsScreen(int32_t width, int32_t height, bool halfSize) const {
    // With halfSize an 800 by 480 screen looks for "400_240"; an odd size is rounded down.
    const int64_t wantedWidth = halfSize ? width / 2 : width;
    const int64_t wantedHeight = halfSize ? height / 2 : height;
    for (const std::u16string& item : resolutions) {
        const size_t underscore = item.find(u'_');
        if (underscore == std::u16string::npos) continue;
        int64_t w = 0;
        int64_t h = 0;
        if (ParseWhole(item.substr(0, underscore), w) && ParseWhole(item.substr(underscore + 1), h) &&
            w == wantedWidth && h == wantedHeight) {
            return true;
        }
    }
    return false;
}

void THEME_DESCRIPTOR::SetUsedFor(int32_t usedFor) {
    usedFor_.Set(usedFor);
    SERVICE_REF<IICON_MANAGER> icons;
    const char* name = usedFor == 1 ? "sys/schemetype_day" : "sys/schemetype_night";
    // Any value other than 1, including 0 and 3, gets the night icon; without the icon manager the
    // index is -1.
    icon_.Set(icons.Acquire() ? icons->GetIconIndexExact(CSTRING::ConstructLiteral(name)) : -1);
}

bool THEME_DESCRIPTOR::Load() {
    if (IsBuiltin()) return true;
    if (theme_) return true;
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    if (!fileSystem.Acquire() || !factory.Acquire()) return false;
    FILESYS_ROOT* content = fileSystem->GetRoot("content");
    // A ".gro" package opens through the package handlers.
    auto open = [&](const WSTRING& subPath) {
        // Required by the package call but not used here; they hide the members of the same names.
        uint32_t contentId = 0;
        uint32_t timestamp = 0;
        return archiveFlag ? factory->CreatePackageFromRootFile(content, fileName_.Get(), subPath, -1, 0,
                                                                &contentId, &timestamp)
                           : factory->CreateZipFromRootFile(content, fileName_.Get(), subPath, -1, 0);
    };
    theme_ = open(WSTRING());
    if (theme_ == nullptr) return false;
    fileSystem->GetRoot("app")->Mount(theme_, 90);
    const WSTRING defaults = GetConfigString("folders", "defaults");
    if (!defaults.IsEmpty() && !GetConfigBool("folders", "copy_defaults", false)) {
        // The defaults are a second directory opened on the same archive at a subfolder. If that
        // fails, the theme still counts as loaded.
        defaults_ = open(defaults);
        if (defaults_) fileSystem->GetRoot("userdata")->Mount(defaults_, 1120);
    }
    return true;
}

void THEME_DESCRIPTOR::Unload() {
    if (theme_ == nullptr && defaults_ == nullptr) return;
    // Through the standard roots: once the file system is shut down they
    // are gone, and the mounted directories went with them.
    STANDARD_ROOT_SLOTS& roots = GetStandardRootSlots();
    if (defaults_) {
        // Unmount hands the directory back, and it is destroyed here. The pointers are cleared
        // even when the root is gone, so a later call does not touch them.
        if (roots.userdata) delete roots.userdata->Unmount(defaults_);
        defaults_ = nullptr;
        LOG(theme_mgr, 3, "Theme defaults Unloaded");
    }
    if (theme_) {
        if (roots.app) delete roots.app->Unmount(theme_);
        theme_ = nullptr;
        LOG(theme_mgr, 3, "Theme Unloaded");
    }
}
