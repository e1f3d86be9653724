// Case-insensitive name lookups in host folders, with the folders' listings
// kept while an update runs.
//
// A name that does not exist exactly is looked for ignoring ASCII case in
// its folder, which means reading the whole folder. While a
// FOLDER_LISTING_SCOPE is open anywhere in the process, each folder is read
// once and its listing kept; the program's own changes (files and folders
// made, removed and renamed through this layer) are applied to the kept
// listings; a path that does not exist exactly is then resolved from the
// kept listings alone, folder by folder. Changes made by other processes
// while a scope is open are not seen: a scope is meant for the length of a
// job list, when nothing else writes the device's content folders. The
// listings go when the last scope closes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FOLDER_LISTING_SCOPE {
public:
    // SHARED takes over what the scopes open already kept; AFRESH lets it
    // go first, so that the new scope finds its folders as they are when it
    // opens (a job list, whatever else is kept meanwhile).
    enum START { SHARED, AFRESH };
    explicit FOLDER_LISTING_SCOPE(START start = SHARED);
    ~FOLDER_LISTING_SCOPE();
    FOLDER_LISTING_SCOPE(const FOLDER_LISTING_SCOPE&) = delete;
    FOLDER_LISTING_SCOPE& operator=(const FOLDER_LISTING_SCOPE&) = delete;
};

// The entry of `folder` (a host path, "" or "/" for the root) whose name
// equals `name` ignoring ASCII case; empty when there is none.
std::string FindEntryNoCase(const std::string& folder, const std::string& name);

// While a scope is open: sets `entry` to the entry of `folder` named `name`
// exactly, or else to one equal ignoring ASCII case, or to "" when the kept
// listing has neither. False, and nothing learned, when no scope is open or
// the folder cannot be read.
bool FindKeptEntry(const std::string& folder, const std::string& name, std::string* entry);

// The same from a listing kept already: false, and nothing learned, when
// no scope is open or the folder's listing is not kept (it is not read).
bool FindInKeptListing(const std::string& folder, const std::string& name, std::string* entry);

// While a scope is open: whether an entry of exactly the host path's name
// is in its folder, from the kept listing (read now if need be). False,
// and nothing learned, when no scope is open or the folder cannot be read.
bool KeptListingKnows(const std::string& hostPath, bool* exists);

// The longest name and path (pathconf) on the file system of an existing
// host path; -1 for no limit. Kept per path while a scope is open.
void GetNameLimits(const std::string& hostPath, long* nameMax, long* pathMax);

// Whether a scope is open anywhere in the process.
bool ListingScopeOpen();

// A count that moves whenever the program changes a file or folder through
// this layer (its entries, contents, sizes or times) and whenever the first
// scope opens or the last one closes: what was learned about the files at
// one count may be kept for as long as the count stays.
uint64_t FileChangeCount();
// The program changed the contents, size or times of a file.
void NoteContentChanged();

// The program made, removed or renamed the entry at a host path.
void NoteEntryAdded(const std::string& hostPath);
void NoteEntryRemoved(const std::string& hostPath);
void NoteEntryRenamed(const std::string& fromHostPath, const std::string& toHostPath);

}  // namespace platform
