/*
 * Lists, creates, copies, deletes and measures folders on the device. Paths come in as wide or
 * narrow text, are turned into UTF-8 system paths and go to the platform calls; the narrow
 * overloads, except DeleteDirectory, pass through the wide ones. List builds the listings and
 * GetTreeSize walks a tree through them, while RemoveTree and CopyTree recurse over the raw
 * platform entries. No walk descends into a symbolic link to a folder that it finds on its way.
 * Nothing is rolled back when a tree operation fails halfway.
 */
#include <deque>
#include <new>
#include <vector>

#include "basic/string_list.h"
#include "basic/wide_path.h"
#include "filesys/os_files.h"
#include "filesys/os_path_text.h"
#include "filesys/stream_codes.h"
#include "platform/folders.h"

// Two paths that compare equal ignoring case are neither less than the other, so a container
// ordered by this holds them under one key.
bool PathNoCaseLess::operator()(const WSTRING& a, const WSTRING& b) const { return ComparePathsNoCase(a, b) < 0; }

namespace {

// A file and a failed lookup both answer false; callers cannot tell them apart.
bool IsFolder(const std::string& systemPath) {
    platform::FIND_DATA data;
    return platform::GetFileAttributes(systemPath, &data) && data.directory;
}

// Lists folder joined with pattern: files or folders. A folder reached
// through a symbolic link is never listed, so that walks stay inside the
// tree and end.
DIR_LISTING* List(const WSTRING& folder, const WSTRING& pattern, bool folders) {
    WSTRING joined = PathCombine(folder, pattern);
    joined.NormalizePath();
    // The joined path is split again because the pattern may carry folders of its own: folder "a"
    // with pattern "b\*.txt" searches "a\b" for "*.txt", and the keys below are built on "a\b".
    const WSTRING findFolder = PathGetDirectory(joined);
    const WSTRING findPattern = PathGetFileName(joined);
    std::vector<platform::FIND_DATA> entries;
    if (!platform::FindFiles(ToSystemPath(findFolder), ToSystemPath(findPattern), &entries,
                             folders ? platform::FIND_FOLDERS : platform::FIND_NON_FOLDERS)) {
        return nullptr;
    }
    DIR_LISTING* listing = nullptr;
    for (const platform::FIND_DATA& data : entries) {
        // FindFiles was already asked for one kind; this check keeps the listing to that kind
        // whatever came back.
        if (data.directory != folders) continue;
        if (folders && data.symbolicLink) continue;
        // The listing is made only for the first entry that is kept, so a search without matches
        // answers null and not an empty listing. Running out of memory answers null too.
        if (listing == nullptr) {
            listing = new (std::nothrow) DIR_LISTING();
            if (listing == nullptr) return nullptr;
        }
        DIR_ENTRY entry;
        entry.name = FromSystemPath(data.name);
        entry.key = PathCombine(findFolder, entry.name);
        // Folder entries keep the default time and size of a DIR_ENTRY.
        if (!folders) {
            entry.lastWriteTime = data.lastWriteTime;
            entry.size = static_cast<int64_t>(data.size);
        }
        // Entries mostly come in key order already: each goes at the end
        // unless the order says otherwise. Of two names that differ only
        // in case the later one stays, under the first one's key.
        const auto at = listing->emplace_hint(listing->end(), entry.key, DIR_ENTRY());
        // emplace_hint leaves an existing entry alone and answers its position, so this assignment
        // fills a new slot and overwrites an old one alike. The key was copied before, so moving
        // the entry is fine here.
        at->second = std::move(entry);
    }
    return listing;
}

// Deletes depth first, contents before the folder. A failure does not stop the loop: the remaining
// entries are still tried. contentsOnly spares only the top folder, since the recursion passes
// false.
bool RemoveTree(const std::string& folder, bool contentsOnly) {
    std::vector<platform::FIND_DATA> entries;
    if (!platform::FindFiles(folder, "*", &entries)) return false;
    bool ok = true;
    for (const platform::FIND_DATA& data : entries) {
        const std::string path = folder + "/" + data.name;
        // A link is removed itself, never followed.
        if (data.directory && !data.symbolicLink) {
            if (!RemoveTree(path, false)) ok = false;
        } else if (!platform::RemoveFile(path)) {
            // LogLinkRefusal answers false, so this line both logs and marks the failure.
            ok = LogLinkRefusal("DeleteDirectory", path);
        }
    }
    if (contentsOnly) return ok;
    // ok counts only for contentsOnly; otherwise the answer is that of removing the folder itself.
    return platform::RemoveFolder(folder) || LogLinkRefusal("DeleteDirectory", folder);
}

bool CopyTree(const WSTRING& from, const WSTRING& to) {
    std::vector<platform::FIND_DATA> entries;
    const std::string source = ToSystemPath(from);
    // The source is listed before the target is made, so a source that cannot be listed leaves no
    // new target folder behind.
    if (!platform::FindFiles(source, "*", &entries)) return false;
    FILE_INFO* target = OS::GetFileInfo(to, false);
    if (target == nullptr) {
        if (!OS::CreateDirectoryPath(to, false)) return false;
    } else {
        // The record only served to show that the target exists.
        delete target;
    }
    const std::string targetPath = ToSystemPath(to);
    bool ok = true;
    for (const platform::FIND_DATA& data : entries) {
        const WSTRING name = FromSystemPath(data.name);
        if (data.directory) {
            // Linked folders are left out without counting as a failure. After a failure no
            // further subfolder is entered, but files of this level are still copied: with folder
            // A failing, then file x, then folder B, x is copied and B is not.
            if (data.symbolicLink || !ok) continue;
            if (!CopyTree(PathCombine(from, name), PathCombine(to, name))) ok = false;
        } else if (!platform::CopyFile(source + "/" + data.name, targetPath + "/" + data.name)) {
            ok = LogLinkRefusal("CopyDirectory", targetPath + "/" + data.name);
        }
    }
    return ok;
}

}  // namespace

