// The GUI service's orientation modes and the capability tests.
#include <algorithm>
#include <cstring>
#include <string>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "config/config_file.h"
#include "config/sysconfig.h"
#include "databind/call_model.h"
#include "databind/change_hook.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/gui.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Keeps the skin's layout modes, the current orientation and the surface's rotation in step. The
// modes are loaded on first need and published as models under "screen". A changed preference
// arrives through a hook and either turns the surface or moves to the sister layout, while a
// regained focus compares the device's rotation with the one noted at focus loss. Both paths can
// reach ChangeDeviceOrientation, where 0 means done and 1 means the change could not be made while
// running. Orientation codes are 1 portrait, 2 reverse landscape, 3 upside down and 4 landscape; a
// preference of 0 is automatic.
const char* const SUPPORT_MODEL_NAMES[5] = {"orientation_support_auto", "orientation_support_pt",
                                            "orientation_support_rls", "orientation_support_up",
                                            "orientation_support_ls"};

// Adapter for the published call model: gui is the pointer LoadModesFrom gave the functor. A
// result of 1 means that the program has been asked to close for a restart.
int32_t EnableDynamicOrientation(void* gui, int32_t value) {
    return static_cast<GUI*>(gui)->SetDynamicOrientationEnabled(value != 0) ? 1 : 0;
}

}  // namespace

void GUI::LoadModes() {
    if (modesLoaded_) return;
    // Set before the work, so a missing file is not looked for again and a call made during the
    // load returns at once.
    modesLoaded_ = true;
    WSTRING skin;
    // The fallback also keeps the path from being empty, which path.back() below relies on. With
    // it the file is "ovu/multimode.ini".
    if (!ReadConfigText(u"interface", u"skin", &skin) || skin.IsEmpty()) skin = WSTRING::ConstructLiteral(u"ovu");
    std::u16string path(skin.GetText(), static_cast<size_t>(skin.GetLength()));
    if (path.back() != u'/' && path.back() != u'\\') path += u'/';
    path += u"multimode.ini";
    std::unique_ptr<CONFIG_FILE> file;
    if (SYSCONFIG* config = GetSysConfig()) {
        file.reset(config->LoadFile(CSTRING::ConstructLiteral("app"),
                                    FromStd(path),
                                    false, false, false));
    }
    WSTRING_SET sections;
    if (file) file->ListSubSectionNames(sections);
    const WSTRING modes = WSTRING::ConstructLiteral(u"modes");
    // A section object exists only once asked to be made: make only one the
    // file has.
    LoadModesFrom(sections.count(modes) != 0 ? file->GetSubSection(modes, true) : nullptr);
}

// Marks the modes as loaded, so a direct call with a section is not overwritten by a later
// LoadModes. The lock and the modes are read again on each call, but the models are published once
// until WithdrawModeModels clears the flag.
void GUI::LoadModesFrom(SETTINGS_STORE* section) {
    modesLoaded_ = true;
    orientationLock_ = ReadConfigBool(u"screen", u"orientation_lock", false);
    modes_.Read(section);
    if (modeModelsPublished_) return;
    modeModelsPublished_ = true;
    PublishGroupChild("screen", "current_orientation_mode", &currentOrientationMode_);
    // The functor keeps a bare pointer to this object, so the model must be withdrawn before the
    // object goes away.
    enableDynamicOrientation_.reset(new CALL_MODEL(std::make_unique<INT_CALL_FUNCTOR>(this, &EnableDynamicOrientation)));
    PublishGroupChild("screen", "enable_dynamic_orientation", enableDynamicOrientation_.get());
    for (int i = 0; i < 5; ++i) PublishGroupChild("screen", SUPPORT_MODEL_NAMES[i], &orientationSupport_[i]);
}

// Mirrors the publishing in LoadModesFrom: the same names and the same model pointers. The call
// model itself stays owned here after it is withdrawn.
void GUI::WithdrawModeModels() {
    if (!modeModelsPublished_) return;
    modeModelsPublished_ = false;
    WithdrawGroupChild("screen", "current_orientation_mode", &currentOrientationMode_);
    WithdrawGroupChild("screen", "enable_dynamic_orientation", enableDynamicOrientation_.get());
    for (int i = 0; i < 5; ++i) WithdrawGroupChild("screen", SUPPORT_MODEL_NAMES[i], &orientationSupport_[i]);
}

