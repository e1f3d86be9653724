/*
 * Ties the program's set-up and teardown to the phases of the program director. The constructor
 * registers the callbacks, and the phases then drive the rest: the folders are mounted and the
 * configuration layered first, the display is configured at Startup, the UI screen is created or
 * the run ended at ContentReady, and SingleThreaded releases what was built. The mounting steps
 * depend on each other through the configuration and the roots: folder names are written to the
 * in-memory layer before they are read back, and archives are opened through roots mounted
 * earlier.
 */
#include "app/shell/mergebox_application.h"

#include <memory>
#include <new>

#include "app/shell/display_startup.h"
#include "app/shell/mergebox_screen.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "filesys/file_checksums.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/ui_error_log.h"
#include "kvcore/implementation/storage/program_version.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "filesys/stream_codes.h"
#include "platform/device_root.h"
#include "platform/writable_folder.h"
#include "regional/regional_module.h"

namespace {

const char16_t* const FOLDERS = u"folders";

class APPLICATION_FACTORY : public IMPL_FACTORY {
public:
    // Gives null instead of throwing when memory runs out.
    SERVICE_OBJECT* Create() override { return new (std::nothrow) MERGEBOX_APPLICATION(); }
};

// Defined before the registration that takes its address, since objects in one source file are
// constructed in the order of their definition.
APPLICATION_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IAPPLICATION::NAME(), "MERGEBOX_APPLICATION", 2);

// Writes [folders] key into the in-memory layer, where later readers see it.
void SetFolder(ISYSCONFIG* config, const char16_t* key, const WSTRING& value) {
    // The guard lives to the end of the function, so the write happens while it is held. Without a
    // store the value is dropped silently.
    AUTOCONFIG_GUARD guard = config->LockAutoConfig();
    if (guard.GetStore()) guard.GetStore()->SetValue(WSTRING::ConstructLiteral(FOLDERS), WSTRING::ConstructLiteral(key), value);
}

// Callbacks registered with PHASE_AUTO_RELEASE share the constructor's local holder, which is gone
// once the constructor returns. The SingleThreaded callback has no such flag, so its holder is a
// member that this class resets itself.
void Register(PROGRAM_DIRECTOR* director, CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback, DIRECTOR_PHASE phase,
              uint32_t flags, int32_t priority = 100) {
    const PHASE_CALLBACK_SPEC spec{phase, nullptr, flags, priority};
    director->RegisterPhaseCallback(holder, callback, &spec);
}

// Mounts the writable folder's sub-folder (made when missing) into a root.
void MountWritableSubfolder(IFILESYS* fileSystem, IROOTDIR_FACTORY* factory, const char* rootName,
                            const std::string& subfolder, int32_t priority) {
    const std::string folder = platform::SystemPathOfHostFolder(platform::GetWritableFolder() + "/" + subfolder);
    const WSTRING path = Utf8ToWString(folder.data(), static_cast<int32_t>(folder.size()));
    // A folder that cannot be opened or made gives null and is skipped: the root stays without
    // this mount and the start goes on.
    if (ROOTDIR* directory = factory->CreateOsRoot(path, false, true, 0)) {
        fileSystem->GetRoot(CSTRING::ConstructLiteral(rootName))->Mount(directory, priority);
    }
}

}  // namespace

MERGEBOX_APPLICATION::MERGEBOX_APPLICATION() {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    CALLBACK_HOLDER once;
    if (director) {
        Register(director, &once, NewCallback(this, &MERGEBOX_APPLICATION::OnFileSysInit), PHASE_FILE_SYS_INIT,
                 PHASE_AUTO_RELEASE);
        Register(director, &once, NewCallback(this, &MERGEBOX_APPLICATION::OnStartup), PHASE_STARTUP,
                 PHASE_AUTO_RELEASE, 0);
    }
    // Done before the early return below, so the model is published even when there is no
    // director. The result is kept because only a successful publication may be withdrawn.
    published_ = PublishGroupChild("other", "loading_finished", &loadingFinished_);
    if (!director) return;
    Register(director, &once, NewCallback(this, &MERGEBOX_APPLICATION::OnContentReady), PHASE_CONTENT_READY,
             PHASE_AUTO_RELEASE);
    Register(director, &singleThreaded_, NewCallback(this, &MERGEBOX_APPLICATION::OnSingleThreaded),
             PHASE_SINGLE_THREADED, 0);
    Register(director, &once, NewCallback(this, &MERGEBOX_APPLICATION::LogBanner), PHASE_RUNNING, PHASE_AUTO_RELEASE);
}

