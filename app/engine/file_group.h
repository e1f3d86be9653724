// FILE_GROUP and DIR_PAIR: the groups of a directory configuration
// ("sync_files.ini") and the update-media folders they share, read by
// ReadFileGroups together with the section "update_media" of
// "sys_sync.txt". Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/engine/file_patterns.h"
#include "basic/kvstring.h"

class SETTINGS_STORE;

enum GROUP_OPERATION : uint8_t {
    GROUP_OPERATION_COPY = 0,
    GROUP_OPERATION_PSEUDOCOPY = 1,
    GROUP_OPERATION_UPDATE_ONLY = 3,
};

struct FILE_GROUP {
    WSTRING name;                    // the section name, for messages
    PATTERN_LIST deviceIncludes;     // "files"
    PATTERN_LIST deviceExcludes;     // "excluded_files"
    PATTERN_LIST mediaIncludes;      // always "*"
    PATTERN_LIST mediaExcludes;      // the checksum files when the folder is the root
    GROUP_OPERATION operation = GROUP_OPERATION_COPY;
    bool keepsRecent = false;        // "static_update_keeps_recent"
    bool copyMd5 = true;             // "copy_md5"
};

struct DIR_PAIR {
    WSTRING deviceFolder;    // "device_dir" of the last group read for the pair
    WSTRING mediaFolder;     // root_path joined with "update_media_dir", normalised
    bool recursive = false;  // true when any group is recursive
    std::vector<std::unique_ptr<FILE_GROUP>> groups;
};

typedef std::vector<std::unique_ptr<DIR_PAIR>> DIR_PAIR_LIST;

// Appends the pairs of one directory configuration. On failure (logged on
// "mergebox") the pairs appended so far stay in the list.
bool ReadFileGroups(DIR_PAIR_LIST& dirPairs, SETTINGS_STORE& descriptionFile, SETTINGS_STORE& directoryConfiguration);

// The named sub-section of a configuration, or null; never creates one.
SETTINGS_STORE* FindSection(SETTINGS_STORE& file, const WSTRING& name);
