/*
 * Sets up the display surface and keeps the UI's size, the screen's size and the rotation between
 * them in step for drawing and input. InitDisplay does the main work: it reads the configuration,
 * creates the surface, works out sizes and angle and configures the surface with them; GetSurface
 * runs it on first need. Render asks ShouldRenderFrame before it hands over to RenderFrame. Keys
 * go through RotateKey and pointer positions through ScreenToGui, both led by inputRotation_,
 * which has to be synced after the angle changes.
 */
#include "graphics/gui.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/fatal_exit.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/display_configuration.h"
#include "graphics/key_table.h"
#include "graphics/render_decision.h"
#include "graphics/screen_pixels.h"
#include "graphics/screenshot_writer.h"
#include "graphics/surface_choice.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/interface/iapplication.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/service_ref.h"
#include "platform/debug_output.h"
#include "platform/window.h"

namespace {

std::atomic<bool> g_doubleSize{false};
std::atomic<uint32_t> g_uiDpi{120};

}  // namespace

void SetUiDoubleSize(bool on) { g_doubleSize.store(on); }
bool IsUiDoubleSize() { return g_doubleSize.load(); }
void SetUiDpi(uint32_t dpi) { g_uiDpi.store(dpi); }
uint32_t GetUiDpi() { return g_uiDpi.load(); }

GUI::GUI() {
    // Whoever takes the render lock reaches the section through this pointer; the section belongs
    // to this object and must outlive its users.
    renderLock_.section = &renderSection_;
    application_ = static_cast<IAPPLICATION*>(AcquireServiceRef(IAPPLICATION::NAME()));
    winMain_ = static_cast<IWINMAIN*>(AcquireServiceRef(IWINMAIN::NAME()));
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        // These settings are read in a phase callback, not here; until it runs, the frame decision
        // works with the members' initial values.
        const PHASE_CALLBACK_SPEC configReady{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER holder;
        director->RegisterPhaseCallback(&holder, NewCallback(this, &GUI::ReadRenderFocusSettings), &configReady);
    }
    SetVirtualKeyTranslator(&LookUpKeyTable);
    if (IEVENT_SERVER* events = connections_.Server()) {
        CALLBACK_HOLDER holder;
        OS_KEYBOARD_KEYDOWN_EVENT::Connect(events, &holder, NewCallback(this, &GUI::OnKeyDown), connections_.List(),
                                           40);
        OS_KEYBOARD_KEYUP_EVENT::Connect(events, &holder, NewCallback(this, &GUI::OnKeyUp), connections_.List(), 40);
    }
}

GUI::~GUI() {
    // The models are members of this object and must leave the "screen" group before they are
    // destroyed. The flag covers a GUI whose display was never set up.
    if (modelsPublished_) {
        WithdrawGroupChild("screen", "current_orientation", &currentOrientation_);
        WithdrawGroupChild("screen", "width", &width_);
        WithdrawGroupChild("screen", "height", &height_);
        WithdrawGroupChild("screen", "hud_mode", &hudMode_);
    }
    WithdrawModeModels();
    if (surface_) {
        if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(ISURFACE::NAME(), surface_);
    }
    if (winMain_) ReleaseServiceRef(IWINMAIN::NAME(), winMain_);
    if (application_) ReleaseServiceRef(IAPPLICATION::NAME(), application_);
    // The key listeners hold a pointer to this object, so their connections must end before it
    // does.
    connections_.Clear(0);
}

void GUI::ReadRenderFocusSettings() {
    renderWithoutFocus_ = ReadConfigInt(u"debug", u"render_without_focus", 0);
    renderOnceAfterFocusLost_ = ReadConfigBool(u"interface", u"render_once_after_focus_lost", false);
}

int32_t GUI::OnMainWindowCreated(int32_t value, void*) { return value; }

void GUI::InvalidateAll() {
    if (!surface_) return;
    surface_->InvalidateAll();
    if (DIRTY_GRID* grid = surface_->GetDirtyGrid()) std::memset(grid->maskA, 0xff, sizeof(grid->maskA));
}

