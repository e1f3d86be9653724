#include "platform/folder_listings.h"

#include <dirent.h>
#include <strings.h>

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

struct LISTINGS {
    std::mutex mutex;
    int scopes = 0;
    std::unordered_map<std::string, LISTING> folders;  // by folder key
};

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

// The folder and name of a host path.
bool Split(const std::string& hostPath, std::string* key, std::string* name) {
    const std::string path = FolderKey(hostPath);
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    *key = FolderKey(path.substr(0, slash));
    *name = path.substr(slash + 1);
    return !name->empty();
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
    for (auto it = listings.folders.begin(); it != listings.folders.end();) {
        const bool below = it->first.size() > path.size() && it->first.compare(0, path.size(), path) == 0 &&
                           it->first[path.size()] == '/';
        it = it->first == path || below ? listings.folders.erase(it) : std::next(it);
    }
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
    ++listings.scopes;
}

FOLDER_LISTING_SCOPE::~FOLDER_LISTING_SCOPE() {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (--listings.scopes == 0) listings.folders.clear();
}

std::string FindEntryNoCase(const std::string& folder, const std::string& name) {
    const std::string key = FolderKey(folder);
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return ScanNoCase(key, name);
    auto found = listings.folders.find(key);
    if (found == listings.folders.end()) {
        LISTING listing;
        if (!ReadListing(key, &listing)) return std::string();
        found = listings.folders.emplace(key, std::move(listing)).first;
    }
    const auto names = found->second.find(Lower(name));
    return names == found->second.end() ? std::string() : names->second.front();
}

void NoteEntryAdded(const std::string& hostPath) {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes > 0) Add(listings, hostPath);
}

void NoteEntryRemoved(const std::string& hostPath) {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes > 0) Remove(listings, hostPath);
}

void NoteEntryRenamed(const std::string& fromHostPath, const std::string& toHostPath) {
    LISTINGS& listings = Listings();
    std::lock_guard<std::mutex> lock(listings.mutex);
    if (listings.scopes == 0) return;
    Remove(listings, fromHostPath);
    Remove(listings, toHostPath);  // a replaced folder's listings
    Add(listings, toHostPath);
}

}  // namespace platform
