// THEME_MANAGER: the implementation "THEME_MANAGER" of ITHEME_MANAGER.
//
// Construction binds "interface"."theme", "theme_day" and "theme_night",
// publishes the node "screen"."theme" ("list", the three commands, the
// display names, "gui_cid", "gui_timestamp"), listens to the night mode
// (priority 100) and the orientation (priority 0), takes the day or night
// theme of the present mode as the configured one and registers
// BuildThemeList(true) for ContentReady (100) and ApplyStartTheme for
// PrepareForUI (101).
//
// The screen size, half-size flag and orientation mode come from IGUI (none
// without a GUI: no package passes the screen check, mode 0); a theme
// change asks IBITMAP_CACHES to reload; packages with a content id are
// reported to ICONTENTLIST_MANAGER. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "basic/text_types.h"
#include "config/config_models.h"
#include "databind/list_model.h"
#include "databind/model_node.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/itheme_manager.h"
#include "services/theme/theme_descriptor.h"
#include "services/theme/theme_paths.h"

class CALL_MODEL;
struct EMPTY_EVENT_PAYLOAD;

class THEME_MANAGER : public ITHEME_MANAGER {
public:
    // The layers of the skin and brand files, the lowest id winning.
    enum : int32_t {
        LAYER_THEME_BRAND = 1056,
        LAYER_THEME_SKIN = 1057,
        LAYER_COMMON_BRAND = 1058,
        LAYER_COMMON_SKIN = 1059,
    };

    THEME_MANAGER();
    // Unloads the themes, takes the node out of "screen".
    ~THEME_MANAGER() override;

    void SetDayNightTheme(const WSTRING& folder, bool night) override;
    std::vector<THEME_DESCRIPTOR*> GetThemes() override;
    void BuildThemeList(bool report) override;
    void ApplyStartTheme() override;
    bool InitPaths(const WSTRING& folder) override;
    void AppendCommonPath(const WSTRING& path) override;
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override;
    void UnloadThemes() override;
    void SetGuiInfo(int32_t contentId, int32_t timestamp) override;
    bool HasResolutionFolder(int32_t width, int32_t height) override;
    void LoadSkinConfigLayers() override;

    // "name|folder|usedfor", parts optional from the right.
    void AddBuiltinTheme(const std::u16string& text);
    // The packages of the list: the first of equal display names wins; a
    // package must pass the screen and then the version check.
    void ScanThemeArchives(const std::vector<std::u16string>& files, bool archiveFlag, bool report);
    // The descriptor of a package from its "info.ini", or null.
    std::unique_ptr<THEME_DESCRIPTOR> ReadThemeArchive(const std::u16string& path, bool archiveFlag);
    // The index of the theme of that folder (normalised, case ignored), -1.
    int32_t FindTheme(const std::u16string& folder);
    void ChooseDefaultTheme(int32_t which);
    void UpdateThemeNames();
    // Switches unless the theme is current already (then only the list's
    // index is set); a switch that fails loads the previous theme again,
    // else the built-in default.
    bool ChangeThemeTo(const std::u16string& folder);
    bool ChangeTheme(const std::u16string& folder, bool noRestart);
    void OnNightModeChanged(bool night);
    bool WillRestart(const std::u16string& folder);
    void UpdateCurrentIndex();

    const THEME_PATHS& GetPaths() const { return paths_; }
    THEME_DESCRIPTOR* GetCurrentTheme() const { return current_; }
    int32_t GetThemeCount() const { return static_cast<int32_t>(themes_.size()); }
    THEME_DESCRIPTOR* GetTheme(int32_t index) const;
    CALL_MODEL* GetCommand(const char* name) const;
    ILIST_MODEL& GetList();
    std::u16string GetConfiguredTheme() { return ToStd(configured_.Get()); }
    std::u16string GetDayTheme() { return ToStd(day_.Get()); }
    std::u16string GetNightTheme() { return ToStd(night_.Get()); }
    bool IsNight() const { return nightMode_; }

private:
    class LIST;
    struct COMMAND {
        const char* name;
        std::unique_ptr<CALL_MODEL> model;
    };

    void OnNightModeEvent(const EMPTY_EVENT_PAYLOAD*);
    void OnOrientationEvent(const int32_t*);
    // The theme subfolder the kinds 4, 5 and 7 use.
    std::u16string Subfolder();
    void RunThemeChange(THEME_DESCRIPTOR& theme, bool reload);
    bool FolderExists(const std::u16string& name);

    MODEL_NODE node_;
    std::unique_ptr<LIST> list_;
    std::vector<std::unique_ptr<THEME_DESCRIPTOR>> themes_;
    THEME_DESCRIPTOR* current_ = nullptr;
    CONFIG_WSTRING_MODEL configured_;
    CONFIG_WSTRING_MODEL day_;
    CONFIG_WSTRING_MODEL night_;
    WSTRING_VALUE_MODEL currentName_;
    WSTRING_VALUE_MODEL dayName_;
    WSTRING_VALUE_MODEL nightName_;
    std::vector<COMMAND> commands_;
    CONNECTION_LIST connections_;
    THEME_PATHS paths_;
    bool nightMode_ = false;
    bool firstNightEvent_ = true;
    int32_t guiContentId_ = 0;
    int32_t guiTimestamp_ = 0;
    CSTRING_VALUE_MODEL guiCid_;
    INT_VALUE_MODEL guiTimestampModel_;
    bool layerLoaded_[4] = {false, false, false, false};
    int32_t layersMode_ = 0;
    bool pathsChanged_ = true;
    bool published_ = false;
};
