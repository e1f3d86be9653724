// MERGEBOX_APPLICATION: the program's application object, the IAPPLICATION
// service ("MERGEBOX_APPLICATION", preference class 2). It names the
// program, mounts its folders and archives at FileSysInit, logs the start
// banner at Running and tears down at SingleThreaded.
//
// Folders mounted at FileSysInit, after the base's "exe" and "root":
//   root "app":      the program's folder (1100, writable, made when
//                    missing), "data.zip" from it ([debug] "datazip_order",
//                    default 1100), the archive "global_cfg\global_cfg.zip"
//                    of the root "content" (60); both archives are read
//                    through the file cache;
//   root "content":  the folder "content" beside the program (100,
//                    writable, made when missing);
//   root "userdata": the folder "userdata" of the writable folder (100,
//                    made when missing), windowed or headless;
//   root "cache":    the folder "cache" of the writable folder (100, made
//                    when missing), first: the preload files.
//   configuration:  "project_config\<[project] name>.ini" from the root
//                   "app" as the project layer.
// Without "global_cfg.zip" it shows "global_cfg not found" and asks the
// program director to close. Without the skin's main UI file a run that
// needs the screen ends at ContentReady through the failed open of the
// file (status 1); the command line's steps run headless without it.
#pragma once

#include "databind/value_models.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/interface/callback_holder.h"

#include <memory>

class MERGEBOX_SCREEN;

class MERGEBOX_APPLICATION : public KVAPPLICATION {
public:
    static constexpr int32_t APP_FOLDER_PRIORITY = 1100;
    static constexpr int32_t DATA_ZIP_PRIORITY = 1100;
    static constexpr int32_t CONTENT_FOLDER_PRIORITY = 100;
    static constexpr int32_t GLOBAL_CFG_PRIORITY = 60;
    static constexpr int32_t USERDATA_PRIORITY = 100;
    static constexpr int32_t DEBUG_FOLDER_PRIORITY = 100;
    static constexpr int32_t CACHE_FOLDER_PRIORITY = 100;

    // Publishes "loading_finished" under "other" and registers the phase
    // callbacks.
    MERGEBOX_APPLICATION();
    ~MERGEBOX_APPLICATION() override;

    bool InitFolders() override;
    WSTRING GetName() override;
    WSTRING GetDisplayName() override;
    WSTRING GetWindowClassName() override;
    WSTRING GetExtraText() override;
    void PrepareMainWindow(const WSTRING& title) override;
    void Cleanup() override;
    void RenderFrame(DISPLAY_FRAME_IMAGE** image) override;
    bool SpareQueryThird() override;
    void SpareNoticeFifth() override;
    void SpareNoticeSixth() override;
    void OnSettingChange(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Phase Running: "Mergebox initialized rev %s (%s)".
    void LogBanner();

    BOOL_VALUE_MODEL* GetLoadingFinishedModel() { return &loadingFinished_; }
    // The UI screen, from ContentReady to SingleThreaded; null without a UI
    // file.
    MERGEBOX_SCREEN* GetScreen() const { return screen_.get(); }

    // Whether the run needs the UI screen (a window, a screenshot, the UI
    // driving the run): without the UI file it cannot start. Set before
    // the program runs; true by default.
    static void SetScreenNeeded(bool needed);

    // The texts of the banner.
    static const char* GetVersionText();
    static const char* GetBuildKindText();

private:
    void OnFileSysInit();
    // Startup: the display configuration.
    void OnStartup();
    void OnSingleThreaded();
    // ContentReady: the UI screen, when the skin holds the UI file.
    void OnContentReady();

    BOOL_VALUE_MODEL loadingFinished_;
    CALLBACK_HOLDER singleThreaded_;
    bool published_ = false;
    std::unique_ptr<MERGEBOX_SCREEN> screen_;
    static bool screenNeeded_;
};
