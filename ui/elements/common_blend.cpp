// Element blends: the BLEND... methods glide draw position, Z, zoom,
// alpha, rotation, phase and size over animation steps, one tween per
// quantity; the owner layer's frame step drives them through Animate,
// which also pulses the focus highlight.
#include "ui/elements/common.h"

#include "basic/variant_array.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/slots.h"

namespace {

// The program-wide pulse counter: all focus highlights pulse in step
// (main thread only).
int32_t g_focusPulseCounter = 0;

constexpr int32_t FIXED_ONE = 65536;

// Shifts as unsigned because left-shifting a negative signed value is not defined in older C++; -1
// becomes -65536, which is -1.0 in 16.16.
int32_t ToFixed(int32_t value) { return int32_t(uint32_t(value) << 16); }

// A missing argument reads as 0, so a call without its step count starts a blend of 0 steps.
int32_t IntArg(const CALL_ARGS& frame, int32_t index) { return index < frame.count ? frame.GetArg(index).AsInt() : 0; }

}  // namespace

void SetFocusPulseCounter(int32_t value) { g_focusPulseCounter = value; }
int32_t GetFocusPulseCounter() { return g_focusPulseCounter; }

void COMMON::StartBlend(int32_t channel, int32_t start, int32_t end, int32_t steps) {
    look_.StartBlend(channel, start, end, steps);
}

void COMMON::StartBlendInt(int32_t channel, int32_t start, int32_t end, int32_t steps) {
    // Both ends are converted here, so callers with values already in 16.16, such as rotation,
    // must use StartBlend.
    StartBlend(channel, ToFixed(start), ToFixed(end), steps);
}

