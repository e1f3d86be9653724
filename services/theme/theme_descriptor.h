// THEME_DESCRIPTOR: one theme of the theme manager, built in (a folder of
// the skin) or a package (a ".zip" or ".gro" archive in folder "skin" of
// root "content", described by the section "theme" of its "info.ini").
// Its models form the node the theme list shows: "name", "icon",
// "filename", "builtin", "usedfor", "compatible", "colorable", "version",
// "copyright" and "error". Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "databind/model_node.h"
#include "databind/value_models.h"

class ROOTDIR;

class THEME_DESCRIPTOR {
public:
    // The display name is the translation of the raw name; the file name
    // is normalised. The icon follows usedfor.
    THEME_DESCRIPTOR(const std::u16string& rawName, const std::u16string& fileName, bool builtin, int32_t usedFor);
    // Unmounts a mounted package.
    virtual ~THEME_DESCRIPTOR();
    THEME_DESCRIPTOR(const THEME_DESCRIPTOR&) = delete;
    THEME_DESCRIPTOR& operator=(const THEME_DESCRIPTOR&) = delete;

    virtual std::u16string GetName();
    virtual std::u16string GetFileName();
    virtual bool IsBuiltin();

    MODEL_NODE* GetNode() { return &node_; }

    // Entries "id/timestamp" separated by ","; only for a theme with a
    // content id. which 0 fills the compatible map, 1 the
    // compatible-with-restart map.
    void ParseCompatibility(int32_t which, const std::u16string& text);
    // Against the GUI's content id and timestamp; sets "compatible", and on
    // failure "error" to the translation of "Version Error". A pass through
    // the compatible-with-restart map sets needs_restart.
    bool CheckVersion(int32_t contentId, int32_t timestamp);
    // Whether one supported resolution "w_h" equals the screen (its half
    // with halfSize); an item without "_" matches nothing.
    bool SupportsScreen(int32_t width, int32_t height, bool halfSize) const;
    // usedfor and the icon "sys/schemetype_day" (1) or "sys/schemetype_night".
    void SetUsedFor(int32_t usedFor);

    // Mounts a package into root "app" (priority 90) and its defaults folder
    // into "userdata" (1120) unless "folders"."copy_defaults"; built-in
    // themes pass at once. False when the package cannot be opened.
    bool Load();
    // Unmounts and destroys what Load mounted ("Theme defaults Unloaded",
    // "Theme Unloaded").
    void Unload();
    bool IsLoaded() const { return theme_ != nullptr; }

    int32_t GetUsedFor() { return usedFor_.Get(); }
    int32_t GetIcon() { return icon_.Get(); }
    bool IsCompatible() { return compatible_.Get(); }
    std::u16string GetError();
    std::u16string GetVersion();
    std::u16string GetCopyright();
    void SetVersion(const std::u16string& version, const std::u16string& copyright);
    void SetColorable(bool colorable) { colorable_.Set(colorable); }

    bool needsRestart = false;
    bool needsReloadCss = false;
    bool archiveFlag = false;
    int32_t contentId = 0;
    int32_t timestamp = 0;
    std::vector<std::u16string> resolutions;
    std::u16string nightFolder;

private:
    std::u16string rawName_;
    MODEL_NODE node_;
    WSTRING_VALUE_MODEL name_;
    INT_VALUE_MODEL icon_;
    WSTRING_VALUE_MODEL fileName_;
    BOOL_VALUE_MODEL builtin_;
    INT_VALUE_MODEL usedFor_;
    BOOL_VALUE_MODEL compatible_;
    BOOL_VALUE_MODEL colorable_;
    WSTRING_VALUE_MODEL version_;
    WSTRING_VALUE_MODEL copyright_;
    WSTRING_VALUE_MODEL error_;
    std::map<int32_t, int32_t> compatibleMap_;
    std::map<int32_t, int32_t> restartMap_;
    ROOTDIR* theme_ = nullptr;
    ROOTDIR* defaults_ = nullptr;
};