const ORIENTATION_MODE* GUI::GetModeRecord(int32_t mode) {
    LoadModes();
    return modes_.Get(mode);
}

// Takes a size in GUI units, not surface pixels; 0 means that no mode fits.
int32_t GUI::FindModeForResolution(int32_t x, int32_t y) {
    LoadModes();
    return modes_.FindForResolution(x, y);
}

void GUI::SetCurrentOrientationMode(int32_t mode) {
    LoadModes();
    if (mode == currentOrientationMode_.Get()) return;
    LOG(main, 1, "GUI_IMP::SetCurrentOrientationMode(%d)", mode);
    currentOrientationMode_.Set(mode);
}

int32_t GUI::GetCurrentOrientationMode() {
    LoadModes();
    return currentOrientationMode_.Get();
}

bool GUI::IsOrientationLocked() {
    LoadModes();
    return orientationLock_;
}

// Mode 0 means no layout mode is in use, so there is nothing to switch between.
bool GUI::HasUnlockedOrientationMode() { return GetCurrentOrientationMode() > 0 && !IsOrientationLocked(); }

bool GUI::CanRotateDynamically() {
    return HasUnlockedOrientationMode() && surface_ != nullptr && surface_->SupportsDynamicRotation();
}

// Joins the user's switch with what the surface, mode and lock allow; the switch may be on while
// this is false.
bool GUI::IsDynamicOrientationEnabled() { return dynamicOrientation_ && CanRotateDynamically(); }

// Runs the focus check at once, so a turn of the device noticed there is handled under the new
// setting. The result is that of OnReceiveFocus, not the new state of the switch.
bool GUI::SetDynamicOrientationEnabled(bool on) {
    dynamicOrientation_ = on;
    return OnReceiveFocus();
}

namespace {

// Whether the ranges a and b share a value.
bool Overlaps(int16_t aMin, int16_t aMax, int16_t bMin, int16_t bMax) { return aMin <= bMax && bMin <= aMax; }

// Indexes support[] and orientationSupport_, and must keep the order of SUPPORT_MODEL_NAMES. Apart
// from auto, the values equal the orientation codes.
enum { SUPPORT_AUTO, SUPPORT_PORTRAIT, SUPPORT_RLANDSCAPE, SUPPORT_UPSIDEDOWN, SUPPORT_LANDSCAPE };

}  // namespace

