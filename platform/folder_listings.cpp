#include "platform/folder_listings.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

std::string Lower(const std::string& name) {
    std::string lower = name;
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    }
    return lower;
}

// A folder's entries by their lower-case names; names differing only in
// case share a key, in the order they were found.
typedef std::unordered_map<std::string, std::vector<std::string>> LISTING;

struct NAME_LIMITS {
    long nameMax;
    long pathMax;
};

struct LISTINGS {
    std::mutex mutex;
    int scopes = 0;
    std::unordered_map<std::string, LISTING> folders;  // by folder key
    std::unordered_map<std::string, NAME_LIMITS> limits;  // by host path key
};

std::atomic<uint64_t> g_fileChanges{0};
// The scopes open, readable without the lock: a call outside every scope
// takes no lock to learn that.
std::atomic<int> g_openScopes{0};

LISTINGS& Listings() {
    static LISTINGS* listings = new LISTINGS;
    return *listings;
}

std::string FolderKey(const std::string& folder) {
    std::string key = folder;
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

const char* OpenName(const std::string& key) { return key.empty() ? "/" : key.c_str(); }

// The folder and name of a host path, separators at its end ignored.
bool Split(const std::string& hostPath, std::string* key, std::string* name) {
    size_t end = hostPath.size();
    while (end > 0 && hostPath[end - 1] == '/') --end;
    if (end == 0) return false;
    const size_t slash = hostPath.find_last_of('/', end - 1);
    if (slash == std::string::npos) return false;
    size_t keyEnd = slash;
    while (keyEnd > 0 && hostPath[keyEnd - 1] == '/') --keyEnd;
    key->assign(hostPath, 0, keyEnd);
    name->assign(hostPath, slash + 1, end - slash - 1);
    return true;
}

// Whether a component of the path is "." or "..".
bool HasDotComponent(const std::string& path) {
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const size_t length = i - start;
        if ((length == 1 || length == 2) && path.compare(start, length, "..", length) == 0) return true;
        start = i + 1;
    }
    return false;
}

bool ReadListing(const std::string& key, LISTING* listing) {
    DIR* dir = opendir(OpenName(key));
    if (dir == nullptr) return false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        (*listing)[Lower(name)].push_back(name);
    }
    closedir(dir);
    return true;
}

std::string ScanNoCase(const std::string& key, const std::string& name) {
    DIR* dir = opendir(OpenName(key));
    if (dir == nullptr) return std::string();
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Drops the entries kept for a path and for the paths below it.
template <typename MAP>
void EraseAtOrBelow(MAP& kept, const std::string& path) {
    for (auto it = kept.begin(); it != kept.end();) {
        const bool below = it->first.size() > path.size() && it->first.compare(0, path.size(), path) == 0 &&
                           it->first[path.size()] == '/';
        it = it->first == path || below ? kept.erase(it) : std::next(it);
    }
}

// The kept listing of a folder, read now if need be; null when unreadable.
const LISTING* KeptListing(LISTINGS& listings, const std::string& key) {
    auto found = listings.folders.find(key);
    if (found == listings.folders.end()) {
        LISTING listing;
        if (!ReadListing(key, &listing)) return nullptr;
        found = listings.folders.emplace(key, std::move(listing)).first;
    }
    return &found->second;
}

enum FOLDER_STATE { FOLDER_KEPT, FOLDER_MISSING, FOLDER_UNKNOWN };

bool Lists(const LISTING& listing, const std::string& name) { return listing.count(Lower(name)) != 0; }

// Whether the folder's listing is kept (read now if need be), or the folder
// is known to be missing because a kept listing of a folder above lacks it.
// A folder that cannot be read is looked for in its own folder, so that
// one failed read answers for every name below a missing folder.
FOLDER_STATE StateOf(LISTINGS& listings, const std::string& key, int depth) {
    if (listings.folders.count(key) != 0) return FOLDER_KEPT;
    // The nearest folder above with a kept listing may already tell.
    std::string child = key, above, name;
    for (int up = depth; up < 64 && Split(child, &above, &name); ++up) {
        const auto kept = listings.folders.find(above);
        if (kept != listings.folders.end()) {
            if (!Lists(kept->second, name)) return FOLDER_MISSING;
            break;
        }
        child = above;
    }
    if (KeptListing(listings, key) != nullptr) return FOLDER_KEPT;
    std::string parentKey;
    const bool split = Split(key, &parentKey, &name);
    if (!split || depth >= 64 || listings.folders.count(parentKey) != 0) return FOLDER_UNKNOWN;
    const FOLDER_STATE parentState = StateOf(listings, parentKey, depth + 1);
    if (parentState == FOLDER_MISSING) return FOLDER_MISSING;
    if (parentState == FOLDER_KEPT && !Lists(listings.folders.find(parentKey)->second, name)) return FOLDER_MISSING;
    return FOLDER_UNKNOWN;
}

void Add(LISTINGS& listings, const std::string& hostPath) {
    std::string key, name;
    if (!Split(hostPath, &key, &name)) return;
    const auto folder = listings.folders.find(key);
    if (folder == listings.folders.end()) return;
    std::vector<std::string>& names = folder->second[Lower(name)];
    for (const std::string& known : names) {
        if (known == name) return;
    }
    names.push_back(name);
}

void Remove(LISTINGS& listings, const std::string& hostPath) {
    std::string key, name;
    if (!Split(hostPath, &key, &name)) return;
    // A removed folder's own listing, and those below it, go too.
    const std::string path = FolderKey(hostPath);
    EraseAtOrBelow(listings.folders, path);
    EraseAtOrBelow(listings.limits, path);
    const auto folder = listings.folders.find(key);
    if (folder == listings.folders.end()) return;
    const auto names = folder->second.find(Lower(name));
    if (names == folder->second.end()) return;
    std::vector<std::string>& list = names->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == name) {
            list.erase(it);
            break;
        }
    }
    if (list.empty()) folder->second.erase(names);
}

}  // namespace

