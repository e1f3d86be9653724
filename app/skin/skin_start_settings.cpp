// The skin's start-up at ConfigReady: restart mode, language, the updater
// hand-over and the settings; and the update root's readiness.
#include <memory>
#include <string>

#include "app/skin/generic_mergebox_skin.h"
#include "app/skin/updater_files.h"
#include "basic/debug_logger.h"
#include "basic/process_launcher.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irestart_mode_handler.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "platform/device_root.h"
#include "platform/exe_path.h"
#include "platform/window.h"

namespace {

// The section and key are plain literals at the call sites; the fallback is a WSTRING, so that a
// member's present value can serve as its own default.
WSTRING ReadText(ISYSCONFIG* config, const char16_t* section, const char16_t* key, const WSTRING& fallback) {
    return config->GetString(Literal(section), Literal(key), fallback);
}

// The file's record in the root namespace; null when it does not exist.
std::unique_ptr<FILE_INFO> InfoOnDevice(const WSTRING& path) {
    // A file system that cannot be acquired becomes a null root here, which InfoOf turns into a
    // null record, so callers see it as a missing path.
    SERVICE_REF<IFILESYS> fileSystem;
    return InfoOf(fileSystem.Acquire() ? DeviceRoot(fileSystem.Get()) : nullptr, path);
}

// A folder of that name gives false just as a missing path does, so a false result does not mean
// that the name is free.
bool FileExists(const WSTRING& path) {
    const std::unique_ptr<FILE_INFO> info = InfoOnDevice(path);
    return info && !info->directory;
}

bool FolderExists(const WSTRING& path) {
    const std::unique_ptr<FILE_INFO> info = InfoOnDevice(path);
    return info && info->directory;
}

// The section of a loaded ini file (names compare without regard to case),
// null when the file has none of that name.
SETTINGS_STORE* FindSection(CONFIG_FILE* file, const WSTRING& name) { return file->GetSubSection(name, false); }

// This program's executable as a device path.
WSTRING OwnExecutable() {
    // The host path of the running executable becomes a device path here; StartUpdater turns it
    // back with HostPathOf for the updater's arguments.
    const std::string system = platform::SystemPathOfHostFolder(platform::GetExecutablePath());
    WSTRING path = Utf8ToWString(system.data(), int32_t(system.size()));
    return PathNormalizedCopy(path);
}

}  // namespace

// The language is decided first, then the possible hand-over, then the remaining settings. Without
// the configuration service only the restart mode is reset and the members keep the values they
// had. A started updater does not end the function: HandOverToUpdater returns nothing, so the
// settings below are read even after the close has been requested.
void GENERIC_MERGEBOX_SKIN::Init_ConfigReady() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::Init_ConfigReady()");
    {
        // No restart asked for earlier applies to the coming shut-down.
        SERVICE_REF<IRESTART_MODE_HANDLER> restartMode;
        if (restartMode.Acquire()) restartMode->SetPendingRestartMode(0);
    }
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    DecideLanguage();
    // The member's present value is passed as the default, so it stays in force when the key is
    // absent. naviExecutable_ is read in the same way below.
    noFingerprintGeneration_ = config->GetBoolW(SECTION, u"no_fingerprint_generation", noFingerprintGeneration_);
    // A run that the updater started skips the hand-over; otherwise the two programs could start
    // each other in turn while the new copy stays in place.
    if (!startedByUpdater_) HandOverToUpdater();
    // OnProgress scales the engine's percentage by these shares as percent * 100 / (100 + share).
    // With the default 40 a finished pass shows 10000 / 140 = 71, with the store default 50 it
    // shows 66. OnRemovableDevice takes exactly 100 as the finished state, so a share above 0
    // keeps a pass that has just reached its end from looking finished.
    updateShare_ = ClampShare(config->GetIntW(SECTION, u"update_progress_percent", 40));
    storeShare_ = ClampShare(config->GetIntW(SECTION, u"store_progress_percent", 50));
    // Left open: no content service address is built in.
    tessaportUrl_.SetDirect(ReadText(config.Get(), SECTION, u"tessaport_url", WSTRING()));
    naviTitle_ = ReadText(config.Get(), SECTION, u"title_navi", Literal(u"NAVI"));
    const platform::HWND navi = FindNaviWindow();
    // The null test is needed: with no navi window and no foreground window the two handles would
    // compare equal.
    naviWasInFront_ = navi != nullptr && navi == platform::GetDesktopForegroundWindow();
    naviExecutable_ = ReadText(config.Get(), MEDIA, u"navi_path", naviExecutable_);
    startNaviBeforeOk_ = config->GetBoolW(SECTION, u"start_navi_before_ok_pressed", true);
    waitForMedia_ = config->GetBoolW(SECTION, u"wait_for_storage_media", true);
}