// The sizes are published before the orientation, so a listener to the orientation already reads
// the matching width and height.
void GUI::SetOrientationState(int32_t orientation, int32_t doubleMode) {
    doubleMode_ = doubleMode;
    UpdateSizeModels();
    currentOrientation_.Set(orientation);
}

// The set-up call is virtual, so a derived class's InitDisplay runs here on first use.
ISURFACE* GUI::GetSurface() {
    if (!surface_) InitDisplay();
    return surface_;
}

void GUI::UpdateSizeModels() {
    width_.Set(guiSize_[0] * SizeFactor());
    height_.Set(guiSize_[1] * SizeFactor());
}

// The sign of the model carries the flip that IsHudFlipped reads, and the rest is the mode: -2 is
// mode 2, flipped.
int32_t GUI::GetHudMode() {
    const int32_t mode = hudMode_.Get();
    return mode < 0 ? -mode : mode;
}

// Orientation 2 gives 90 on a portrait surface, 0 on a landscape one of a reverse-landscape device
// and 180 on other landscape surfaces.
int32_t GUI::ComputeRotationAngle(bool portrait, bool reverseLandscape) {
    // Rows: current orientation 1..4; columns: portrait surface, landscape
    // reverse-landscape device, other landscape.
    static const int32_t ANGLES[4][3] = {{0, 270, 90}, {90, 0, 180}, {180, 90, 270}, {270, 180, 0}};
    const int32_t orientation = currentOrientation_.Get();
    // This check must come before the table is indexed; an orientation outside 1 to 4 counts as no
    // rotation.
    if (orientation < 1 || orientation > 4) return 0;
    return ANGLES[orientation - 1][portrait ? 0 : (reverseLandscape ? 1 : 2)];
}

ISURFACE* GUI::CreateSurface(CSTRING* name) { return CreateDisplaySurface(name); }