// Publishes one value per choice: 0 is unavailable, 1 is possible as things stand, and 2 has a
// layout or turn that cannot be applied on the fly. It depends on the mode, lock, sizes, angle and
// current orientation, so it has to run again after those change.
void GUI::UpdateOrientationSupport() {
    const int32_t mode = GetCurrentOrientationMode();
    const bool rotates = surface_ != nullptr && surface_->SupportsDynamicRotation();
    bool fits = false;
    if (mode > 0) {
        const ORIENTATION_MODE* own = GetModeRecord(mode);
        const ORIENTATION_MODE* sister = GetModeRecord(ORIENTATION_MODES::Sister(mode));
        // The two layouts fit when each one's width range meets the other's height range. A 240 by
        // 320 mode and a 320 by 240 sister pass, since 240 meets 240 and 320 meets 320.
        fits = own != nullptr && sister != nullptr &&
               Overlaps(own->xMin, own->xMax, sister->yMin, sister->yMax) &&
               Overlaps(own->yMin, own->yMax, sister->xMin, sister->xMax);
    } else {
        SERVICE_REF<ITHEME_MANAGER> themes;
        // Without modes the skin needs a folder for the swapped size: a 240 by 320 GUI asks for
        // 320 by 240.
        fits = themes.Acquire() && themes->HasResolutionFolder(guiSize_[1], guiSize_[0]);
    }
    // The value for the two orientations of the other shape. A fitting sister gives 1 if the
    // surface rotates and the lock is off; with the lock on it gives 2.
    const int32_t other = !fits ? 0 : (mode > 0 && rotates && !orientationLock_) ? 1 : 2;
    const int32_t flip = rotates ? 1 : 2;
    const int32_t orientation = currentOrientation_.Get();
    // Per current orientation: the support of portrait, reverse landscape,
    // upside down and landscape.
    int32_t support[5] = {0, 0, 0, 0, 0};
    // The current orientation gets 1 and its half turn gets flip, as a half turn needs no other
    // layout. An unknown orientation leaves the published values as they were.
    switch (orientation) {
        case 1: support[SUPPORT_PORTRAIT] = 1, support[SUPPORT_UPSIDEDOWN] = flip; break;
        case 3: support[SUPPORT_UPSIDEDOWN] = 1, support[SUPPORT_PORTRAIT] = flip; break;
        case 4: support[SUPPORT_LANDSCAPE] = 1, support[SUPPORT_RLANDSCAPE] = flip; break;
        case 2: support[SUPPORT_RLANDSCAPE] = 1, support[SUPPORT_LANDSCAPE] = flip; break;
        default: return;
    }
    if (orientation == 1 || orientation == 3) {
        support[SUPPORT_LANDSCAPE] = other, support[SUPPORT_RLANDSCAPE] = other;
    } else {
        support[SUPPORT_PORTRAIT] = other, support[SUPPORT_UPSIDEDOWN] = other;
    }
    const bool tall = surfaceSize_[0] <= surfaceSize_[1];
    // Automatic means the layout that suits the surface. At angle 0 that is already so; otherwise
    // it costs a half turn if the shapes agree and a layout change if not. A 240 by 320 surface
    // showing landscape therefore takes other. A square surface counts as tall.
    if (rotationAngle_ == 0) {
        support[SUPPORT_AUTO] = 1;
    } else if (orientation == 1 || orientation == 3) {
        support[SUPPORT_AUTO] = tall ? flip : other;
    } else {
        support[SUPPORT_AUTO] = !tall ? flip : other;
    }
    for (int i = 0; i < 5; ++i) orientationSupport_[i].Set(support[i]);
}

namespace {

bool IsLandscapeOrientation(int32_t orientation) { return orientation == 2 || orientation == 4; }
bool IsPortraitOrientation(int32_t orientation) { return orientation == 1 || orientation == 3; }

void FireNeedsRestart() {
    const uint8_t payload = 0;
    GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT::Fire(
        GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

void OnPreferredOrientationHook(void* gui, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<GUI*>(gui)->OnPreferredOrientationSetting();
}

}  // namespace

void GUI::BindPreferredOrientation() {
    if (preferredBound_) return;
    preferredBound_ = true;
    // The hook gets this object as a bare pointer, so the object must outlive the binding.
    preferredOrientation_.Init("screen", "preferred_orientation", 0);
    // Hooked after the first load: only later changes are acted on.
    preferredOrientation_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnPreferredOrientationHook, this));
}

void GUI::SetPreferredOrientation(uint32_t orientation) {
    // The parameter is unsigned, so a negative number passed in becomes large and is refused along
    // with 5 and above. An unchanged value is not set again.
    if (orientation > 4 || static_cast<int32_t>(orientation) == preferredOrientation_.Get()) return;
    preferredOrientation_.Set(static_cast<int32_t>(orientation));
}

void GUI::OnOrientationChange() {
    if (ChangeDeviceOrientation() == 0) {
        NotifyOrientationChanged();
        return;
    }
    LOG(main, 3, "GUI_IMP::OnOrientationChange(): Sending GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT");
    FireNeedsRestart();
}

// Called once the new mode and sizes are in place, because listeners receive the mode number and
// may read the rest.
void GUI::NotifyOrientationChanged() {
    const int32_t mode = GetCurrentOrientationMode();
    ORIENTATION_CHANGED_EVENT::Fire(ORIENTATION_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &mode);
    RedrawAll();
}