// Three sources are tried in turn, with 0 meaning "no language": the forced code, language_lcid in
// system.ini, then the backup code. With a forced code of 0 and 1031 in system.ini, the text
// "1031" is stored and the backup is not read. A missing file, section or key only moves the
// search on to the backup.
void GENERIC_MERGEBOX_SKIN::DecideLanguage() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    int32_t lcid = config->GetIntW(SECTION, u"forced_language_code", 0);
    if (lcid == 0) {
        std::unique_ptr<CONFIG_FILE> systemIni(OpenSystemIni());
        if (!systemIni) {
            LOG(mergebox, 3, "LCID, could not open system.ini");
        } else {
            const WSTRING group =
                ReadText(config.Get(), SECTION, u"groupname_of_language_lcid_in_system_ini", Literal(u"regional"));
            SETTINGS_STORE* section = FindSection(systemIni.get(), group);
            if (!section) {
                LOG(mergebox, 3, "LCID, [regional] group not found");
            } else {
                // A failed read is set back to 0, so that only a value really read keeps the
                // backup code from being used.
                if (!section->GetInt(Literal(u"language_lcid"), lcid)) lcid = 0;
                if (lcid == 0) LOG(mergebox, 3, "LCID, language_lcid not found");
            }
        }
    }
    if (lcid == 0) lcid = config->GetIntW(SECTION, u"backup_language_code", 0);
    // With 0 from all three sources nothing is written, and a language stored earlier stays as it
    // is.
    if (lcid == 0) return;
    LOG(mergebox, 3, "LCID, using:%d", int(lcid));
    WSTRING text;
    text.Format(u"%d", int(lcid));
    // The guard lives to the end of the function, so the value is set before the lock is given up.
    // Without a store the change is dropped.
    AUTOCONFIG_GUARD guard = config->LockAutoConfig();
    if (guard.GetStore()) guard.GetStore()->SetValue(Literal(u"regional"), Literal(u"language_lcid"), text);
}

// The caller owns the returned file. Null stands for every failure alike: a missing service, an
// empty path setting, no such file or a failed load. ovu_uses_save_safety picks the route, either
// directly in the "root" namespace or through a short-lived mount in "userdata".
CONFIG_FILE* GENERIC_MERGEBOX_SKIN::OpenSystemIni() {
    SERVICE_REF<ISYSCONFIG> config;
    SERVICE_REF<IFILESYS> fileSystem;
    if (!config.Acquire() || !fileSystem.Acquire()) return nullptr;
    const WSTRING path = PathNormalizedCopy(ReadText(config.Get(), u"device", u"system_ini_path", WSTRING()));
    if (path.IsEmpty()) return nullptr;
    if (!config->GetBoolW(SECTION, u"ovu_uses_save_safety", false)) {
        if (!FileExists(path)) return nullptr;
        return config->LoadFile(CSTRING::ConstructLiteral("root"), path, false, false, false);
    }
    // Through the "userdata" root, which serves the name by its own rules.
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    FILESYS_ROOT* userdata = fileSystem->GetRoot("userdata");
    if (!factory.Acquire() || !userdata) return nullptr;
    // Only the directory part of the path is mounted, so the lookup and the load below use the
    // bare file name.
    std::unique_ptr<ROOTDIR> folder(factory->CreateOsRoot(PathGetDirectory(path), true, false, 0));
    if (!folder) return nullptr;
    userdata->Mount(folder.get(), 100);
    const WSTRING name = PathGetFileName(path);
    CONFIG_FILE* file = nullptr;
    const std::unique_ptr<FILE_INFO> info(userdata->GetFileInfo(WidePathToUtf8(name), -1));
    if (info && !info->directory) file = config->LoadFile(CSTRING::ConstructLiteral("userdata"), name, false, false, false);
    // The folder object still belongs to the unique_ptr, which deletes it on return. It must leave
    // the namespace first, so no return may be added between Mount and this call.
    userdata->Unmount(folder.get());
    return file;
}