// The order matters: the sizes must be known before the angle, the surface must exist before it
// can adjust the angle, and Configure needs the final angle. Without a surface the program ends
// here.
bool GUI::InitDisplay() {
    BindPreferredOrientation();
    // Running the set-up again must not publish the same models twice.
    if (!modelsPublished_) {
        PublishGroupChild("screen", "current_orientation", &currentOrientation_);
        PublishGroupChild("screen", "width", &width_);
        PublishGroupChild("screen", "height", &height_);
        hudMode_.Set(0);
        hudModeValue_ = hudMode_.Get();
        PublishGroupChild("screen", "hud_mode", &hudMode_);
        modelsPublished_ = true;
    }
    offsetX_ = ReadConfigInt(u"rawdisplay", u"offset_x", 0);
    offsetY_ = ReadConfigInt(u"rawdisplay", u"offset_y", 0);

    DISPLAY_CONFIGURATION display{};
    GetConfiguration(&display);
    int32_t guiX = ReadConfigInt(u"debug", u"gui_x", 0);
    // A value of 0 means not configured, and the display's width is used. On highres it is halved,
    // 480 to 240, and SizeFactor can double it again for the surface.
    guiX = guiX == 0 ? display.width / (display.highres ? 2 : 1) : (display.highres ? 2 * guiX : guiX);
    int32_t guiY = ReadConfigInt(u"debug", u"gui_y", 0);
    guiY = guiY == 0 ? display.height / (display.highres ? 2 : 1) : (display.highres ? 2 * guiY : guiY);

    int32_t surfaceX = 0, surfaceY = 0;
    if (!GetScreenSize(&surfaceX, &surfaceY)) surfaceX = display.width, surfaceY = display.height;
    surfaceX = ReadConfigInt(u"debug", u"surface_x", surfaceX);
    surfaceY = ReadConfigInt(u"debug", u"surface_y", surfaceY);
    surfaceSize_[0] = surfaceX, surfaceSize_[1] = surfaceY;

    orientationFix1_ = ReadConfigBool(u"rawdisplay", u"orientation_fix_1", false);
    orientationRestore_ = ReadConfigBool(u"rawdisplay", u"orientation_restore", false);
    PlaceWindow();

    dpi_ = static_cast<uint32_t>(ReadConfigInt(u"rawdisplay", u"dpi", static_cast<int32_t>(dpi_)));
    // 120 is also the start value of the shared DPI, so only another value has to be passed on.
    if (dpi_ != 120) SetUiDpi(dpi_);

    CSTRING driver;
    surface_ = CreateSurface(&driver);
    if (!surface_) {
        // The report went to the UI error log; nothing can be drawn.
        FatalExit(1, u"No display driver available");
    }
    if (REPOSITORY* repository = GetRepository()) repository->PreferImplementation(ISURFACE::NAME(), driver.GetText());

    // The GUI's shape follows the preferred orientation ("screen"
    // "preferred_orientation": 1 portrait, 3 upside down, 2 and 4 landscape).
    const int32_t preferred = ReadConfigInt(u"screen", u"preferred_orientation", 0);
    // Swapping only when the shape disagrees keeps a fitting size: 320 x 240 becomes 240 x 320 for
    // orientation 1, while 240 x 320 stays. Other values, 0 among them, leave the shape alone.
    if ((preferred == 1 || preferred == 3) && guiY < guiX) std::swap(guiX, guiY);
    if ((preferred == 2 || preferred == 4) && guiY >= guiX) std::swap(guiX, guiY);
    guiSize_[0] = guiX, guiSize_[1] = guiY;

    rotationAngle_ = 0;
    reverseLandscape_ = DetectReverseLandscape(0, 0);
    // The values follow the orientation numbers: 1 for a tall or square screen, 2 for reverse
    // landscape, 4 for other landscape.
    hwOrientation_ = surfaceY < surfaceX ? (reverseLandscape_ ? 2 : 4) : 1;
    // The surface has the last word: the angle kept is the one AdjustRotation returns, which may
    // differ from the table's.
    rotationAngle_ = surface_->AdjustRotation(ComputeRotationAngle(surfaceY >= surfaceX, reverseLandscape_));
    // With this key set, the hardware orientation is derived again from the final angle: 90 gives
    // 4 on a tall screen and 1 on any other. A square screen counts as not tall here, though it
    // counted as portrait above.
    if (orientationFix1_) {
        const bool tall = surfaceY > surfaceX;
        switch (rotationAngle_) {
            case 0: hwOrientation_ = tall ? 1 : 2; break;
            case 90: hwOrientation_ = tall ? 4 : 1; break;
            case 270: hwOrientation_ = tall ? 2 : 3; break;
            case 180: hwOrientation_ = tall ? 3 : 4; break;
            default: break;
        }
    }
    rotationAtFocusLoss_ = rotationAngle_;
    // Must follow the final angle, because GUI_IMP copies rotationAngle_ into inputRotation_ here.
    SyncInputRotation();

    LOG(main, 3, "CreateSurface: nRotationAngle = %ld, mGUISizeXY: [%ld,%ld], mSurfaceSizeXY: [%ld,%ld], bDoubleMode = %d",
        static_cast<long>(rotationAngle_), static_cast<long>(guiX), static_cast<long>(guiY),
        static_cast<long>(surfaceX), static_cast<long>(surfaceY), doubleMode_);
    surface_->Configure(rotationAngle_, guiX * SizeFactor(), guiY * SizeFactor(), surfaceX, surfaceY, doubleMode_ != 0,
                        window_, 0);
    LOG(main, 3, "CreateSurface: pSurface->Configure returned");
    surface_->SetStretchSize(surfaceX, surfaceY);
    // A configured stretch replaces the full-screen one just set; stretch_ also makes ScreenToGui
    // scale pointer positions.
    if (ReadConfigBool(u"rawdisplay", u"stretch", false)) {
        stretch_ = true;
        surface_->SetStretchSize(ReadConfigInt(u"rawdisplay", u"stretch_x", surfaceX),
                                 ReadConfigInt(u"rawdisplay", u"stretch_y", surfaceY));
    }
    if (ReadConfigBool(u"debug", u"show_rawdisplay_info", false)) ShowDriverInformation(driver);
    UpdateOrientationSupport();
    UpdateSizeModels();
    return true;
}