MERGEBOX_APPLICATION::~MERGEBOX_APPLICATION() {
    // The callback is bound to this object, so its registration must not outlive it. This covers
    // an object destroyed before SingleThreaded came.
    singleThreaded_.Reset(0);
    if (published_) WithdrawGroupChild("other", "loading_finished", &loadingFinished_);
}

void MERGEBOX_APPLICATION::OnFileSysInit() { InitFolders(); }

bool MERGEBOX_APPLICATION::screenNeeded_ = true;

void MERGEBOX_APPLICATION::SetScreenNeeded(bool needed) { screenNeeded_ = needed; }

void MERGEBOX_APPLICATION::OnContentReady() {
    // The file decides first: when it is there, the screen is created even for a run that does not
    // need one. The screen registers its own phase callbacks in its constructor, so creating it
    // here is what makes a UI load later.
    if (MERGEBOX_SCREEN::HasUiFile()) {
        screen_ = std::make_unique<MERGEBOX_SCREEN>();
        return;
    }
    if (screenNeeded_) {
        // The run cannot do without the file: it ends as the UI parser ends
        // a run on a required file it cannot open.
        const WSTRING path = MERGEBOX_SCREEN::GetUiFilePath();
        LOG(main, 1, "Parser failed to open \"%s\"", WideToUtf8(path).GetText());
        ExitOnFileOpenError(path.GetText());
    }
    LOG(main, 3, "no UI file in the skin: the command line's step runs without a UI screen");
}

void MERGEBOX_APPLICATION::OnStartup() {
    DISPLAY_STARTUP display;
    ConfigureDisplay(&display);
}

bool MERGEBOX_APPLICATION::InitFolders() {
    // The base's roots come first. If they fail, or a service below is missing, nothing of this
    // class is mounted.
    if (!KVAPPLICATION::InitFolders()) return false;
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    SERVICE_REF<ISYSCONFIG> config;
    if (!fileSystem.Acquire() || !factory.Acquire() || !config.Acquire()) return false;

    // Before the archives: their listings are kept as preload files there.
    MountWritableSubfolder(fileSystem.Get(), factory.Get(), "cache", "cache", CACHE_FOLDER_PRIORITY);

    const WSTRING appFolder = config->GetStringW(FOLDERS, u"app");
    FILESYS_ROOT* appRoot = fileSystem->GetRoot(CSTRING::ConstructLiteral("app"));
    if (ROOTDIR* folder = factory->CreateOsRoot(appFolder, false, true, 0)) appRoot->Mount(folder, APP_FOLDER_PRIORITY);
    // The data folder is the program's folder itself, so both keys name the same path.
    SetFolder(config.Get(), u"data", appFolder);

    // The archive is looked up through the root "app", so the folder must be mounted there first.
    // Unlike global_cfg.zip it is optional: null just leaves it out. The order is read before the
    // project layer is added, so the project's file cannot change it.
    if (ROOTDIR* data = factory->CreateZipFromRootFile(appRoot, WSTRING::ConstructLiteral(u"data.zip"), WSTRING(), -1, OPEN_CACHED)) {
        appRoot->Mount(data, config->GetIntW(u"debug", u"datazip_order", DATA_ZIP_PRIORITY));
    }

    // Only "content" becomes a path below the program's folder; the three after it are bare names,
    // to be resolved against a root.
    SetFolder(config.Get(), u"content", PathCombineText(appFolder, u"content"));
    SetFolder(config.Get(), u"lang", WSTRING::ConstructLiteral(u"lang"));
    SetFolder(config.Get(), u"voice", WSTRING::ConstructLiteral(u"voice"));
    SetFolder(config.Get(), u"global_cfg", WSTRING::ConstructLiteral(u"global_cfg"));

    FILESYS_ROOT* contentRoot = fileSystem->GetRoot(CSTRING::ConstructLiteral("content"));
    // Reads back the value written above, so the SetFolder calls must stay ahead of this.
    if (ROOTDIR* content = factory->CreateOsRoot(config->GetStringW(FOLDERS, u"content"), false, true, 0)) {
        contentRoot->Mount(content, CONTENT_FOLDER_PRIORITY);
    }

    // With the name set above this gives "global_cfg\global_cfg.zip", relative to the root
    // "content", which is why that root is mounted first.
    const WSTRING globalCfg = PathCombineText(config->GetStringW(FOLDERS, u"global_cfg"), u"global_cfg.zip");
    ROOTDIR* archive = factory->CreateZipFromRootFile(contentRoot, globalCfg, WSTRING(), -1, OPEN_CACHED);
    // Returning here skips the userdata and debug folders, the project layer and the checksum
    // settings; the mounts made so far stay.
    if (archive == nullptr) {
        ShowMessageBox(u"global_cfg not found", u"Error", 0);
        if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
        return false;
    }
    // Opened through the root "content" but mounted into "app", so its files are found under "app"
    // beside those of the program's folder.
    appRoot->Mount(archive, GLOBAL_CFG_PRIORITY);
    // The saved state lives in the writable folder, with or without a
    // window: a skin's defaults (1120) only stand behind it. Script dumps
    // and other diagnostics go there too.
    MountWritableSubfolder(fileSystem.Get(), factory.Get(), "userdata", "userdata", USERDATA_PRIORITY);
    MountWritableSubfolder(fileSystem.Get(), factory.Get(), "debug", "debug", DEBUG_FOLDER_PRIORITY);

    // The name is read before the project layer exists, so it has to come from another layer. An
    // empty name gives "project_config\generic_mergebox.ini".
    WSTRING project = config->GetStringW(u"project", u"name");
    if (project.IsEmpty()) project = WSTRING::ConstructLiteral(u"generic_mergebox");
    const WSTRING projectFile = FormatWString(u"project_config\\%s.ini", project.GetText());
    // Asks whether the file exists before loading it: a project without its own file is no error
    // and simply adds no layer.
    std::unique_ptr<FILE_INFO> info(appRoot->GetFileInfo(WidePathToUtf8(projectFile), -1));
    if (info) {
        if (CONFIG_FILE* file = config->LoadFile(CSTRING::ConstructLiteral("app"), projectFile, false, false, false)) {
            config->AddLayer(file, ISYSCONFIG::LAYER_PROJECT_CONFIG);
        }
    }

    // Set after the project layer is added, so the project's file can supply both settings.
    // Without them the mode is off and generation disabled.
    FILE_CHECKSUMS* checksums = FILE_CHECKSUMS::Create();
    checksums->SetMode(config->GetIntW(u"interface", u"save_checksum", FILE_CHECKSUMS::MODE_OFF));
    checksums->SetGenerationEnabled(config->GetBoolW(u"interface", u"save_safety", false));
    return true;
}