// Runs in three stages: are both files configured and present, does RefuseHandOver object, and
// only then the start. A stage that fails leaves this program running normally.
void GENERIC_MERGEBOX_SKIN::HandOverToUpdater() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    const WSTRING updater = ReadText(config.Get(), MEDIA, u"mergebox_updater", WSTRING());
    const WSTRING newCopy = ReadText(config.Get(), MEDIA, u"mergebox_new", WSTRING());
    const WSTRING own = OwnExecutable();
    LOG(mergebox, 3, "Mergebox updater: updater exe: %S, update path: %S, mergebox path: %S", updater.GetText(),
        newCopy.GetText(), own.GetText());
    // An absent setting or file is the ordinary case of no new copy waiting, so it ends here
    // without a refusal in the log.
    if (updater.IsEmpty() || newCopy.IsEmpty() || !FileExists(newCopy) || !FileExists(updater)) return;
    if (const char* refusal = RefuseHandOver(updater, newCopy)) {
        LOG(mergebox, 3, "Mergebox updater not started: %s", refusal);
        return;
    }
    LOG(mergebox, 3, "Starting up mergebox updater");
    StartUpdater(updater, newCopy, own);
}

// Returns the reason as a string literal, which the caller need not free, or null when the
// hand-over may go ahead.
const char* GENERIC_MERGEBOX_SKIN::RefuseHandOver(const WSTRING& updater, const WSTRING& newCopy) {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return "no configuration";
    // The default is false, so a configuration without this key never hands over.
    if (!config->GetBoolW(MEDIA, u"allow_self_update", false)) return "self update is switched off";
    const WSTRING root = ReadText(config.Get(), MEDIA, u"root_path", WSTRING());
    // Both files must pass: the updater because it is run, the new copy because it is passed to
    // it. The first refusal ends the loop.
    for (const WSTRING* file : {&updater, &newCopy}) {
        if (const char* refusal = CheckUpdaterFile(root, *file)) return refusal;
    }
    return nullptr;
}

// The command line formatted first is only for the log, with device paths and simple quoting. The
// launcher gets the separately built parameters.
void GENERIC_MERGEBOX_SKIN::StartUpdater(const WSTRING& updater, const WSTRING& newCopy, const WSTRING& own) {
    WSTRING commandLine;
    commandLine.Format(u"%s \"%s\" \"%s\"", updater.GetText(), newCopy.GetText(), own.GetText());
    LOG(mergebox, 3, "Mergebox updater commandline: %S", commandLine.GetText());
    // The updater gets the host paths, each one argument whatever it holds.
    const WSTRING parameters = QuotedArguments({HostPathOf(newCopy), HostPathOf(own)});
    PROCESS_LAUNCHER launcher(false, updater, WSTRING(), parameters);
    const int32_t started = launcher.Start(false);
    if (started != PROCESS_LAUNCHER::STARTED) {
        // Closing now would leave neither program running.
        LOG(mergebox, 3, "Couldn't start mergebox updater, %d", int(started));
        return;
    }
    // The exit code is set before the close is requested, so that it is in place however soon the
    // program ends.
    WIN_APP_MAIN::Get().exitCode = EXIT_HANDED_OVER;
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
}

// Init_Running calls this once and PollUpdateMedia on each timer tick, so it has to bear
// repetition. The root is read from the settings only while updateRoot_ is empty, and a folder is
// made only when it is missing.
bool GENERIC_MERGEBOX_SKIN::IsUpdatePathReady() {
    if (updateRoot_.IsEmpty()) {
        SERVICE_REF<ISYSCONFIG> config;
        if (config.Acquire()) updateRoot_ = ReadText(config.Get(), MEDIA, u"root_path", WSTRING());
    }
    if (!updateRoot_.IsEmpty()) mediumFolder_ = MediumFolderOf(PathNormalizedCopy(updateRoot_));
    if (updateRoot_.IsEmpty()) return false;
    if (!FolderExists(updateRoot_) && !mediumFolder_.IsEmpty() && FolderExists(mediumFolder_)) {
        SERVICE_REF<IFILESYS> fileSystem;
        FILESYS_ROOT* root = fileSystem.Acquire() ? fileSystem->GetRoot("root") : nullptr;
        if (root && !root->CreateDirectory(WidePathToUtf8(PathNormalizedCopy(updateRoot_)))) {
            LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN: cannot make the update folder %S", updateRoot_.GetText());
        } else if (root) {
            madeUpdateRoot_ = true;
        }
    }
    // The folder is looked up again instead of relying on the branch above, so a failed creation
    // gives false and the next poll tries again.
    return FolderExists(updateRoot_);
}