// Starts tweens from the element's present values; apart from explicit starts and resets to the
// layout position, the element itself changes only when ApplyBlendChannels writes the channels
// back.
bool COMMON::CallBlend(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_EL_BLENDPOS: {
        const int32_t steps = IntArg(frame, 3);
        // The order must match the channels, which are reached as BLEND_DRAW_X plus 0, 1 and 2.
        const int32_t from[3] = {drawX, drawY, z};
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t target = IntArg(frame, i);
            // A negative target leaves that axis alone, while a missing one reads as 0 and does
            // glide there.
            if (target >= 0) StartBlendInt(BLEND_DRAW_X + i, from[i], ToDisplayPixels(target), steps);
        }
        break;
    }
    // The present size is already in display pixels, so only the argument is converted.
    case ATOM_EL_BLENDW: StartBlendInt(BLEND_W, w, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1)); break;
    case ATOM_EL_BLENDH: StartBlendInt(BLEND_H, h, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1)); break;
    case ATOM_EL_BLENDX: StartBlendInt(BLEND_DRAW_X, drawX, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1)); break;
    case ATOM_EL_BLENDY: StartBlendInt(BLEND_DRAW_Y, drawY, ToDisplayPixels(IntArg(frame, 0)), IntArg(frame, 1)); break;
    case ATOM_EL_BLENDRELX:
        drawX = x;
        // Glides from an offset back to the layout position: with x at 100 and an offset of 20
        // display pixels, it runs from 120 to 100.
        StartBlendInt(BLEND_DRAW_X, x + ToDisplayPixels(IntArg(frame, 0)), x, IntArg(frame, 1));
        MarkLayoutDirty();
        break;
    case ATOM_EL_BLENDRELY:
        drawY = y;
        StartBlendInt(BLEND_DRAW_Y, y + ToDisplayPixels(IntArg(frame, 0)), y, IntArg(frame, 1));
        MarkLayoutDirty();
        break;
    case ATOM_EL_BLENDFROMPOS: {
        const int32_t steps = IntArg(frame, 2);
        // The draw position is put at the layout position, where both glides end; the given start
        // point goes only into the tweens.
        drawX = x;
        drawY = y;
        StartBlendInt(BLEND_DRAW_X, ToDisplayPixels(IntArg(frame, 0)), x, steps);
        StartBlendInt(BLEND_DRAW_Y, ToDisplayPixels(IntArg(frame, 1)), y, steps);
        MarkLayoutDirty();
        break;
    }
    case ATOM_EL_BLENDROTATE: {
        const double angle = frame.count >= 1 ? frame.GetArg(0).AsDouble() : 0.0;
        // Rotation is kept in 16.16 already, so the angle is scaled here and not shifted: 1.5
        // becomes 98304.
        StartBlend(BLEND_ROTATION, rotation, int32_t(angle * 65536.0), IntArg(frame, 1));
        break;
    }
    case ATOM_EL_BLENDZOOM:
    case ATOM_EL_BLENDZOOMX:
    case ATOM_EL_BLENDZOOMY: {
        const bool both = member == ATOM_EL_BLENDZOOM;
        const bool horizontal = both || member == ATOM_EL_BLENDZOOMX;
        const bool vertical = both || member == ATOM_EL_BLENDZOOMY;
        // Three arguments mean start, target, steps; otherwise they are target, steps, and the
        // index moves by one to suit.
        const bool withStart = frame.count == 3;
        const int32_t at = withStart ? 1 : 0;
        if (withStart) {
            // The start must be stored before the tweens are started below, since they read zoomX
            // and zoomY as their first value.
            if (horizontal) zoomX = uint16_t(IntArg(frame, 0));
            if (vertical) zoomY = uint16_t(IntArg(frame, 0));
            MarkLayoutDirty();
        }
        const int32_t target = IntArg(frame, at);
        const int32_t steps = IntArg(frame, at + 1);
        if (horizontal) StartBlendInt(BLEND_ZOOM_X, zoomX, target, steps);
        if (vertical) StartBlendInt(BLEND_ZOOM_Y, zoomY, target, steps);
        break;
    }
    case ATOM_EL_BLENDALPHA: {
        const bool withStart = frame.count == 3;
        const int32_t at = withStart ? 1 : 0;
        // The inherited mark is dropped even without an explicit start, since the blend gives the
        // element an alpha of its own.
        display_ &= ~ALPHA_INHERITED;
        if (withStart) {
            SetAlphaLevel(IntArg(frame, 0));
            MarkLayoutDirty();
        }
        // Read after SetAlphaLevel, so that an explicit start is taken into account.
        StartBlendInt(BLEND_ALPHA, int32_t(display_ & ALPHA_MASK), IntArg(frame, at), IntArg(frame, at + 1));
        break;
    }
    case ATOM_EL_BLENDPHASE: {
        const int32_t target = IntArg(frame, 0);
        // The end lies 1/65536 short of target + 1, so the last phase gets a span of the glide and
        // not just its final point. For target 3 it is 196608 + 65535 = 262143, whose whole part
        // is still 3.
        StartBlend(BLEND_PHASE, ToFixed(phase), ToFixed(target) + (FIXED_ONE - 1), IntArg(frame, 1));
        break;
    }
    default: return false;
    }
    // Without this flag ApplyBlendChannels returns at once and the started tweens would never be
    // written back.
    display_ |= BLENDING;
    RegisterForAnimation();
    return true;
}

