#include "ui/elements/common/common_look.h"

#include "basic/ptr_array.h"
#include "basic/variant_array.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/slots.h"

namespace {

// The program-wide pulse counter: all focus highlights pulse in step
// (main thread only).
int32_t g_focusPulseCounter = 0;

constexpr int32_t FIXED_ONE = 65536;

int32_t ToFixed(int32_t value) { return int32_t(uint32_t(value) << 16); }

int32_t IntArg(const CALL_ARGS& frame, int32_t index) { return index < frame.count ? frame.GetArg(index).AsInt() : 0; }

}  // namespace

void SetFocusPulseCounter(int32_t value) { g_focusPulseCounter = value; }
int32_t GetFocusPulseCounter() { return g_focusPulseCounter; }

COMMON_LOOK::COMMON_LOOK() = default;
COMMON_LOOK::~COMMON_LOOK() = default;

void COMMON_LOOK::SetMainSprite(std::unique_ptr<LAYER_SPRITE> sprite) { mainSprite_ = std::move(sprite); }

void COMMON_LOOK::SetFocusSprite(std::unique_ptr<LAYER_SPRITE> sprite) { focusSprite_ = std::move(sprite); }

void COMMON_LOOK::DeleteFocusSprite() {
    focusSprite_.reset();
    focusPulseLevel_ = 0;
}

void COMMON_LOOK::PulseFocus(int32_t counter) {
    if (focusSprite_ == nullptr) return;
    if (focusPulseLevel_ == 0) focusPulseLevel_ = uint8_t(focusSprite_->GetAlpha() & PULSE_LEVEL_MASK);
    const int32_t c = focusPulseLevel_;
    if (c == 0) return;
    const int32_t a = int32_t((int64_t(c) + int64_t(counter) * c / 16) % (2 * c));
    const int32_t level = a < 0 ? a + 2 * c : a;
    focusSprite_->SetAlpha(uint8_t(level > c ? 2 * c - level : level));
}

PROPERTY_TWEEN* COMMON_LOOK::BlendChannels() {
    if (blends_ == nullptr) blends_ = std::make_unique<PROPERTY_TWEEN[]>(BLEND_CHANNELS);
    return blends_.get();
}

const PROPERTY_TWEEN* COMMON_LOOK::GetBlendChannel(int32_t channel) const {
    if (blends_ == nullptr || channel < 0 || channel >= BLEND_CHANNELS) return nullptr;
    return &blends_[size_t(channel)];
}

void COMMON_LOOK::StartBlend(int32_t channel, int32_t start, int32_t end, int32_t steps) {
    if (channel < 0 || channel >= BLEND_CHANNELS) return;
    BlendChannels()[channel].Init(start, end, steps, 0);
}

void COMMON_LOOK::StartBlendInt(int32_t channel, int32_t start, int32_t end, int32_t steps) {
    StartBlend(channel, ToFixed(start), ToFixed(end), steps);
}

// --- Blends of the element ---

bool COMMON_LOOK::CallBlend(COMMON& element, uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_EL_BLENDPOS: {
        const int32_t steps = IntArg(frame, 3);
        const int32_t from[3] = {element.drawX, element.drawY, element.z};
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t target = IntArg(frame, i);
            if (target >= 0) StartBlendInt(COMMON::BLEND_DRAW_X + i, from[i], ToDisplayPixels(target), steps);
        }
        break;
    }
    case ATOM_EL_BLENDW:
        StartBlendInt(COMMON::BLEND_W, element.w, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1));
        break;
    case ATOM_EL_BLENDH:
        StartBlendInt(COMMON::BLEND_H, element.h, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1));
        break;
    case ATOM_EL_BLENDX:
        StartBlendInt(COMMON::BLEND_DRAW_X, element.drawX, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1));
        break;
    case ATOM_EL_BLENDY:
        StartBlendInt(COMMON::BLEND_DRAW_Y, element.drawY, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1));
        break;
    case ATOM_EL_BLENDRELX:
        element.drawX = element.x;
        StartBlendInt(COMMON::BLEND_DRAW_X, element.x + ToDisplayPixels(IntArg(frame, 0)), element.x, IntArg(frame, 1));
        element.MarkLayoutDirty();
        break;
    case ATOM_EL_BLENDRELY:
        element.drawY = element.y;
        StartBlendInt(COMMON::BLEND_DRAW_Y, element.y + ToDisplayPixels(IntArg(frame, 0)), element.y, IntArg(frame, 1));
        element.MarkLayoutDirty();
        break;
    case ATOM_EL_BLENDFROMPOS: {
        const int32_t steps = IntArg(frame, 2);
        element.drawX = element.x;
        element.drawY = element.y;
        StartBlendInt(COMMON::BLEND_DRAW_X, ToDisplayPixels(IntArg(frame, 0)), element.x, steps);
        StartBlendInt(COMMON::BLEND_DRAW_Y, ToDisplayPixels(IntArg(frame, 1)), element.y, steps);
        element.MarkLayoutDirty();
        break;
    }
    case ATOM_EL_BLENDROTATE: {
        const double angle = frame.count >= 1 ? frame.GetArg(0).AsDouble() : 0.0;
        StartBlend(COMMON::BLEND_ROTATION, element.rotation, int32_t(angle * 65536.0), IntArg(frame, 1));
        break;
    }
    case ATOM_EL_BLENDZOOM:
    case ATOM_EL_BLENDZOOMX:
    case ATOM_EL_BLENDZOOMY: {
        const bool both = member == ATOM_EL_BLENDZOOM;
        const bool horizontal = both || member == ATOM_EL_BLENDZOOMX;
        const bool vertical = both || member == ATOM_EL_BLENDZOOMY;
        const bool withStart = frame.count == 3;
        const int32_t at = withStart ? 1 : 0;
        if (withStart) {
            if (horizontal) element.zoomX = uint16_t(IntArg(frame, 0));
            if (vertical) element.zoomY = uint16_t(IntArg(frame, 0));
            element.MarkLayoutDirty();
        }
        const int32_t target = IntArg(frame, at);
        const int32_t steps = IntArg(frame, at + 1);
        if (horizontal) StartBlendInt(COMMON::BLEND_ZOOM_X, element.zoomX, target, steps);
        if (vertical) StartBlendInt(COMMON::BLEND_ZOOM_Y, element.zoomY, target, steps);
        break;
    }
    case ATOM_EL_BLENDALPHA: {
        const bool withStart = frame.count == 3;
        const int32_t at = withStart ? 1 : 0;
        element.ClearDisplayBits(COMMON::ALPHA_INHERITED);
        if (withStart) {
            element.SetAlphaLevel(IntArg(frame, 0));
            element.MarkLayoutDirty();
        }
        StartBlendInt(COMMON::BLEND_ALPHA, int32_t(element.GetDisplay() & COMMON::ALPHA_MASK), IntArg(frame, at),
                      IntArg(frame, at + 1));
        break;
    }
    case ATOM_EL_BLENDPHASE: {
        const int32_t target = IntArg(frame, 0);
        StartBlend(COMMON::BLEND_PHASE, ToFixed(element.phase), ToFixed(target) + (FIXED_ONE - 1), IntArg(frame, 1));
        break;
    }
    default: return false;
    }
    element.SetDisplayBits(COMMON::BLENDING);
    element.RegisterForAnimation();
    return true;
}

