// GUI_IMP: the platform's side of the GUI service: window placement, full
// screen through the shell's "SHFullScreen" where the system has one, the
// cursor, the screen metrics and the frame.
#include <cstring>
#include <new>
#include <string>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/registry_functions.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/display_configuration.h"
#include "graphics/gui.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/interface/iapplication.h"
#include "platform/display_settings.h"
#include "platform/dynamic_library.h"
#include "platform/platform_info.h"
#include "platform/window.h"

namespace {

// Switches the window in and out of full screen, places and sizes it, chooses the cursor and draws
// frames. A full-screen switch loads the shell's entry for that one call, and without the entry
// the window calls still run. A frame passes from the surface to the application and back to the
// surface for presenting, after which the dirty grid is made ready for the next frame. Window
// placement reads window_ and surfaceSize_, so the size must be current before the window is
// placed or fitted.
constexpr uint32_t SHFS_SHOW_ALL = 0x15;  // SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON
constexpr uint32_t SHFS_HIDE_ALL = 0x2A;  // SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON
// Position and size arguments are ignored under these flags, so a call with zeros shows the window
// and, with a null insert-after handle, raises it to the top.
constexpr uint32_t SWP_KEEP_SHOW = platform::SWP_NOSIZE | platform::SWP_NOMOVE | platform::SWP_SHOWWINDOW;
constexpr const char16_t* TASK_BAR_CLASS = u"HHTaskBar";

typedef int32_t (*SH_FULL_SCREEN)(platform::HWND window, uint32_t flags);

// The shell's full-screen entry, loaded for one switch: only a "PocketPC"
// system has "aygshell.dll".
class SHELL_FULL_SCREEN {
public:
    SHELL_FULL_SCREEN() {
        std::u16string type;
        // Each step that fails leaves entry_ null, which CallShell takes as nothing to do.
        if (!platform::GetPlatformTypeText(&type) || type.size() > 100 || !IsPocketPc(type)) return;
        module_ = platform::LoadLibrary("aygshell.dll");
        if (module_) entry_ = reinterpret_cast<SH_FULL_SCREEN>(platform::GetProcAddress(module_, "SHFullScreen"));
    }
    ~SHELL_FULL_SCREEN() { Unload(); }
    SH_FULL_SCREEN Entry() const { return entry_; }
    // Gives 1 when a loaded library was freed and 0 otherwise. The entry is cleared because it
    // points into the library, and module_ is cleared so that the destructor's later call does
    // nothing.
    int32_t Unload() {
        entry_ = nullptr;
        if (!module_) return 0;
        const int32_t result = platform::FreeLibrary(module_) ? 1 : 0;
        module_ = nullptr;
        return result;
    }

private:
    // ASCII capitals are folded to lower case, so "PocketPC" and "POCKETPC" both match. The length
    // test comes first and keeps the index within the text.
    static bool IsPocketPc(const std::u16string& type) {
        static const char16_t NAME[] = u"pocketpc";
        if (type.size() != 8) return false;
        for (size_t i = 0; i < 8; ++i) {
            char16_t c = type[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            if (c != NAME[i]) return false;
        }
        return true;
    }
    platform::MODULE_HANDLE module_ = nullptr;
    SH_FULL_SCREEN entry_ = nullptr;
};

void ShowTaskBar() {
    if (platform::HWND bar = platform::FindWindow(TASK_BAR_CLASS, nullptr)) {
        platform::ShowWindow(bar, platform::SW_SHOW);
        platform::SetForegroundWindow(bar);
        platform::SetWindowPos(bar, nullptr, 0, 0, 0, 0, SWP_KEEP_SHOW);
        platform::SetFocus(bar);
    }
}

void CallShell(const SHELL_FULL_SCREEN& shell, platform::HWND window, bool hide) {
    if (!shell.Entry()) return;
    if (shell.Entry()(window, hide ? SHFS_HIDE_ALL : SHFS_SHOW_ALL) == 0) {
        if (hide) {
            LOG(gui, 1, "Error while called SHFullScreen (hWnd, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON)");
        } else {
            LOG(gui, 1, "Error while called SHFullScreen (hWnd, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON)");
        }
    }
}

// Whether the device's own landscape is the one turned the other way: as
// configured, else as the display driver reports its turn, else as the
// registry's rotation angle says.
bool IsReverseLandscapeDevice() {
    const int32_t configured = ReadConfigInt(u"rawdisplay", u"default_rlandscape", -1);
    // -1 stands for no setting. 1 means reverse, and another value such as 0 means not reverse,
    // without asking the driver.
    if (configured != -1) return configured == 1;
    platform::DISPLAY_MODE mode;
    mode.fields = platform::DM_DISPLAYQUERYORIENTATION;
    // This query asks which rotations the driver supports; a zero answer leaves the decision to
    // the registry.
    if (platform::ChangeDisplaySettingsEx(&mode, platform::CDS_TEST) == platform::DISP_CHANGE_SUCCESSFUL &&
        mode.displayOrientation != 0) {
        mode.fields = platform::DM_DISPLAYORIENTATION;
        // Cleared so that the rotations from the first query cannot be read as the current
        // orientation.
        mode.displayOrientation = 0;
        // DMDO_0 settles nothing and falls through to the registry; of the other answers, DMDO_90
        // alone counts as reverse.
        if (platform::ChangeDisplaySettingsEx(&mode, platform::CDS_TEST) == platform::DISP_CHANGE_SUCCESSFUL &&
            mode.displayOrientation != platform::DMDO_0) {
            return mode.displayOrientation == platform::DMDO_90;
        }
    }
    uint32_t angle = 0;
    return RegReadDword(platform::HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle", angle) && angle == 90;
}

// A frame is being drawn (a nested frame returns at once).
bool g_drawingFrame = false;

}  // namespace

// The cursor is hidden without a program director or before PHASE_STARTUP; after that hide_mouse
// decides, and it hides by default. The result tells whether a cursor was set before the call, not
// whether one shows now.
bool GUI_IMP::UpdateCursor() {
    bool hide = true;
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        hide = director->GetCurrentPhase() < PHASE_STARTUP;
    }
    if (!hide) hide = ReadConfigInt(u"interface", u"hide_mouse", 1) != 0;
    const platform::HCURSOR previous =
        platform::SetCursor(hide ? nullptr : platform::LoadCursor(platform::IDC_ARROW));
    return previous != nullptr;
}

void GUI_IMP::SetFullScreen(bool on) {
    SHELL_FULL_SCREEN shell;
    if (on) {
        platform::SetForegroundWindow(window_);
        CallShell(shell, window_, true);
        PlaceWindow();
        platform::SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_KEEP_SHOW);
        LOG(gui, 3, "SetFullScreen true");
    } else {
        ShowTaskBar();
        CallShell(shell, window_, false);
        LOG(gui, 3, "SetFullScreen false");
    }
    shell.Unload();
    InvalidateAll();
}