void GUI::ShowDriverInformation(const CSTRING& driver) {
    CSTRING details;
    if (ISURFACE* current = GetTheSurface()) current->GetDebugInfo(details);
    const CSTRING text = FormatString("Driver: %s\nRLandscape PDA: %d\n%s", driver.GetText(), reverseLandscape_ ? 1 : 0,
                                      details.GetText() ? details.GetText() : "");
    // No frame runs while the box is open.
    const int32_t held = MAIN_LOOP_SUSPEND_FLAG.exchange(1);
    platform::MessageBox(Utf8ToWString(text.GetText(), text.GetLength()).GetText(), u"Rawdisplay Info",
                         platform::MB_OK);
    // The earlier value is put back instead of 0, so a suspension already in force before the box
    // stays in force.
    MAIN_LOOP_SUSPEND_FLAG.store(held);
}

// Takes surface pixels. With double size on, 480 x 640 gives a GUI of 240 x 320; an odd pixel is
// lost in the division.
void GUI::Resize(int32_t width, int32_t height) {
    const int32_t factor = SizeFactor();
    surfaceSize_[0] = width, surfaceSize_[1] = height;
    guiSize_[0] = width / factor, guiSize_[1] = height / factor;
    if (surface_) surface_->Reconfigure(rotationAngle_, width, height, width, height);
    const GUI_RESIZED resized{guiSize_[0], guiSize_[1], width, height};
    // Fired after the new sizes are stored and the surface is reconfigured, but before the redraw
    // and before the "width" and "height" models change.
    GUI_RESIZED_EVENT::Fire(GUI_RESIZED_EVENT::GetSignal(GetGlobalEventServer()), &resized);
    RedrawAll();
    FitWindowToSurface();
    UpdateSizeModels();
}

// Only collects the facts; the rule itself is in the free function called at the end. A missing
// main window or shell counts as not foreground, not shown, not minimized and not active.
bool GUI::ShouldRenderFrame(bool force) {
    RENDER_DECISION decision;
    {
        // The section is held just while the lock's fields are read, since other threads may
        // change them. In count mode the count decides, otherwise the flag.
        platform::CRITICAL_SECTION_GUARD guard(renderSection_);
        decision.lockForced = renderLock_.countMode != 0 ? renderLock_.forceCount != 0 : renderLock_.force != 0;
    }
    decision.renderWithoutFocus = renderWithoutFocus_;
    MAINWINDOW_IMP* shell = GetMainWindowObject();
    decision.minimized = shell != nullptr && shell->IsMinimised();
    decision.renderOnce = renderOnceRequest_;
    decision.pendingRender = application_ != nullptr && application_->IsStateSet();
    decision.force = force;
    decision.hasMainWindowService = winMain_ != nullptr;
    const platform::HWND main = winMain_ ? winMain_->GetMainWindowHandle() : nullptr;
    decision.foregroundIsMainWindow = main != nullptr && platform::GetForegroundWindow() == main;
    decision.windowShown = main != nullptr && platform::IsWindowVisible(main);
    decision.applicationActive = shell != nullptr && shell->IsFocused();
    // The leading colons pick the free function; the plain name would find this member.
    return ::ShouldRenderFrame(decision);
}

// Returns 1 when a frame was run and 0 when it was refused. A forced call skips the decision
// altogether. The render-once request is cleared only after a frame, so a refused call keeps it
// pending.
int32_t GUI::Render(platform::HDC dc, bool force) {
    if (!force && !ShouldRenderFrame(false)) return 0;
    RenderFrame(dc);
    renderOnceRequest_ = false;
    return 1;
}

void GUI::RedrawAll() {
    ISURFACE* current = GetTheSurface();
    if (current && surface_) {
        const SURFACE_SIZE* size = surface_->GetSize();
        // The grid gets the new size first, so that the marks made below fall into a grid that
        // fits. The current surface and surface_ are handled as possibly two objects, so both are
        // invalidated.
        current->ResetDirtyGrid(size->width, size->height);
    }
    InvalidateAll();
    if (current) current->InvalidateAll();
}

