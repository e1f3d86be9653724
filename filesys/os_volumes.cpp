/*
 * Answers questions about the device's storage: the size and free space behind a path, the folder
 * for a numbered kind, and the storage cards present. Device paths go through ToSystemPath before
 * the platform layer sees them, and host paths come back through FromSystemPath. Special folders
 * are built on the executable's folder. The card listing asks a registry value, then the
 * configured folders, then the root directory, and the first source that is set decides, even when
 * it yields no card.
 */
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "basic/registry_settings.h"
#include "basic/wide_path.h"
#include "filesys/os_files.h"
#include "filesys/os_path_text.h"
#include "platform/device_root.h"
#include "platform/exe_path.h"
#include "platform/folders.h"
#include "platform/storage_card_folders.h"

namespace {

// The names under which the original devices mounted storage cards.
const char* const CARD_NAMES[] = {
    "storage card", "storage_card", "storagecard", "sdmmc",       "sd_mmc",    "sd card",
    "sd_card",      "sdcard",       "cf card",     "cf_card",     "cfcard",    "mmc_storage",
    "sd memory",    "smc",          "sdmmc card",  "sdmmc disk",
};

// Folds ASCII letters only, so other bytes must match exactly and the locale plays no part. The
// size test first keeps b[i] in range.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A trailing "2" is accepted for a second card: "SD Card2" matches through "sd card", while "SD
// Card3" does not.
bool IsCardName(const std::string& name) {
    for (const char* card : CARD_NAMES) {
        if (EqualsNoCase(name, card) || EqualsNoCase(name, std::string(card) + "2")) return true;
    }
    return false;
}

// Unlike Exists, this rejects a plain file that has the given path.
bool FolderExists(const std::string& systemPath) {
    platform::FIND_DATA data;
    return platform::GetFileAttributes(systemPath, &data) && data.directory;
}

bool Exists(const std::string& systemPath) {
    platform::FIND_DATA data;
    return platform::GetFileAttributes(systemPath, &data);
}

void AddCard(DIR_LISTING& listing, const WSTRING& key) {
    DIR_ENTRY entry;
    entry.key = key;
    listing[key] = entry;
}

// The executable's folder as a device path: below the device root it is
// named from the root ("\x\y"); elsewhere it keeps its host path.
WSTRING ProgramFolder() {
    static std::once_flag once;
    static std::string host;
    // The executable's folder is fetched once per process, but the device root is asked for on
    // each call, so a changed root takes effect.
    std::call_once(once, [] { host = platform::GetExecutableFolder(); });
    const std::string root = platform::GetDeviceRoot();
    if (root == "/") return FromSystemPath(host);
    if (host == root) return WSTRING::ConstructLiteral(u"\\");
    // The '/' after the prefix must be there, or a root "/data/dev" would also claim
    // "/data/dev2/app". For "/data/dev/app" the part kept is "/app".
    if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 && host[root.size()] == '/') {
        WSTRING inside = FromSystemPath(host.substr(root.size()));
        inside.NormalizePath();
        return inside;
    }
    return FromSystemPath(host);
}

}  // namespace

namespace OS {

int64_t GetDiskTotalSize(const CSTRING& path) {
    uint64_t total = 0;
    // A failed query gives -1, which stays distinct from a volume that reports 0 bytes.
    if (!platform::GetDiskSpace(ToSystemPath(path), &total, nullptr, nullptr)) return -1;
    return static_cast<int64_t>(total);
}

int64_t GetDiskFreeSize(const CSTRING& path) {
    uint64_t available = 0;
    if (!platform::GetDiskSpace(ToSystemPath(path), nullptr, &available, nullptr)) return -1;
    return static_cast<int64_t>(available);
}

// Only composes a path; nothing here checks or creates the folder. An unknown kind still gets a
// path below the program folder, not an empty one.
WSTRING GetSpecialFolder(int32_t kind) {
    const WSTRING folder = ProgramFolder();
    switch (kind) {
        case 0:
            return folder;
        case 1:
        case 6:
            return PathCombineText(folder, u".");
        case 2:
        case 4:
            return PathCombineText(folder, u"save");
        case 3:
            return PathCombineText(folder, u"root\\Library\\Private Documents");
        default:
            return PathCombineText(folder, u"__nowhere__");
    }
}

DIR_LISTING* ListStorageCards() {
    DIR_LISTING* listing = new (std::nothrow) DIR_LISTING();
    if (listing == nullptr) return nullptr;

    // A card path set by the device's own software comes first.
    REGISTRY_SETTINGS product(WSTRING::ConstructLiteral(u"SOFTWARE"), WSTRING::ConstructLiteral(u"oVU8"));
    WSTRING registered;
    // Once this value is set it settles the answer: the listing is returned even if neither path
    // exists, and the other two sources are not asked.
    if (product.GetString(WSTRING::ConstructLiteral(u"SDCardPath"), registered)) {
        if (Exists(ToSystemPath(registered))) {
            AddCard(*listing, registered);
        } else {
            // Tried only when the plain path is missing, so at most one card is listed: "\card"
            // first, then "\card1".
            const WSTRING variant = ConcatWStringText(registered, u"1");
            if (Exists(ToSystemPath(variant))) AddCard(*listing, variant);
        }
        return listing;
    }

    const std::vector<std::string> configured = platform::GetStorageCardFolders();
    // Configured folders replace the scan of the root entirely; those that do not exist are left
    // out.
    if (!configured.empty()) {
        for (const std::string& folder : configured) {
            if (FolderExists(folder)) AddCard(*listing, FromSystemPath(folder));
        }
        return listing;
    }

    std::vector<platform::FIND_DATA> entries;
    // A failed search leaves the listing empty. Null is returned only when the listing itself
    // could not be allocated.
    if (platform::FindFiles("\\", "*", &entries)) {
        for (const platform::FIND_DATA& data : entries) {
            if (!data.directory || !IsCardName(data.name)) continue;
            AddCard(*listing, ConcatTextWString(u"\\", FromSystemPath(data.name)));
        }
    }
    return listing;
}

}  // namespace OS