// Works on the window passed in and covers the screen instead of using the surface size. The
// result is Unload's: 1 means a shell library was loaded and freed, not that the switch succeeded.
int32_t GUI_IMP::OSFullScreen(platform::HWND window, bool on) {
    SHELL_FULL_SCREEN shell;
    if (on) {
        platform::SetForegroundWindow(window);
        CallShell(shell, window, true);
        if (ReadConfigBool(u"interface", u"hide_taskbar", false)) {
            if (platform::HWND bar = platform::FindWindow(TASK_BAR_CLASS, nullptr)) {
                platform::ShowWindow(bar, platform::SW_HIDE);
            }
        }
        platform::SetWindowPos(window, platform::HWND_TOP, 0, 0, platform::GetSystemMetrics(platform::SM_CXSCREEN),
                               platform::GetSystemMetrics(platform::SM_CYSCREEN), 0);
        platform::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_KEEP_SHOW);
    } else {
        // By default hide_taskbar is off and show_taskbar is on, so leaving full screen shows the
        // bar even where entering did not hide it.
        if (ReadConfigBool(u"interface", u"show_taskbar", true)) ShowTaskBar();
        CallShell(shell, window, false);
    }
    LOG(gui, 3, "OSFullScreen(%i)", on ? 1 : 0);
    return shell.Unload();
}