// Fits layout and surface to the screen as it now stands. With a screen size at hand, the checks
// that can fail come before the sizes are written, so a refusal leaves them as they were.
int32_t GUI::ChangeDeviceOrientation() {
    LOG(main, 3, "GUI_IMP::ChangeDeviceOrientation() enter");
    if (!CanRotateDynamically()) {
        LOG(main, 3, "Dynamic orientation change is not supported by the surface. Returning.");
        return 1;
    }
    if (!IsDynamicOrientationEnabled() || orientationLock_) {
        LOG(main, 3, "Dynamic orientation is not enabled or is locked. Returning.");
        return 1;
    }
    const int32_t factor = SizeFactor();
    const int32_t preferred = GetPreferredOrientation();
    int32_t screenX = 0, screenY = 0;
    if (GetScreenSize(&screenX, &screenY)) {
        const int32_t small = std::min(screenX, screenY), large = std::max(screenX, screenY);
        // The factor is the number of surface pixels per GUI unit. On a 320 by 240 screen with
        // factor 1, a portrait preference gives a 240 by 320 GUI on a 320 by 240 surface, and the
        // rotation angle makes up the difference. Without a preference the GUI follows the screen.
        int32_t guiX = screenX / factor, guiY = screenY / factor;
        if (IsPortraitOrientation(preferred)) guiX = small / factor, guiY = large / factor;
        if (IsLandscapeOrientation(preferred)) guiX = large / factor, guiY = small / factor;
        if (FindModeForResolution(guiX, guiY) == 0) {
            LOG(main, 3, "Cannot find dynamic UI for resolution [%d,%d], returning.", guiX, guiY);
            return 1;
        }
        surfaceSize_[0] = screenX, surfaceSize_[1] = screenY;
        guiSize_[0] = guiX, guiSize_[1] = guiY;
        FitWindowToSurface();
    } else {
        const ORIENTATION_MODE* record = GetModeRecord(GetCurrentOrientationMode());
        if (record == nullptr) {
            LOG(main, 3, "Cannot find dynamic UI for resolution, returning.");
            return 1;
        }
        // With a preference set, the surface is kept if its area in GUI units equals the GUI's:
        // 320 by 240 and 240 by 320 both give 76800, so a rotation is enough.
        if (preferred == 0 || (surfaceSize_[1] / factor) * (surfaceSize_[0] / factor) != guiSize_[0] * guiSize_[1]) {
            surfaceSize_[0] = record->xMax * factor, surfaceSize_[1] = record->yMax * factor;
            guiSize_[0] = record->xMax, guiSize_[1] = record->yMax;
            FitWindowToSurface();
        }
    }
    LOG(main, 3, "GUI_IMP::ChangeDeviceOrientation() mGuiSizeXY [%ld,%ld] mSurfaceSizeXY [%ld,%ld]",
        static_cast<long>(guiSize_[0]), static_cast<long>(guiSize_[1]), static_cast<long>(surfaceSize_[0]),
        static_cast<long>(surfaceSize_[1]));
    const bool landscape = surfaceSize_[1] < surfaceSize_[0];
    const bool reverse = landscape && reverseLandscape_;
    // Describes the surface, not the layout shown on it, and so can differ from
    // currentOrientation_. A square surface counts as portrait.
    hwOrientation_ = landscape ? (reverse ? 2 : 4) : 1;
    LOG(main, 3, "New HWOrientation: %ld", static_cast<long>(hwOrientation_));
    const int32_t mode = FindModeForResolution(guiSize_[0], guiSize_[1]);
    if (mode == 0) return 1;
    LOG(main, 3, "Found dynamic orientation mode %d for [%ld,%ld]", mode, static_cast<long>(guiSize_[0]),
        static_cast<long>(guiSize_[1]));
    SetCurrentOrientationMode(mode);
    UpdateSizeModels();
    const ORIENTATION_MODE* record = GetModeRecord(mode);
    const int32_t current = currentOrientation_.Get();
    // The orientation changes only if its shape differs from the layout's, so upside down or a
    // chosen reverse landscape survives.
    if (record->xMax <= record->yMax) {
        if (!IsPortraitOrientation(current)) currentOrientation_.Set(1);
    } else if (!IsLandscapeOrientation(current)) {
        currentOrientation_.Set(reverse ? 2 : 4);
    }
    // The arguments carry just the surface's shape, so currentOrientation_ has to be settled
    // before this point.
    rotationAngle_ = ComputeRotationAngle(!landscape, reverse);
    if (surface_) {
        surface_->Reconfigure(rotationAngle_, guiSize_[0] * factor, guiSize_[1] * factor, surfaceSize_[0],
                              surfaceSize_[1]);
    }
    // Input has to follow the new angle, or touches would land in the old layout's coordinates.
    SyncInputRotation();
    return 0;
}