bool COMMON_LOOK::ApplyBlendChannels(COMMON& element, bool* sizeChanged, bool advance,
                                     ISCHEDULE_CONTROLLER* controller) {
    *sizeChanged = false;
    if ((element.GetDisplay() & COMMON::BLENDING) == 0) return false;
    PROPERTY_TWEEN* channels = BlendChannels();
    bool ran[BLEND_CHANNELS];
    bool any = false;
    for (int32_t i = 0; i < BLEND_CHANNELS; ++i) {
        ran[i] = advance ? channels[i].Advance(1, controller) != 0 : channels[i].IsRunning();
        any = any || ran[i];
    }
    if (ran[COMMON::BLEND_DRAW_X] || ran[COMMON::BLEND_DRAW_Y] || ran[COMMON::BLEND_Z]) {
        const int32_t newX =
            ran[COMMON::BLEND_DRAW_X] ? channels[COMMON::BLEND_DRAW_X].CurrentInteger() : element.drawX;
        const int32_t newY =
            ran[COMMON::BLEND_DRAW_Y] ? channels[COMMON::BLEND_DRAW_Y].CurrentInteger() : element.drawY;
        const int32_t newZ = ran[COMMON::BLEND_Z] ? channels[COMMON::BLEND_Z].CurrentInteger() : element.z;
        element.SetDrawPosition(newX, newY, newZ);
    }
    if (ran[COMMON::BLEND_ZOOM_X]) element.zoomX = uint16_t(channels[COMMON::BLEND_ZOOM_X].CurrentInteger());
    if (ran[COMMON::BLEND_ZOOM_Y]) element.zoomY = uint16_t(channels[COMMON::BLEND_ZOOM_Y].CurrentInteger());
    if (ran[COMMON::BLEND_ALPHA]) element.SetAlphaLevel(channels[COMMON::BLEND_ALPHA].CurrentInteger());
    if (ran[COMMON::BLEND_ROTATION]) element.rotation = channels[COMMON::BLEND_ROTATION].current;
    if (ran[COMMON::BLEND_PHASE]) element.phase = int16_t(channels[COMMON::BLEND_PHASE].CurrentInteger());
    if (ran[COMMON::BLEND_W] || ran[COMMON::BLEND_H]) {
        if (ran[COMMON::BLEND_W]) element.w = int16_t(channels[COMMON::BLEND_W].CurrentInteger());
        if (ran[COMMON::BLEND_H]) element.h = int16_t(channels[COMMON::BLEND_H].CurrentInteger());
        *sizeChanged = true;
    }
    return any;
}

void COMMON_LOOK::Animate(COMMON& element, int32_t steps) {
    bool changed = false;
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (mainSprite_ != nullptr && focusSprite_ != nullptr && screen != nullptr) {
        const FOCUS_SETTINGS& focus = screen->GetFocusSettings();
        if (focus.visible && focus.highlightMode == 1) {
            PulseFocus(g_focusPulseCounter += steps);
            changed = true;
        }
    }
    bool sizeChanged = false;
    if ((element.GetDisplay() & COMMON::BLENDING) != 0 && steps > 0) {
        SERVICE_REF<ISCHEDULE_CONTROLLER> scheduler;
        ISCHEDULE_CONTROLLER* controller = scheduler.Acquire() ? scheduler.Get() : nullptr;
        for (int32_t i = 0; i < steps; ++i) {
            bool resized = false;
            if (!ApplyBlendChannels(element, &resized, true, controller)) {
                element.ClearDisplayBits(COMMON::BLENDING);
                break;
            }
            changed = true;
            sizeChanged = sizeChanged || resized;
        }
    }
    if (sizeChanged) element.Invalidate();
    if (changed) element.MarkLayoutDirty();
}

void COMMON_LOOK::CollectGraphicNodes(PTRARRAY& nodes) const {
    if (focusSprite_ != nullptr) nodes.Add(focusSprite_.get());
    if (mainSprite_ != nullptr) nodes.Add(mainSprite_.get());
}
