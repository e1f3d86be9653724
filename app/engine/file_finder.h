// FILE_FINDER: gathers the files of one group below a folder through the
// file system's root "root", keeping the full paths that an include
// expression and no exclude expression is found in. Symbolic links are
// never followed (skipped with a log line), and a name holding '\' fails
// the gathering: it would read as a separator. Lives for one group.
#pragma once

#include "app/engine/file_data.h"
#include "app/engine/file_patterns.h"
#include "basic/kvstring.h"

class FILESYS_ROOT;

class FILE_FINDER {
public:
    FILE_FINDER(FILESYS_ROOT* root, bool recursive, const WSTRING& baseFolder, const PATTERN_LIST& includes,
                const PATTERN_LIST& excludes);
    ~FILE_FINDER();
    FILE_FINDER(const FILE_FINDER&) = delete;
    FILE_FINDER& operator=(const FILE_FINDER&) = delete;

    // False when a pattern does not compile.
    bool IsValid() const { return valid_; }
    // Adds the matching files of the folder (and of its sub-folders when
    // recursive, except those whose name ends in '.'). A missing folder
    // adds nothing. False on a name that cannot be a path component.
    bool Gather(PATH_SET& pathSet, const WSTRING& folder);
    const WSTRING& GetBaseFolder() const { return baseFolder_; }
    // From now on the skipped links that the expressions select are added
    // to `links` (borrowed; it must outlive the gathering).
    void CollectLinks(PATH_SET* links) { links_ = links; }

private:
    FILESYS_ROOT* root_;
    bool recursive_;
    WSTRING baseFolder_;
    REGEX_LIST includes_;
    REGEX_LIST excludes_;
    bool valid_;
    PATH_SET* links_ = nullptr;
};