bool GUI::OnLoseFocus() {
    rotationAtFocusLoss_ = rotationAngle_;
    // The decision is asked now, at the moment of the loss; the request stays set until Render has
    // run a frame.
    if (renderOnceAfterFocusLost_ && ShouldRenderFrame(true)) renderOnceRequest_ = true;
    return true;
}

uint32_t GUI::RotateKey(uint32_t virtualKey) {
    return RotatesKeyInput() ? RotateArrowKey(virtualKey, inputRotation_) : virtualKey;
}

// The record is changed in place, so listeners that run later read the turned key.
void GUI::OnKeyDown(KEYDOWN_EVENT_RECORD* const* record) { (*record)->virtualKey = RotateKey((*record)->virtualKey); }

void GUI::OnKeyUp(KEYUP_EVENT_RECORD* const* record) { (*record)->virtualKey = RotateKey((*record)->virtualKey); }

void GUI::FlushInputControlQueue() { LOG(main, 1, "GUI::FlushInputControlQueue not implemented on this platform!"); }

// Turns a screen position into a GUI position in place. For a 240 x 320 surface at 90 degrees
// without offsets, (10, 20) becomes (320 - 20, 10) = (300, 10), and dx and dy hold the turned
// size, 320 x 240.
int32_t GUI::ScreenToGui(int32_t* x, int32_t* y) {
    if (RotatesPointerInput()) {
        const int32_t sx = surfaceSize_[0], sy = surfaceSize_[1];
        int32_t nx = -1, ny = -1, dx = -1, dy = -1;
        switch (inputRotation_) {
            case 0: nx = *x - offsetX_, ny = *y - offsetY_, dx = sx, dy = sy; break;
            case 90: nx = sy - *y - offsetX_, ny = *x - offsetY_, dx = sy, dy = sx; break;
            case 180: nx = sx - *x - offsetX_, ny = sy - *y - offsetY_, dx = sx, dy = sy; break;
            case 270: nx = *y - offsetX_, ny = sx - *x - offsetY_, dx = sy, dy = sx; break;
            default: break;
        }
        // Multiplying before dividing keeps the fraction: with a GUI 160 wide, 160 * 300 / 320
        // gives 150, where 300 / 320 alone would be 0.
        if (stretch_ && dx != 0 && dy != 0) nx = guiSize_[0] * nx / dx, ny = guiSize_[1] * ny / dy;
        if (doubleMode_) nx /= 2, ny /= 2;
        *x = nx, *y = ny;
    }
    // The flip applies even when pointer input does not rotate: in a GUI 320 high, 0 becomes 319.
    if (IsHudFlipped()) *y = guiSize_[1] - *y - 1;
    return 0;
}

bool GUI::WriteBmp(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, bool isRgba) {
    return WriteBmpFile(width, height, pixels, stream, isRgba);
}

bool GUI::WriteJpeg(int32_t width, int32_t height, const void* pixels, STREAM_SINK* stream, int32_t quality,
                    bool isRgba) {
    return WriteJpegFile(width, height, pixels, stream, quality, isRgba);
}

// GetSurface may set up the display first. If no pixels can be had, nothing is written to the
// stream; quality matters only for JPEG.
bool GUI::CaptureScreenshot(STREAM_SINK* stream, bool asJpeg, int32_t quality) {
    SCREEN_PIXELS pixels;
    if (!GetScreenPixels(GetSurface(), &pixels)) return false;
    return asJpeg ? WriteJpeg(pixels.width, pixels.height, pixels.data, stream, quality, pixels.isRgba)
                  : WriteBmp(pixels.width, pixels.height, pixels.data, stream, pixels.isRgba);
}

// The return value tells only whether a surface exists; the answer goes to paints, which is left
// untouched without one. Unlike GetSurface, this does not start the set-up.
bool GUI::SurfacePaintsItself(bool* paints) {
    if (!surface_) return false;
    *paints = surface_->IsOverlay();
    return true;
}
