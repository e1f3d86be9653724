// Program entry of mergebox: reads the program's own options, sets the
// device root and the writable folder, chooses the display, then hands over
// to WinMain, which runs the framework on the thread "main" and ends the
// process.
//
// The step named on the command line runs at Running through the headless
// driver; its result becomes the exit status. A close before the step has
// ended exits with EXIT_CLOSED_EARLY. With --screenshot the first frame
// presented at Running is written to the file; without a step the program
// then ends, and a pass that a skin's UI started makes its failure the exit
// status (pass_watch.h).
//
// The UI reads two settings of the command line from the automatic layer:
// "generic_mergebox"/"auto_confirm" (--headless, --yes) and, unless the UI
// drives the run (auto), "interface"/"st_start", the UI file's state that
// only watches the step the driver runs and starts none itself.

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/shell/command_options.h"
#include "app/shell/first_frame_screenshot.h"
#include "app/shell/headless_driver.h"
#include "app/shell/mergebox_application.h"
#include "app/shell/pass_watch.h"
#include "app/shell/startup_listings.h"
#include "basic/implementation_registry.h"
#include "config/autoconfig_store.h"
#include "drivers/zephal/zephal.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/implementation/win_main.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "platform/display.h"
#include "platform/device_root.h"
#include "platform/device_root_lock.h"
#include "platform/folders.h"
#include "platform/published_windows.h"
#include "platform/storage_card_folders.h"
#include "platform/virtual_memory.h"
#include "platform/wait.h"
#include "platform/window_picture.h"
#include "platform/writable_folder.h"

namespace {

RUN_MODE g_mode = RUN_MODE::NONE;
bool g_autoConfirm = false;
HEADLESS_DRIVER* g_driver = nullptr;

// A one-time callback of the program director at a closing phase (start-up
// hooks reach Running only).
void AtPhase(DIRECTOR_PHASE phase, void (*function)(void*)) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return;
    const PHASE_CALLBACK_SPEC spec{phase, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), function), &spec);
}

HEADLESS_DRIVER::MODE DriverMode(RUN_MODE mode) {
    switch (mode) {
        case RUN_MODE::UPDATE:
            return HEADLESS_DRIVER::MODE_UPDATE;
        case RUN_MODE::STORE_STATUS:
            return HEADLESS_DRIVER::MODE_STORE_STATUS;
        case RUN_MODE::AUTO:
            return HEADLESS_DRIVER::MODE_AUTO;
        case RUN_MODE::NONE:
            break;
    }
    return HEADLESS_DRIVER::MODE_NONE;
}

PASS_WATCH* g_passWatch = nullptr;

void StopDriver(void*) {
    HEADLESS_DRIVER::Install(nullptr);
    delete g_driver;
    g_driver = nullptr;
}

void StopPassWatch(void*) {
    g_passWatch->Stop();
    delete g_passWatch;
    g_passWatch = nullptr;
}

void StartStep(void*) {
    if (g_mode == RUN_MODE::NONE) {  // only a screenshot
        g_passWatch = new PASS_WATCH(stderr);
        AtPhase(PHASE_CLOSE_START, &StopPassWatch);
        g_passWatch->Start();
        return;
    }
    g_driver = new HEADLESS_DRIVER(DriverMode(g_mode), stdout, stderr);
    AtPhase(PHASE_CLOSE_START, &StopDriver);
    HEADLESS_DRIVER::Install(g_driver);
    g_driver->Start();
}

HOOK_REGISTRATION g_startStep(PHASE_RUNNING, &StartStep, nullptr, 1000);

// The UI file's state that shows a named step, or none, without driving it.
const char16_t WATCH_STATE[] = u"watch";

void WriteUiSettings(void*) {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    AUTOCONFIG_GUARD guard = config->LockAutoConfig();
    AUTOCONFIG_STORE* store = guard.GetStore();
    if (store == nullptr) return;
    if (g_autoConfirm) {
        store->SetValue(WSTRING::ConstructLiteral(u"generic_mergebox"), WSTRING::ConstructLiteral(u"auto_confirm"),
                        WSTRING::ConstructLiteral(u"1"));
    }
    if (g_mode != RUN_MODE::AUTO) {
        store->SetValue(WSTRING::ConstructLiteral(u"interface"), WSTRING::ConstructLiteral(u"st_start"),
                        WSTRING::ConstructLiteral(WATCH_STATE));
    }
}

HOOK_REGISTRATION g_uiSettings(PHASE_CONFIG_READY, &WriteUiSettings, nullptr, 1000);

void StartScreenshot(void*) { StartFirstFrameScreenshot(); }
HOOK_REGISTRATION g_startScreenshot(PHASE_RUNNING, &StartScreenshot, nullptr, 1000);

// The host folder as an absolute path without links, so that the program's
// folders outside it (reached by climbing out of it) are the ones meant;
// empty when it is no folder.
std::string AbsoluteFolder(const std::string& hostPath) {
    platform::SetDeviceRoot("");
    const std::string absolute = hostPath[0] == '/' ? hostPath : platform::GetDeviceRoot() + "/" + hostPath;
    platform::SetDeviceRoot("/");
    platform::FIND_DATA data;
    const bool folder = platform::GetFileAttributes(absolute, &data) && data.directory;
    platform::SetDeviceRoot("");
    if (!folder) return std::string();
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::canonical(absolute, failed);
    return failed ? absolute : real.string();
}

