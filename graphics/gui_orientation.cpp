// The GUI service's orientation modes and the capability tests.
#include <string>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "config/config_file.h"
#include "config/sysconfig.h"
#include "databind/call_model.h"
#include "graphics/gui.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

const char* const SUPPORT_MODEL_NAMES[5] = {"orientation_support_auto", "orientation_support_pt",
                                            "orientation_support_rls", "orientation_support_up",
                                            "orientation_support_ls"};

int32_t EnableDynamicOrientation(void* gui, int32_t value) {
    return static_cast<GUI*>(gui)->SetDynamicOrientationEnabled(value != 0) ? 1 : 0;
}

}  // namespace

void GUI::LoadModes() {
    if (modesLoaded_) return;
    modesLoaded_ = true;
    WSTRING skin;
    if (!ReadConfigText(u"interface", u"skin", &skin) || skin.IsEmpty()) skin = WSTRING::ConstructLiteral(u"ovu");
    std::u16string path(skin.GetText(), static_cast<size_t>(skin.GetLength()));
    if (path.back() != u'/' && path.back() != u'\\') path += u'/';
    path += u"multimode.ini";
    std::unique_ptr<CONFIG_FILE> file;
    if (SYSCONFIG* config = GetSysConfig()) {
        file.reset(config->LoadFile(CSTRING::ConstructLiteral("app"),
                                    WSTRING::ConstructFromChars(path.data(), static_cast<int32_t>(path.size())),
                                    false, false, false));
    }
    WSTRING_SET sections;
    if (file) file->ListSubSectionNames(sections);
    const WSTRING modes = WSTRING::ConstructLiteral(u"modes");
    // A section object exists only once asked to be made: make only one the
    // file has.
    LoadModesFrom(sections.count(modes) != 0 ? file->GetSubSection(modes, true) : nullptr);
}

void GUI::LoadModesFrom(SETTINGS_STORE* section) {
    modesLoaded_ = true;
    orientationLock_ = ReadConfigBool(u"screen", u"orientation_lock", false);
    modes_.Read(section);
    if (modeModelsPublished_) return;
    modeModelsPublished_ = true;
    PublishGroupChild("screen", "current_orientation_mode", &currentOrientationMode_);
    enableDynamicOrientation_.reset(new CALL_MODEL(new INT_CALL_FUNCTOR(this, &EnableDynamicOrientation)));
    PublishGroupChild("screen", "enable_dynamic_orientation", enableDynamicOrientation_.get());
    for (int i = 0; i < 5; ++i) PublishGroupChild("screen", SUPPORT_MODEL_NAMES[i], &orientationSupport_[i]);
}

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

bool GUI::HasUnlockedOrientationMode() { return GetCurrentOrientationMode() > 0 && !IsOrientationLocked(); }

bool GUI::CanRotateDynamically() {
    return HasUnlockedOrientationMode() && surface_ != nullptr && surface_->SupportsDynamicRotation();
}

bool GUI::IsDynamicOrientationEnabled() { return dynamicOrientation_ && CanRotateDynamically(); }

bool GUI::SetDynamicOrientationEnabled(bool on) {
    dynamicOrientation_ = on;
    return OnReceiveFocus();
}

namespace {

// Whether the ranges a and b share a value.
bool Overlaps(int16_t aMin, int16_t aMax, int16_t bMin, int16_t bMax) { return aMin <= bMax && bMin <= aMax; }

enum { SUPPORT_AUTO, SUPPORT_PORTRAIT, SUPPORT_RLANDSCAPE, SUPPORT_UPSIDEDOWN, SUPPORT_LANDSCAPE };

}  // namespace

void GUI::UpdateOrientationSupport() {
    const int32_t mode = GetCurrentOrientationMode();
    const bool rotates = surface_ != nullptr && surface_->SupportsDynamicRotation();
    bool fits = false;
    if (mode > 0) {
        const ORIENTATION_MODE* own = GetModeRecord(mode);
        const ORIENTATION_MODE* sister = GetModeRecord(ORIENTATION_MODES::Sister(mode));
        fits = own != nullptr && sister != nullptr &&
               Overlaps(own->xMin, own->xMax, sister->yMin, sister->yMax) &&
               Overlaps(own->yMin, own->yMax, sister->xMin, sister->xMax);
    } else {
        SERVICE_REF<ITHEME_MANAGER> themes;
        fits = themes.Acquire() && themes->HasResolutionFolder(guiSize_[1], guiSize_[0]);
    }
    const int32_t other = !fits ? 0 : (mode > 0 && rotates && !orientationLock_) ? 1 : 2;
    const int32_t flip = rotates ? 1 : 2;
    const int32_t orientation = currentOrientation_.Get();
    // Per current orientation: the support of portrait, reverse landscape,
    // upside down and landscape.
    int32_t support[5] = {0, 0, 0, 0, 0};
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
    if (rotationAngle_ == 0) {
        support[SUPPORT_AUTO] = 1;
    } else if (orientation == 1 || orientation == 3) {
        support[SUPPORT_AUTO] = tall ? flip : other;
    } else {
        support[SUPPORT_AUTO] = !tall ? flip : other;
    }
    for (int i = 0; i < 5; ++i) orientationSupport_[i].Set(support[i]);
}