WSTRING MERGEBOX_APPLICATION::GetName() { return WSTRING::ConstructLiteral(u"mergebox"); }
WSTRING MERGEBOX_APPLICATION::GetDisplayName() { return WSTRING::ConstructLiteral(u"Mergebox"); }
WSTRING MERGEBOX_APPLICATION::GetWindowClassName() { return WSTRING::ConstructLiteral(u"mergebox.class"); }
WSTRING MERGEBOX_APPLICATION::GetExtraText() { return WSTRING(); }
void MERGEBOX_APPLICATION::PrepareMainWindow(const WSTRING&) {}
void MERGEBOX_APPLICATION::RenderFrame(DISPLAY_FRAME_IMAGE** image) { KVAPPLICATION::RenderFrame(image); }
bool MERGEBOX_APPLICATION::SpareQueryThird() { return true; }
void MERGEBOX_APPLICATION::SpareNoticeFifth() {}
void MERGEBOX_APPLICATION::SpareNoticeSixth() {}

void MERGEBOX_APPLICATION::OnSettingChange(uint32_t message, uintptr_t, intptr_t lParam) {
    // The base gets 0 in place of the message's second parameter, whatever value arrived.
    KVAPPLICATION::OnSettingChange(message, 0, lParam);
}

void MERGEBOX_APPLICATION::LogBanner() {
    LOG(main, 3, "Mergebox initialized rev %s (%s)", GetVersionText(), GetBuildKindText());
}

const char* MERGEBOX_APPLICATION::GetVersionText() { return GetProgramVersionText(); }

const char* MERGEBOX_APPLICATION::GetBuildKindText() {
#ifdef NDEBUG
    return "release";
#else
    return "debug";
#endif
}

// The UI screen lets its UI go once more and goes; the localization's
// dictionaries are cleaned up here once that service exists; the regional
// module goes before the base frees its process-wide objects.
void MERGEBOX_APPLICATION::Cleanup() {
    // Null when the run had no UI file. ReleaseUi runs while screen_ is still set, so GetScreen
    // still answers while the UI is being let go.
    if (screen_ != nullptr) {
        screen_->ReleaseUi();
        screen_.reset();
    }
    DestroyRegionalModule();
    KVAPPLICATION::Cleanup();
}

void MERGEBOX_APPLICATION::OnSingleThreaded() {
    // The registration is let go only after the teardown, so it is held for as long as Cleanup
    // works.
    Cleanup();
    singleThreaded_.Reset(0);
}