// About what the C runtime's heap holds after a start-up.
constexpr size_t RUNTIME_HEAP_AHEAD_BYTES = size_t(1) << 20;

// Before the other constructors of the program, which start filling both.
__attribute__((constructor(101))) void BringInStartupMemory() {
    platform::ShareOneRuntimeArena();
    platform::BringInStaticData();
    platform::BringInRuntimeHeap(RUNTIME_HEAP_AHEAD_BYTES);
}

}  // namespace

int main(int argc, char** argv) {
    COMMAND_OPTIONS options;
    std::string error;
    if (!ParseCommandOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "mergebox: %s (see --help)\n", error.c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    if (options.help) {
        std::fputs(GetUsageText(), stdout);
        return 0;
    }
    if (!options.root.empty()) {
        const std::string root = AbsoluteFolder(options.root);
        if (root.empty()) {
            std::fprintf(stderr, "mergebox: the device root '%s' is no folder\n", options.root.c_str());
            return EXIT_BAD_COMMAND_LINE;
        }
        platform::SetDeviceRoot(root);
    } else {
        platform::SetDeviceRoot("");  // the folder it was started from, fixed now
    }
    // The device library is loaded when its service is first looked up,
    // before the configuration is read.
    if (!options.deviceLibrary.empty()) ZEPHAL::SetLibraryName(options.deviceLibrary);
    if (!options.cards.empty()) platform::SetStorageCardFolders(options.cards, options.cardMountPoints);
    // The picture's name as given, before the program moves into its
    // writable folder.
    if (!options.screenshot.empty()) {
        std::error_code failed;
        const std::filesystem::path file = std::filesystem::absolute(options.screenshot, failed);
        SetFirstFrameScreenshot(failed ? options.screenshot : file.string(), options.mode == RUN_MODE::NONE);
    }
    // The program works in its writable folder: what it writes by a bare
    // name goes there, never into the folder it was started from.
    if (!platform::SetWritableFolder(options.writable) || !platform::EnterWritableFolder()) {
        std::fprintf(stderr, "mergebox: the writable folder '%s' cannot be used (it must be this user's alone)\n",
                     options.writable.empty() ? platform::DefaultWritableFolder().c_str() : options.writable.c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    // Before any other thread starts, so that every thread inherits the
    // blocked signals.
    HEADLESS_DRIVER::WatchTerminationSignals(DriverMode(options.mode));
    // A lock file that is a link is refused in both modes. A headless start
    // does not hand its command line to a running instance: it says so and
    // ends; a windowed one goes on to hand it over.
    if (!WIN_APP_MAIN::Get().TryOwnInstanceMutex()) {
        if (WIN_APP_MAIN::Get().InstanceMutexIsLink()) {
            std::fprintf(stderr, "mergebox: the lock file in the writable folder '%s' is a symbolic link: refused\n",
                         platform::GetWritableFolder().c_str());
            return EXIT_BAD_COMMAND_LINE;
        }
        if (options.headless) {
            std::fprintf(stderr, "mergebox: another instance is running (writable folder '%s')\n",
                         platform::GetWritableFolder().c_str());
            return EXIT_OTHER_INSTANCE;
        }
    }
    // One run per device, whatever its writable folder. A windowed start
    // whose instance runs with the same writable folder goes on to hand
    // its command line over.
    static platform::DEVICE_ROOT_LOCK deviceRootLock;
    const bool deviceBusy = deviceRootLock.TryTake(platform::GetDeviceRoot()) == platform::WAIT_TIMEOUT;
    if (deviceBusy && (options.headless || WIN_APP_MAIN::Get().TryOwnInstanceMutex())) {
        std::fprintf(stderr, "mergebox: another instance is running on the device root '%s'\n",
                     platform::GetDeviceRoot().c_str());
        return EXIT_OTHER_INSTANCE;
    }

    BeginStartupListings();
    g_mode = options.mode;
    g_autoConfirm = options.headless || options.yes;
    WIN_APP_MAIN::Get().exitCode = EXIT_CLOSED_EARLY;
    // The main window is shown to the other programs of this user, and
    // theirs (the navigation program's) to the skin.
    platform::SetPublishedWindowFolder(platform::DefaultPublishedWindowFolder());
    platform::DISPLAY_OPTIONS display;
    display.headless = options.headless;
    const bool windowShown = platform::StartDisplay(display);
    // Without a display nothing ever shows the windows' pictures.
    if (!windowShown) platform::SetWindowPicturesKept(false);
    // Only the command line's own steps run headless without the UI screen.
    MERGEBOX_APPLICATION::SetScreenNeeded(windowShown || options.mode == RUN_MODE::AUTO || !options.screenshot.empty());
    WinMain(nullptr, nullptr, nullptr, 0);
}