// With advance, each channel is stepped once and the result written; without it, the present
// values of the running channels are written again and no time passes.
bool COMMON::ApplyBlendChannels(bool* sizeChanged, bool advance, ISCHEDULE_CONTROLLER* controller) {
    *sizeChanged = false;
    if ((display_ & BLENDING) == 0) return false;
    PROPERTY_TWEEN* channels = BlendChannels();
    bool ran[BLEND_CHANNELS];
    bool any = false;
    for (int32_t i = 0; i < BLEND_CHANNELS; ++i) {
        // Every channel is stepped before anything is written, and the result is kept per channel
        // so that idle ones leave their fields alone.
        ran[i] = advance ? channels[i].Advance(1, controller) != 0 : channels[i].IsRunning();
        any = any || ran[i];
    }
    if (ran[BLEND_DRAW_X] || ran[BLEND_DRAW_Y] || ran[BLEND_Z]) {
        // SetDrawPosition takes all three coordinates at once, so an axis that is not running
        // passes its present value.
        const int32_t newX = ran[BLEND_DRAW_X] ? channels[BLEND_DRAW_X].CurrentInteger() : drawX;
        const int32_t newY = ran[BLEND_DRAW_Y] ? channels[BLEND_DRAW_Y].CurrentInteger() : drawY;
        const int32_t newZ = ran[BLEND_Z] ? channels[BLEND_Z].CurrentInteger() : z;
        SetDrawPosition(newX, newY, newZ);
    }
    if (ran[BLEND_ZOOM_X]) zoomX = uint16_t(channels[BLEND_ZOOM_X].CurrentInteger());
    if (ran[BLEND_ZOOM_Y]) zoomY = uint16_t(channels[BLEND_ZOOM_Y].CurrentInteger());
    if (ran[BLEND_ALPHA]) SetAlphaLevel(channels[BLEND_ALPHA].CurrentInteger());
    // Takes the raw 16.16 value, unlike the other quantities, which keep whole numbers only.
    if (ran[BLEND_ROTATION]) rotation = channels[BLEND_ROTATION].current;
    if (ran[BLEND_PHASE]) phase = int16_t(channels[BLEND_PHASE].CurrentInteger());
    if (ran[BLEND_W] || ran[BLEND_H]) {
        if (ran[BLEND_W]) w = int16_t(channels[BLEND_W].CurrentInteger());
        if (ran[BLEND_H]) h = int16_t(channels[BLEND_H].CurrentInteger());
        *sizeChanged = true;
    }
    return any;
}

void COMMON::PulseFocusHighlight(int32_t steps) {
    // Moved on before the pulse is drawn, so the highlight shows the new count.
    g_focusPulseCounter += steps;
    look_.PulseFocus(g_focusPulseCounter);
}

// Pulses the highlight first, then runs the blends one step at a time, and marks the element once
// at the end however many steps were taken.
void COMMON::Animate(int32_t steps) {
    bool changed = false;
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (look_.GetMainSprite() != nullptr && look_.GetFocusSprite() != nullptr && screen != nullptr) {
        const FOCUS_SETTINGS& focus = screen->GetFocusSettings();
        if (focus.visible && focus.highlightMode == 1) {
            PulseFocusHighlight(steps);
            changed = true;
        }
    }
    bool sizeChanged = false;
    if ((display_ & BLENDING) != 0 && steps > 0) {
        SERVICE_REF<ISCHEDULE_CONTROLLER> scheduler;
        // Held across the whole loop; when the service cannot be acquired the blends still step,
        // with a null controller.
        ISCHEDULE_CONTROLLER* controller = scheduler.Acquire() ? scheduler.Get() : nullptr;
        for (int32_t i = 0; i < steps; ++i) {
            bool resized = false;
            if (!ApplyBlendChannels(&resized, true, controller)) {
                // The flag is cleared on the first pass in which no channel ran: with 5 steps, if
                // channels run in two passes and none in the third, the third clears it and the
                // rest are skipped.
                display_ &= ~BLENDING;
                break;
            }
            changed = true;
            // Gathered over the passes because ApplyBlendChannels resets its output on each call.
            sizeChanged = sizeChanged || resized;
        }
    }
    // Only a written width or height needs this; any other change, a pulse included, just marks
    // the layout.
    if (sizeChanged) Invalidate();
    if (changed) MarkLayoutDirty();
}

// A tick covering several periods takes that many steps, so 3 periods move each blend on by up to
// three steps.
void COMMON::Tick(const TIMER_PAYLOAD& frame) { Animate(int32_t(frame.periods)); }