FOLDER_LISTING_SCOPE::FOLDER_LISTING_SCOPE() {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (++listings.scopes == 1) g_fileChanges.fetch_add(1);
    g_openScopes.store(listings.scopes);
}

FOLDER_LISTING_SCOPE::~FOLDER_LISTING_SCOPE() {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (--listings.scopes == 0) {
        listings.folders.clear();
        listings.limits.clear();
        g_fileChanges.fetch_add(1);
    }
    g_openScopes.store(listings.scopes);
}

bool ListingScopeOpen() { return g_openScopes.load() > 0; }

uint64_t FileChangeCount() { return g_fileChanges.load(); }

// Outside every scope nothing is kept, and the first scope to open moves
// the count anyway.
void NoteContentChanged() {
    if (ListingScopeOpen()) g_fileChanges.fetch_add(1);
}

std::string FindEntryNoCase(const std::string& folder, const std::string& name) {
    const std::string key = FolderKey(folder);
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return ScanNoCase(key, name);
    const LISTING* listing = KeptListing(listings, key);
    if (listing == nullptr) return std::string();
    const auto names = listing->find(Lower(name));
    return names == listing->end() ? std::string() : names->second.front();
}

bool FindKeptEntry(const std::string& folder, const std::string& name, std::string* entry) {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return false;
    // A folder without a '/' at its end is its own key, used as it is.
    const bool keyed = folder.empty() || folder.back() != '/';
    const std::string trimmed = keyed ? std::string() : FolderKey(folder);
    const LISTING* listing = KeptListing(listings, keyed ? folder : trimmed);
    if (listing == nullptr) return false;
    entry->clear();
    const auto names = listing->find(Lower(name));
    if (names == listing->end()) return true;
    *entry = names->second.front();
    for (const std::string& known : names->second) {
        if (known == name) *entry = known;
    }
    return true;
}

bool FindInKeptListing(const std::string& folder, const std::string& name, std::string* entry) {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return false;
    const auto kept = listings.folders.find(FolderKey(folder));
    if (kept == listings.folders.end()) return false;
    entry->clear();
    const auto names = kept->second.find(Lower(name));
    if (names == kept->second.end()) return true;
    *entry = names->second.front();
    for (const std::string& known : names->second) {
        if (known == name) *entry = known;
    }
    return true;
}

bool KeptListingKnows(const std::string& hostPath, bool* exists) {
    if (!ListingScopeOpen()) return false;
    // Only plain paths: the listings are kept by plain folder paths.
    if (HasDotComponent(hostPath)) return false;
    std::string key, name;
    if (!Split(hostPath, &key, &name)) return false;
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return false;
    auto kept = listings.folders.find(key);
    if (kept == listings.folders.end()) {
        const FOLDER_STATE state = StateOf(listings, key, 0);
        if (state == FOLDER_UNKNOWN) return false;
        *exists = false;
        if (state == FOLDER_MISSING) return true;
        kept = listings.folders.find(key);
    }
    *exists = false;
    const LISTING& listing = kept->second;
    const auto names = listing.find(Lower(name));
    if (names == listing.end()) return true;
    for (const std::string& known : names->second) {
        if (known == name) *exists = true;
    }
    return true;
}

void GetNameLimits(const std::string& hostPath, long* nameMax, long* pathMax) {
    const std::string key = FolderKey(hostPath);
    const char* path = OpenName(key);
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    const auto kept = listings.limits.find(key);
    if (kept != listings.limits.end()) {
        *nameMax = kept->second.nameMax;
        *pathMax = kept->second.pathMax;
        return;
    }
    *nameMax = pathconf(path, _PC_NAME_MAX);
    *pathMax = pathconf(path, _PC_PATH_MAX);
    if (listings.scopes > 0) listings.limits[key] = NAME_LIMITS{*nameMax, *pathMax};
}

void NoteEntryAdded(const std::string& hostPath) {
    g_fileChanges.fetch_add(1);
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes > 0) Add(listings, hostPath);
}

void NoteEntryRemoved(const std::string& hostPath) {
    g_fileChanges.fetch_add(1);
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes > 0) Remove(listings, hostPath);
}

void NoteEntryRenamed(const std::string& fromHostPath, const std::string& toHostPath) {
    g_fileChanges.fetch_add(1);
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return;
    Remove(listings, fromHostPath);
    Remove(listings, toHostPath);  // a replaced folder's listings
    Add(listings, toHostPath);
}

}  // namespace platform
