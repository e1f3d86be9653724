/*
 * Walks a folder tree and collects the full paths that the compiled patterns select. For each
 * folder the operating system's own names are inspected first, which yields the links to skip;
 * then the files are listed through the root, and then, when recursive, the sub-folders. Every
 * level adds to the caller's one path set, and a failure at any depth ends the whole walk. The
 * constructor compiles the patterns, and Gather refuses to run if that failed.
 */
#include "app/engine/file_finder.h"

#include <set>
#include <string>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/regex.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/dir_entry.h"
#include "filesys/filesys_root.h"
#include "platform/folders.h"

namespace {


// Looks at the operating system's own names in the folder: a name holding
// '\' fails (false), symbolic links are collected to be skipped. A folder
// the operating system does not hold (a mounted archive) has neither.
bool InspectNames(const WSTRING& folder, std::set<std::string>& links) {
    std::vector<platform::FIND_DATA> entries;
    const CSTRING systemFolder = WidePathToUtf8(folder);
    // A failed lookup is no error: the folder may exist only for the root, whose listing in Gather
    // then decides.
    if (!platform::FindFileKinds(std::string(systemFolder.GetText()), &entries)) return true;
    for (const platform::FIND_DATA& data : entries) {
        if (data.name.find('\\') != std::string::npos) {
            LOG(mergebox, 1, "File name <%s> in <%s> cannot be used as a path component", data.name.c_str(),
                WideToUtf8(folder).GetText());
            return false;
        }
        if (data.symbolicLink) {
            LOG(mergebox, 3, "Skipping symbolic link <%s> in <%s>", data.name.c_str(), WideToUtf8(folder).GetText());
            links.insert(data.name);
        }
    }
    return true;
}

bool IsLink(const std::set<std::string>& links, const WSTRING& name) {
    // Compares exact UTF-8 bytes, so a name that the root lists in another letter case than the
    // operating system is not recognised as a link.
    return !links.empty() && links.count(std::string(WideToUtf8(name).GetText())) != 0;
}

}  // namespace

FILE_FINDER::FILE_FINDER(FILESYS_ROOT* root, bool recursive, const WSTRING& baseFolder, const PATTERN_LIST& includes,
                         const PATTERN_LIST& excludes)
    : root_(root), recursive_(recursive), baseFolder_(baseFolder) {
    // Both lists are compiled before the results are combined, so bad patterns in either list are
    // logged in one go.
    const bool included = CompileFilePatterns(includes_, includes);
    const bool excluded = CompileFilePatterns(excludes_, excludes);
    valid_ = root_ != nullptr && included && excluded;
}

FILE_FINDER::~FILE_FINDER() = default;

// Starts at the folder passed in, not at baseFolder_. On failure the paths added so far stay in
// the set, so the caller must go by the result.
bool FILE_FINDER::Gather(PATH_SET& pathSet, const WSTRING& folder) {
    if (!valid_) return false;
    std::set<std::string> links;
    if (!InspectNames(folder, links)) return false;
    if (links_) {
        for (const std::string& link : links) {
            const WSTRING path = PathCombine(folder, Utf8ToWString(link.c_str(), static_cast<int32_t>(link.size())));
            // Links pass the same test as files, excludes first, so links_ receives just those
            // that would have been gathered as files.
            if (!AnyPatternMatches(excludes_, path) && AnyPatternMatches(includes_, path)) links_->insert(path);
        }
    }
    const CSTRING listed = WidePathToUtf8(folder);

    std::unique_ptr<DIR_LISTING> files(root_->ListFiles(listed, CSTRING::ConstructLiteral("*")));
    if (files) {
        for (const auto& item : *files) {
            const WSTRING& name = item.second.name;
            if (name.IsEmpty() || IsLink(links, name)) continue;
            // Repeats the test of InspectNames for names that the root lists but the operating
            // system does not, as in a mounted archive.
            if (name.FindChar(u'\\') >= 0) {
                LOG(mergebox, 1, "File name <%s> in <%s> cannot be used as a path component", WideToUtf8(name).GetText(),
                    WideToUtf8(folder).GetText());
                return false;
            }
            const WSTRING path = PathCombine(folder, name);
            // Excludes win over includes. The whole path is searched, so an expression can also
            // match in the folder part.
            if (AnyPatternMatches(excludes_, path)) continue;
            if (AnyPatternMatches(includes_, path)) pathSet.insert(path);
        }
    }
    if (!recursive_) return true;

    std::unique_ptr<DIR_LISTING> folders(root_->ListDirs(listed, CSTRING::ConstructLiteral("*.*")));
    if (!folders) return true;
    // Sub-folders are not tested against the patterns; an excluded folder is still entered and its
    // files are tested one by one.
    for (const auto& item : *folders) {
        const WSTRING& name = item.second.name;
        if (name.IsEmpty() || IsLink(links, name)) continue;
        // Drops "." and "..", which would send the recursion round in circles or above the start,
        // and with them a folder such as "old.". The test for an empty name above keeps the index
        // from going below zero.
        if (name.GetText()[name.GetLength() - 1] == u'.') continue;
        if (name.FindChar(u'\\') >= 0) {
            LOG(mergebox, 1, "File name <%s> in <%s> cannot be used as a path component", WideToUtf8(name).GetText(),
                WideToUtf8(folder).GetText());
            return false;
        }
        if (!Gather(pathSet, PathCombine(folder, name))) return false;
    }
    return true;
}