namespace OS {

bool CreateDirectoryPath(const WSTRING& path, bool alternate) {
    if (alternate) return false;
    WSTRINGLIST pieces;
    PathSplit(PathNormalizedCopy(path), pieces);
    std::vector<WSTRING> components;
    // Leading or doubled separators give empty pieces, which are dropped. "\" alone leaves no
    // component and fails below.
    for (int32_t i = 0; i < pieces.GetCount(); ++i) {
        if (!pieces.GetAt(i).IsEmpty()) components.push_back(pieces.GetAt(i));
    }
    if (components.empty()) return false;
    // The first component stands for a volume: it must be there.
    WSTRING sofar = ConcatTextWString(u"\\", components[0]);
    if (!IsFolder(ToSystemPath(sofar))) return false;
    // Creates the parents between the first and the last component. For "\save\a\b" the loop makes
    // only "\save\a", and the last step makes "\save\a\b". With one component the loop does not
    // run.
    for (size_t i = 1; i + 1 < components.size(); ++i) {
        sofar = PathCombine(sofar, components[i]);
        // The answer is ignored because a parent may exist already; a parent that is really
        // lacking shows when the last folder is checked.
        platform::CreateFolder(ToSystemPath(sofar));
    }
    const std::string whole = ToSystemPath(PathCombine(sofar, components.size() > 1 ? components.back() : WSTRING()));
    if (platform::CreateFolder(whole)) return true;
    LogLinkRefusal("CreateDirectoryPath", whole);
    // A failed creation still counts as success when the folder is there, but not when a file has
    // that name.
    return IsFolder(whole);
}

bool CreateDirectoryPath(const CSTRING& path, bool alternate) {
    return CreateDirectoryPath(FromSystemPath(ToSystemPath(path)), alternate);
}

bool DeleteDirectory(const WSTRING& path, bool contentsOnly, bool alternate) {
    if (alternate) return true;  // no alternate functions: nothing to do
    return RemoveTree(ToSystemPath(path), contentsOnly);
}

bool DeleteDirectory(const CSTRING& path, bool contentsOnly, bool alternate) {
    if (alternate) return true;
    return RemoveTree(ToSystemPath(path), contentsOnly);
}

bool CopyDirectory(const WSTRING& from, const WSTRING& to, bool alternate) {
    if (alternate) return false;
    return CopyTree(from, to);
}

bool CopyDirectory(const CSTRING& from, const CSTRING& to, bool alternate) {
    return CopyDirectory(FromSystemPath(ToSystemPath(from)), FromSystemPath(ToSystemPath(to)), alternate);
}

DIR_LISTING* ListDirectory(const WSTRING& folder, const WSTRING& pattern, bool alternate) {
    if (alternate) return nullptr;
    return List(folder, pattern, false);
}

DIR_LISTING* ListDirectory(const CSTRING& folder, const CSTRING& pattern, bool alternate) {
    return ListDirectory(FromSystemPath(ToSystemPath(folder)), FromSystemPath(ToSystemPath(pattern)), alternate);
}

DIR_LISTING* ListSubdirectories(const WSTRING& folder, const WSTRING& pattern, bool alternate) {
    if (alternate) return nullptr;
    return List(folder, pattern, true);
}

DIR_LISTING* ListSubdirectories(const CSTRING& folder, const CSTRING& pattern, bool alternate) {
    return ListSubdirectories(FromSystemPath(ToSystemPath(folder)), FromSystemPath(ToSystemPath(pattern)),
                              alternate);
}

int64_t GetTreeSize(const WSTRING& folder) {
    const WSTRING all = WSTRING::ConstructLiteral(u"*.*");
    // A queue in place of recursion: a deep tree costs no stack.
    std::deque<WSTRING> queue;
    queue.push_back(folder);
    int64_t total = 0;
    while (!queue.empty()) {
        const WSTRING current = queue.front();
        queue.pop_front();
        if (DIR_LISTING* folders = ListSubdirectories(current, all, false)) {
            for (const auto& item : *folders) {
                const DIR_ENTRY& entry = item.second;
                if (entry.name.IsEmpty() || entry.name.GetText()[0] == u'.') continue;
                // An entry that names the folder itself would be queued again and again, and the
                // walk would not end.
                if (ComparePathsNoCase(entry.key, current) == 0) continue;
                queue.push_back(entry.key);
            }
            delete folders;
        }
        if (DIR_LISTING* files = ListDirectory(current, all, false)) {
            for (const auto& item : *files) {
                const DIR_ENTRY& entry = item.second;
                if (entry.key.IsEmpty() || entry.name.IsEmpty() || entry.name.GetText()[0] == u'.') continue;
                if (ComparePathsNoCase(entry.key, current) == 0) continue;
                // The size is asked of the opened file and not taken from the listing; a file that
                // cannot be opened for reading adds nothing.
                const OS_FILE_HANDLE handle = OpenFile(entry.key, OPEN_EXISTING_DISPOSITION, 1, false);
                if (handle == INVALID_OS_FILE) continue;
                const int64_t size = GetFileSize(handle, false);
                // A failed size query answers -1, which must not lower the total.
                if (size > 0) total += size;
                CloseFile(handle, false);
            }
            delete files;
        }
    }
    return total;
}

int64_t GetTreeSize(const CSTRING& folder) { return GetTreeSize(FromSystemPath(ToSystemPath(folder))); }

}  // namespace OS
