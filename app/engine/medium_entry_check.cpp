/*
 * Searches a folder tree depth first for special entries; the first one found ends the walk, its
 * false passing up through the recursive calls.
 */
#include "app/engine/medium_entry_check.h"

#include <string>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "platform/folders.h"

namespace {

bool Walk(const std::string& folder) {
    std::vector<platform::FIND_DATA> entries;
    if (!platform::FindFileKinds(folder, &entries)) return true;
    for (const platform::FIND_DATA& entry : entries) {
        const std::string path = folder + "\\" + entry.name;
        if (entry.special) {
            LOG(mergebox, 1, "Update package is invalid: <%s> is neither a file nor a folder", path.c_str());
            return false;
        }
        // Linked folders are not entered, so a link pointing back up the tree cannot cause endless
        // recursion.
        if (entry.directory && !entry.symbolicLink && !Walk(path)) return false;
    }
    return true;
}

}  // namespace

bool HoldsOnlyFilesAndFolders(const WSTRING& folder) {
    // Trailing separators are cut to avoid doubling them in joined paths; a lone "\" stays.
    std::string start = WidePathToUtf8(folder).GetText();
    while (start.size() > 1 && (start.back() == '\\' || start.back() == '/')) start.pop_back();
    return Walk(start);
}
