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

// Folders are read without the lock, so that a thread that looks up a
// name in a kept folder never waits for another thread's read of the
// disk; `changes` tells whether a read may have missed a change.
struct LISTINGS {
    std::mutex mutex;
    int scopes = 0;
    uint64_t changes = 0;  // moves whenever the kept listings change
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

// How often a folder is read without the lock before a read that keeps
// meeting changes is made under it.
constexpr int UNLOCKED_READS = 2;

// The kept listing of a folder, read now if need be; null when unreadable.
// The lock is left while the folder is read: a change noted meanwhile may
// be missing from the read, which is then made again. When the last scope
// closed meanwhile, nothing is kept and the listing read is `*scratch`.
const LISTING* KeptListing(std::unique_lock<std::mutex>& lock, LISTINGS& listings, const std::string& key,
                           LISTING* scratch) {
    for (int read = 0;; ++read) {
        const auto found = listings.folders.find(key);
        if (found != listings.folders.end()) return &found->second;
        const uint64_t changes = listings.changes;
        const bool unlocked = read < UNLOCKED_READS;
        scratch->clear();
        if (unlocked) lock.unlock();
        const bool readable = ReadListing(key, scratch);
        if (unlocked) lock.lock();
        if (listings.scopes == 0) return readable ? scratch : nullptr;
        if (listings.changes != changes) continue;
        if (!readable) return nullptr;
        return &listings.folders.emplace(key, std::move(*scratch)).first->second;
    }
}

enum FOLDER_STATE { FOLDER_KEPT, FOLDER_MISSING, FOLDER_UNKNOWN };

bool Lists(const LISTING& listing, const std::string& name) { return listing.count(Lower(name)) != 0; }

// Whether the folder's listing is kept (read now if need be), or the folder
// is known to be missing because a kept listing of a folder above lacks it.
// A folder that cannot be read is looked for in its own folder, so that
// one failed read answers for every name below a missing folder. Unknown
// once the last scope closed meanwhile.
FOLDER_STATE StateOf(std::unique_lock<std::mutex>& lock, LISTINGS& listings, const std::string& key, int depth) {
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
    LISTING scratch;
    const bool readable = KeptListing(lock, listings, key, &scratch) != nullptr;
    if (listings.scopes == 0) return FOLDER_UNKNOWN;
    if (readable) return FOLDER_KEPT;
    std::string parentKey;
    const bool split = Split(key, &parentKey, &name);
    if (!split || depth >= 64 || listings.folders.count(parentKey) != 0) return FOLDER_UNKNOWN;
    const FOLDER_STATE parentState = StateOf(lock, listings, parentKey, depth + 1);
    if (parentState == FOLDER_MISSING) return FOLDER_MISSING;
    if (parentState != FOLDER_KEPT) return FOLDER_UNKNOWN;
    const auto parent = listings.folders.find(parentKey);
    if (parent != listings.folders.end() && !Lists(parent->second, name)) return FOLDER_MISSING;
    return FOLDER_UNKNOWN;
}

void Add(LISTINGS& listings, const std::string& hostPath) {
    ++listings.changes;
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
    ++listings.changes;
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

FOLDER_LISTING_SCOPE::FOLDER_LISTING_SCOPE(START start) {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (++listings.scopes == 1 || start == AFRESH) {
        listings.folders.clear();
        listings.limits.clear();
        g_fileChanges.fetch_add(1);
        ++listings.changes;
    }
    g_openScopes.store(listings.scopes);
}

FOLDER_LISTING_SCOPE::~FOLDER_LISTING_SCOPE() {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (--listings.scopes == 0) {
        listings.folders.clear();
        listings.limits.clear();
        g_fileChanges.fetch_add(1);
        ++listings.changes;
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
    if (!ListingScopeOpen()) return ScanNoCase(key, name);
    LISTINGS& listings = Listings();
    std::unique_lock<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) {
        lock.unlock();
        return ScanNoCase(key, name);
    }
    LISTING scratch;
    const LISTING* listing = KeptListing(lock, listings, key, &scratch);
    if (listing == nullptr) return std::string();
    const auto names = listing->find(Lower(name));
    return names == listing->end() ? std::string() : names->second.front();
}

bool FindKeptEntry(const std::string& folder, const std::string& name, std::string* entry) {
    LISTINGS& listings = Listings();
    std::unique_lock<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return false;
    // A folder without a '/' at its end is its own key, used as it is.
    const bool keyed = folder.empty() || folder.back() != '/';
    const std::string trimmed = keyed ? std::string() : FolderKey(folder);
    LISTING scratch;
    const LISTING* listing = KeptListing(lock, listings, keyed ? folder : trimmed, &scratch);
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
    std::unique_lock<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return false;
    auto kept = listings.folders.find(key);
    if (kept == listings.folders.end()) {
        const FOLDER_STATE state = StateOf(lock, listings, key, 0);
        if (state == FOLDER_UNKNOWN) return false;
        *exists = false;
        if (state == FOLDER_MISSING) return true;
        kept = listings.folders.find(key);
        if (kept == listings.folders.end()) return false;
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
    std::unique_lock<std::mutex> lock(listings.mutex);
    const auto kept = listings.limits.find(key);
    if (kept != listings.limits.end()) {
        *nameMax = kept->second.nameMax;
        *pathMax = kept->second.pathMax;
        return;
    }
    lock.unlock();
    *nameMax = pathconf(path, _PC_NAME_MAX);
    *pathMax = pathconf(path, _PC_PATH_MAX);
    lock.lock();
    if (listings.scopes > 0) listings.limits[key] = NAME_LIMITS{*nameMax, *pathMax};
}

void NoteEntryAdded(const std::string& hostPath) {
    g_fileChanges.fetch_add(1);
    if (!ListingScopeOpen()) return;
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes > 0) Add(listings, hostPath);
}

void NoteEntryRemoved(const std::string& hostPath) {
    g_fileChanges.fetch_add(1);
    if (!ListingScopeOpen()) return;
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes > 0) Remove(listings, hostPath);
}

void NoteEntryRenamed(const std::string& fromHostPath, const std::string& toHostPath) {
    g_fileChanges.fetch_add(1);
    if (!ListingScopeOpen()) return;
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return;
    Remove(listings, fromHostPath);
    Remove(listings, toHostPath);  // a replaced folder's listings
    Add(listings, toHostPath);
}

}  // namespace platform