void GUI_IMP::GetConfiguration(DISPLAY_CONFIGURATION* configuration) { GetDisplayConfiguration(configuration); }

bool GUI_IMP::GetScreenSize(int32_t* width, int32_t* height) {
    *width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    *height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    return true;
}

void GUI_IMP::PlaceWindow() {
    if (!window_) return;
    platform::SetWindowPos(window_, nullptr, ReadConfigInt(u"rawdisplay", u"posx", 0),
                           ReadConfigInt(u"rawdisplay", u"posy", 0), surfaceSize_[0], surfaceSize_[1],
                           platform::SWP_NOZORDER);
}

// Keeps the top left corner in place and gives the whole window, frame included, the surface's
// size.
void GUI_IMP::FitWindowToSurface() {
    if (!window_) return;
    platform::RECT rect{};
    platform::GetWindowRect(window_, &rect);
    platform::MoveWindow(window_, rect.left, rect.top, surfaceSize_[0], surfaceSize_[1], true);
    platform::InvalidateRect(window_, nullptr, true);
}

void GUI_IMP::ShowMainWindow(bool minimize) {
    if (window_) platform::ShowWindow(window_, minimize ? platform::SW_MINIMIZE : platform::SW_SHOW);
}

bool GUI_IMP::DetectReverseLandscape(int32_t, int32_t) {
    // The device is probed on PDA platforms alone. The stored flag later chooses between the
    // landscape codes 2 and 4.
    reverseLandscape_ = IsPdaPlatform() && IsReverseLandscapeDevice();
    return reverseLandscape_;
}

// The result tells whether frame timing is on, not whether the display came up.
bool GUI_IMP::InitDisplay() {
    GUI::InitDisplay();
    const bool showFps = ReadConfigBool(u"debug", u"show_fps", false);
    timing_.SetEnabled(showFps);
    return showFps;
}

void GUI_IMP::RenderFrame(platform::HDC dc) {
    timing_.BeginFrame();
    if (g_drawingFrame) return;
    g_drawingFrame = true;
    if (surface_) {
        // Stays null when the surface refuses the frame or there is no application; the mask step
        // below is then skipped.
        DISPLAY_FRAME_IMAGE* image = nullptr;
        const bool began = surface_->BeginFrame(dc, 0);
        if (began) {
            if (application_) application_->RenderFrame(&image);
            timing_.BeginPresent();
            surface_->Present(reinterpret_cast<DIRTY_GRID*>(image));
            timing_.EndPresent();
        }
        screenshots_.TakeScreenshotIfRequested(surface_);
        if (frameListener_) frameListener_(surface_, began);
        // maskA marks what is dirty in this frame, maskB what was dirty in the one before. A
        // surface that redraws the previous dirty areas needs the copy made before maskA is
        // cleared; otherwise maskB is emptied. This must follow Present, which is handed the grid
        // with this frame's marks.
        if (DIRTY_GRID* grid = reinterpret_cast<DIRTY_GRID*>(image)) {
            ISURFACE* current = GetTheSurface();
            if (current && current->RedrawsPreviousDirty()) {
                std::memcpy(grid->maskB, grid->maskA, sizeof(grid->maskA));
            } else {
                std::memset(grid->maskB, 0, sizeof(grid->maskB));
            }
            std::memset(grid->maskA, 0, sizeof(grid->maskA));
        }
    }
    g_drawingFrame = false;
    timing_.EndFrame();
}

// The GUI service, created by the repository on the first lookup of IGUI.
namespace {

class GUI_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) GUI_IMP(); }
};
GUI_FACTORY g_guiFactory;
// Registers during static initialization; g_guiFactory is defined above it so that the factory is
// built first.
IMPL_REGISTRATION g_guiRegistration(&g_guiFactory, &IGUI::NAME(), "GUI_IMP");

}  // namespace