// Turns the picture without changing layout or sizes. The caller sets currentOrientation_ first;
// exitLine affects logging alone.
void GUI::RotateSurface(bool exitLine) {
    rotationAngle_ = ComputeRotationAngle(hwOrientation_ == 1, reverseLandscape_);
    LOG(main, 3, "New GUI orientation: %d nRotationAngle: %d", currentOrientation_.Get(), rotationAngle_);
    if (surface_) {
        surface_->Reconfigure(rotationAngle_, guiSize_[0] * SizeFactor(), guiSize_[1] * SizeFactor(), surfaceSize_[0],
                              surfaceSize_[1]);
    }
    SyncInputRotation();
    if (surface_) {
        // Marks the whole grid dirty, since a turned surface needs redrawing even where the
        // content did not change. RenderFrame clears the marks after presenting.
        if (DIRTY_GRID* grid = surface_->GetDirtyGrid()) std::memset(grid->maskA, 0xff, sizeof(grid->maskA));
    }
    if (exitLine) LOG(main, 3, "GUI_IMP::OnPreferredOrientationChanged() exit");
}

int32_t GUI::OnPreferredOrientationChanged() {
    const int32_t preferred = GetPreferredOrientation();
    const int32_t current = currentOrientation_.Get();
    LOG(main, 3, "GUI_IMP::OnPreferredOrientationChanged(%d)", preferred);
    if (surface_ == nullptr || !surface_->SupportsDynamicRotation()) {
        LOG(main, 3, "Dynamic orientation change is not supported by the surface. Returning.");
        return 1;
    }
    // Automatic at angle 0 already matches the surface, whatever the current code is.
    if (preferred == current || (preferred == 0 && rotationAngle_ == 0)) {
        LOG(main, 3, "Preferred orientation is same as current. Returning.");
        return 0;
    }
    if (preferred != 0) {
        // From portrait 1, a preference of 3 has the same shape and needs a turn, while 4 needs
        // the other layout.
        const bool otherShape = IsLandscapeOrientation(current) ? IsPortraitOrientation(preferred)
                                                                : IsLandscapeOrientation(preferred);
        if (!otherShape) {
            LOG(main, 3, "Resolution is the same as current - rotating surface");
            currentOrientation_.Set(preferred);
            RotateSurface(true);
            return 0;
        }
        LOG(main, 3, "Resolution is different to current - changing UI");
        // The lock stops a change of layout; the half turn above is still allowed.
        if (IsOrientationLocked()) return 1;
        const int32_t mode = GetCurrentOrientationMode();
        if (mode == 0) return 1;
        const int32_t sister = ORIENTATION_MODES::Sister(mode);
        // A skin may define one shape only: then the layout cannot follow.
        const ORIENTATION_MODE* record = GetModeRecord(sister);
        if (record == nullptr) return 1;
        // Mode, GUI size and orientation are set before ChangeDeviceOrientation, which reads them
        // to choose the layout. If it refuses, OnPreferredOrientationSetting puts the mode back.
        SetCurrentOrientationMode(sister);
        guiSize_[0] = record->xMax, guiSize_[1] = record->yMax;
        UpdateSizeModels();
        currentOrientation_.Set(preferred);
        rotationAngle_ = ComputeRotationAngle(hwOrientation_ == 1, reverseLandscape_);
        LOG(main, 3, "New GUI orientation: %d nRotationAngle: %d", preferred, rotationAngle_);
        const int32_t result = ChangeDeviceOrientation();
        if (result == 0) {
            NotifyOrientationChanged();
            SyncInputRotation();
        }
        LOG(main, 3, "GUI_IMP::OnPreferredOrientationChanged() exit");
        return result;
    }
    // Auto: the layout that fits the surface as it stands.
    const int32_t factor = SizeFactor();
    // Looks up the surface in GUI units: 480 by 640 with factor 2 searches for 240 by 320.
    const int32_t mode = FindModeForResolution(surfaceSize_[0] / factor, surfaceSize_[1] / factor);
    if (mode == 0) {
        // With no matching mode, a half turn can still be undone because it keeps the shape; a
        // quarter turn cannot. The GUI's own shape then gives the upright code.
        if (rotationAngle_ != 180) return 1;
        currentOrientation_.Set(guiSize_[1] < guiSize_[0] ? (reverseLandscape_ ? 2 : 4) : 1);
        RotateSurface(false);
        return 0;
    }
    LOG(main, 3, "Found dynamic orientation mode %d for [%ld,%ld]", mode, static_cast<long>(surfaceSize_[0]),
        static_cast<long>(surfaceSize_[1]));
    SetCurrentOrientationMode(mode);
    const ORIENTATION_MODE* record = GetModeRecord(mode);
    const bool landscapeLayout = record->yMax < record->xMax;
    const int32_t wanted = landscapeLayout ? (reverseLandscape_ ? 2 : 4) : 1;
    // Compares with the orientation read at the start, as currentOrientation_ is overwritten on
    // the next line.
    const bool change = landscapeLayout ? !IsLandscapeOrientation(current) : !IsPortraitOrientation(current);
    currentOrientation_.Set(wanted);
    LOG(main, 3, "New GUI orientation: %d", wanted);
    if (!change) {
        RotateSurface(true);
        return 0;
    }
    const int32_t result = ChangeDeviceOrientation();
    if (result == 0) NotifyOrientationChanged();
    LOG(main, 3, "GUI_IMP::OnPreferredOrientationChanged() exit");
    return result;
}

