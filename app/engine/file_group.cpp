/*
 * Reads the sections of a directory configuration into file groups and sorts them under the
 * update-media folder they share. The media root comes from the description file and is read
 * first, since each group's media folder is joined to it. Sections are then handled in a fixed
 * order: required keys are checked, the group is filled, and it is moved into an existing pair
 * with the same media folder or into a new one. Folder values pass through one normalisation,
 * which the comparisons between them depend on.
 */
#include "app/engine/file_group.h"

#include <algorithm>

#include "app/engine/file_data.h"
#include "basic/debug_logger.h"
#include "basic/settings_store.h"
#include "basic/string_list.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"

namespace {

WSTRING Literal(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

// The section name cut to 8 bits per character, for the group messages.

// Normalised, without a trailing separator unless that is all there is.
void NormalizeFolder(WSTRING& folder) {
    folder.NormalizePath();
    // Strips repeated separators at the end but stops at one character: "\a\b\" becomes "\a\b",
    // while "\" stays.
    while (folder.GetLength() > 1 && folder.GetText()[folder.GetLength() - 1] == u'\\') {
        folder = folder.Left(folder.GetLength() - 1);
    }
}

// A folder value: present, without a ".." component, normalised.
bool ReadFolder(SETTINGS_STORE& section, const char16_t* key, WSTRING& out) {
    WSTRING value;
    // The search for ".." looks at the value as written, before normalising. A missing value and a
    // refused one give the same false, and `out` is left untouched.
    if (!section.GetString(Literal(key), value) || HasParentComponent(value)) return false;
    NormalizeFolder(value);
    out = value;
    return true;
}

// Leaves `operation` unchanged when the text is none of the three words.
bool MapOperation(const WSTRING& text, GROUP_OPERATION& operation) {
    if (text.Compare(u"copy") == 0) {
        operation = GROUP_OPERATION_COPY;
    } else if (text.Compare(u"pseudocopy") == 0) {
        operation = GROUP_OPERATION_PSEUDOCOPY;
    } else if (text.Compare(u"update_only") == 0) {
        operation = GROUP_OPERATION_UPDATE_ONLY;
    } else {
        return false;
    }
    return true;
}

}  // namespace

SETTINGS_STORE* FindSection(SETTINGS_STORE& file, const WSTRING& name) {
    WSTRING_SET names;
    file.ListSubSectionNames(names);
    for (const WSTRING& candidate : names) {
        // Looks through the listed names because letter case is ignored here, and asks the store
        // only for a name it has just listed. If two names differ only in case, the first in the
        // set's order is taken.
        if (candidate.CompareNoCase(name.GetText()) == 0) return file.GetSubSection(candidate, true);
    }
    return nullptr;
}

bool ReadFileGroups(DIR_PAIR_LIST& dirPairs, SETTINGS_STORE& descriptionFile,
                    SETTINGS_STORE& directoryConfiguration) {
    SETTINGS_STORE* media = FindSection(descriptionFile, Literal(u"update_media"));
    if (media == nullptr) {
        LOG(mergebox, 1, "[update_media] is missing from sync_main.ini");
        return false;
    }
    WSTRING rootPath;
    if (!ReadFolder(*media, u"root_path", rootPath)) {
        LOG(mergebox, 1, "update_media/root_path is missing from sync_main.ini");
        return false;
    }
    // The default is set first; the result of GetString is ignored, so this relies on a missing
    // key leaving the value alone.
    WSTRING checksumName = Literal(u"update_checksum.md5");
    media->GetString(Literal(u"update_checksum_md5"), checksumName);

    WSTRING_SET listed;
    directoryConfiguration.ListSubSectionNames(listed);
    std::vector<WSTRING> names(listed.begin(), listed.end());
    // Fixes the order of groups and pairs, which matters because the last group read sets a pair's
    // deviceFolder. The order goes by code unit: "Zeta" comes before "alpha".
    std::sort(names.begin(), names.end(), CODE_UNIT_LESS());

    for (const WSTRING& name : names) {
        SETTINGS_STORE* section = directoryConfiguration.GetSubSection(name, true);
        if (section == nullptr) continue;
        const CSTRING group = WideToLatin1(name);
        WSTRING deviceDir;
        if (!ReadFolder(*section, u"device_dir", deviceDir)) {
            LOG(mergebox, 1, "Group %s: device_dir is missing", group.GetText());
            return false;
        }
        WSTRING mediaDir;
        if (!ReadFolder(*section, u"update_media_dir", mediaDir)) {
            LOG(mergebox, 1, "Group %s: update_media_dir is missing", group.GetText());
            return false;
        }
        WSTRING operationText;
        if (!section->GetString(Literal(u"operation"), operationText)) {
            LOG(mergebox, 1, "Group %s: operation is missing", group.GetText());
            return false;
        }
        WSTRING files;
        if (!section->GetString(Literal(u"files"), files)) {
            LOG(mergebox, 1, "Group %s: files_device is missing", group.GetText());
            return false;
        }
        bool recursive = false;
        if (!section->GetBool(Literal(u"recursive"), recursive)) {
            LOG(mergebox, 1, "Group %s: recursive is missing", group.GetText());
            return false;
        }

        std::unique_ptr<FILE_GROUP> fileGroup(new FILE_GROUP());
        fileGroup->name = name;
        WSTRING mediaFolder = PathCombine(rootPath, mediaDir);
        // Normalised again after joining, since the comparisons with rootPath and with the folders
        // of other pairs need forms without a trailing separator.
        NormalizeFolder(mediaFolder);
        WSTRING excluded;
        // This key, "copy_md5" and "static_update_keeps_recent" are optional: their results are
        // ignored and the values set beforehand serve as defaults. The keys read above are
        // required.
        section->GetString(Literal(u"excluded_files"), excluded);
        bool copyMd5 = true;
        section->GetBool(Literal(u"copy_md5"), copyMd5);
        fileGroup->deviceIncludes = SplitPatternList(files);
        fileGroup->deviceExcludes = SplitPatternList(excluded);
        fileGroup->mediaIncludes.push_back(Literal(u"*"));
        // Only a group that maps to the root itself has the checksum files in its own folder, so
        // only there are they kept out of the gathered content. Both names are used as patterns
        // and later go through CompileFilePatterns.
        if (ComparePathsNoCase(mediaFolder, rootPath) == 0) {
            fileGroup->mediaExcludes.push_back(Literal(u"device_checksum.md5"));
            fileGroup->mediaExcludes.push_back(checksumName);
        }
        bool keepsRecent = false;
        section->GetBool(Literal(u"static_update_keeps_recent"), keepsRecent);
        fileGroup->keepsRecent = keepsRecent;
        fileGroup->copyMd5 = copyMd5;
        // Checked before the group joins a pair, so a group with an invalid operation is dropped
        // and never reaches the list.
        if (!MapOperation(operationText, fileGroup->operation)) {
            LOG(mergebox, 1, "Group %s: operation is invalid", group.GetText());
            return false;
        }

        DIR_PAIR* pair = nullptr;
        // The list may already hold pairs from an earlier call, so groups of different
        // configurations can meet in one pair. Letter case is ignored: "\Media\A" and "\media\a"
        // are the same folder.
        for (const std::unique_ptr<DIR_PAIR>& existing : dirPairs) {
            if (ComparePathsNoCase(existing->mediaFolder, mediaFolder) == 0) {
                pair = existing.get();
                break;
            }
        }
        if (pair == nullptr) {
            dirPairs.emplace_back(new DIR_PAIR());
            pair = dirPairs.back().get();
            pair->mediaFolder = mediaFolder;
        }
        pair->deviceFolder = deviceDir;
        // One recursive group is enough: ALL_FILE_GROUPS::Create passes the pair's flag to the
        // finder, so the pair's other groups are searched recursively too.
        pair->recursive = pair->recursive || recursive;
        pair->groups.push_back(std::move(fileGroup));
    }
    return true;
}