void GUI::OnPreferredOrientationSetting() {
    // Remembered because the attempt may have switched mode before it failed. Restoring it keeps
    // the mode in use until the restart.
    const int32_t mode = GetCurrentOrientationMode();
    if (OnPreferredOrientationChanged() == 0) return;
    SetCurrentOrientationMode(mode);
    LOG(main, 3, "GUI_IMP::OnPreferredOrientationChanged(): Sending GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT");
    FireNeedsRestart();
}

// True means that a close was requested; a turn handled on the fly gives false, as does no turn at
// all.
bool GUI::OnReceiveFocus() {
    MAINWINDOW_IMP* shell = GetMainWindowObject();
    const bool minimised = shell != nullptr && shell->IsMinimised();
    int32_t screenX = 0, screenY = 0;
    if (!(minimised || orientationRestore_) || !IsPdaPlatform() || !GetScreenSize(&screenX, &screenY)) return false;
    // The angle the device would need now, adjusted by the surface, is compared with the one noted
    // when focus was lost. If they are equal, the device has not turned in a way that matters.
    int32_t angle = ComputeRotationAngle(screenY >= screenX, reverseLandscape_);
    if (surface_) angle = surface_->AdjustRotation(angle);
    if (angle == rotationAtFocusLoss_) return false;
    if (IsDynamicOrientationEnabled()) {
        OnOrientationChange();
        return false;
    }
    LOG(main, 3, "Dynamic orientation is not supported, locked or disabled - restart immediately.");
    LOG(main, 3, "GUI_IMP::OnReceiveFocus: Sending GUI_ORIENTATION_CHANGE_RESTARTING_EVENT");
    const uint8_t payload = 0;
    // Fired before the close is requested, so that listeners hear of the restart first.
    GUI_ORIENTATION_CHANGE_RESTARTING_EVENT::Fire(
        GUI_ORIENTATION_CHANGE_RESTARTING_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(1, 1);
    return true;
}
