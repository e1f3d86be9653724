/*
 * Holds what an element draws with: its main sprite, its focus highlight and the channels that
 * blend its values over time. A script call to a blend starts channels and marks the element as
 * blending; Animate then steps them, writes the results into the element and clears the mark when
 * no channel runs. The highlight is built from the main sprite and the screen's focus settings,
 * and pulses with a counter shared by the program. Sprites are owned here, while layers and node
 * lists receive plain pointers to them.
 */
#include "ui/elements/common/common_look.h"

#include "basic/ptr_array.h"
#include "basic/variant_array.h"
#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/plane_memory.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "platform/rgb565_pixel.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/slots.h"

#include <algorithm>
#include <cstring>

namespace {

// The program-wide pulse counter: all focus highlights pulse in step
// (main thread only).
int32_t g_focusPulseCounter = 0;

// Channel values are 16.16 fixed point: the integer part is in the high 16 bits, so 65536 stands
// for 1.
constexpr int32_t FIXED_ONE = 65536;

// The shift is done on the unsigned value so that negative input is well defined: -1 becomes
// 0xFFFF0000, which is -65536. Values outside the int16 range lose their high bits.
int32_t ToFixed(int32_t value) { return int32_t(uint32_t(value) << 16); }

// A missing argument counts as 0, so a blend called without its step count starts with 0 steps.
int32_t IntArg(const CALL_ARGS& frame, int32_t index) { return index < frame.count ? frame.GetArg(index).AsInt() : 0; }

constexpr int16_t BUILT_HIGHLIGHT_Z = 10000;

// 0xRRGGBBAA to RGB565.
uint16_t FocusColorTo565(uint32_t color) {
    return platform::rgb565::Pack((color >> 24) & 0xFF, (color >> 16) & 0xFF, (color >> 8) & 0xFF);
}

// The offset of an aligned part inside a length: 0, half (rounded down) or
// all of it.
int32_t AlignedOffset(int32_t align, int32_t length) {
    if (align == FOCUS_SETTINGS::ALIGN_END) return length;
    if (align == FOCUS_SETTINGS::ALIGN_CENTRE) return length / 2;
    return 0;
}

// Gives `to` (a plain bitmap) an alpha plane copied from the current frame
// of `source` when that has one; a compressed source is expanded first, as
// drawing it would. What the frame does not cover stays transparent. False
// when the source has no alpha plane.
bool CopyCurrentFrameAlpha(const LAYER_SPRITE& source, KVBITMAP& to) {
    KVBITMAP* from = source.GetBitmap();
    if (from == nullptr || to.GetColorPlane() == nullptr) return false;
    // Has to come before the alpha plane is fetched, as the planes are read directly below.
    from->Decompress();
    const uint8_t* alphas = from->GetAlphaPlane();
    if (alphas == nullptr) return false;
    const int32_t height = to.GetHeight();
    // The plane is allocated by the target's pitch so its rows line up with the target's colour
    // rows; a target without a pitch uses its width.
    const int32_t pitch = to.GetPitch() > 0 ? to.GetPitch() : to.GetWidth();
    PLANE_PTR<uint8_t> plane = AllocPlane<uint8_t>(size_t(pitch) * size_t(height));
    if (!plane) return false;
    // Zero is fully transparent, which is what target pixels outside the frame keep.
    std::memset(plane.get(), 0, size_t(pitch) * size_t(height));
    SOURCE_RECT frame = source.GetSourceRect();
    // An empty source rectangle stands for the whole bitmap.
    if (frame.width <= 0 || frame.height <= 0) frame = SOURCE_RECT{0, 0, from->GetWidth(), from->GetHeight()};
    const int32_t left = std::max(frame.x, 0);
    // The row copy is limited by the target, the frame and what the source has to the right of
    // left. For a target 40 wide, a frame 32 wide at x 80 and a source 100 wide, 20 columns are
    // copied. A frame beyond the right edge gives 0 or less, and the loop then does nothing.
    const int32_t columns = std::min({int32_t(to.GetWidth()), frame.width, from->GetWidth() - left});
    const int32_t rows = std::min(height, frame.height);
    for (int32_t row = 0; row < rows && columns > 0; ++row) {
        const int32_t sourceRow = frame.y + row;
        // A frame row above or below the source is skipped and stays transparent, so no read
        // leaves the source plane.
        if (sourceRow < 0 || sourceRow >= from->GetHeight()) continue;
        std::memcpy(plane.get() + size_t(row) * size_t(pitch),
                    alphas + size_t(sourceRow) * size_t(from->GetPitch()) + size_t(left), size_t(columns));
    }
    to.SetAlphaData(std::move(plane));
    to.SetFlags(to.GetFlags() | KVBITMAP::FLAG_ALPHA);
    return true;
}


}  // namespace

void SetFocusPulseCounter(int32_t value) { g_focusPulseCounter = value; }
int32_t GetFocusPulseCounter() { return g_focusPulseCounter; }

COMMON_LOOK::COMMON_LOOK() = default;
COMMON_LOOK::~COMMON_LOOK() = default;

void COMMON_LOOK::SetMainSprite(std::unique_ptr<LAYER_SPRITE> sprite) { mainSprite_ = std::move(sprite); }

// The pulse level belongs to the old sprite. Setting it to 0 makes the next PulseFocus take the
// new sprite's alpha as its peak.
void COMMON_LOOK::SetFocusSprite(std::unique_ptr<LAYER_SPRITE> sprite) {
    focusSprite_ = std::move(sprite);
    focusPulseLevel_ = 0;
}

void COMMON_LOOK::DeleteFocusSprite() {
    focusSprite_.reset();
    focusPulseLevel_ = 0;
}

// Moves the highlight's alpha in a triangle wave between 0 and its starting level c. With c = 16,
// counter 0 gives 16, counter 4 gives 12, counter 16 gives 0 and counter 24 gives 8; counter 32 is
// back at 16. The period is 32 counts whatever c is, so highlights of different strength stay in
// step.
void COMMON_LOOK::PulseFocus(int32_t counter) {
    if (focusSprite_ == nullptr) return;
    // The peak is read once and kept, because SetAlpha below overwrites the alpha it came from. If
    // it is 0 there is nothing to pulse and the sprite is left as it is.
    if (focusPulseLevel_ == 0) focusPulseLevel_ = uint8_t(focusSprite_->GetAlpha() & PULSE_LEVEL_MASK);
    const int32_t c = focusPulseLevel_;
    if (c == 0) return;
    // The product is formed in 64 bits because the counter keeps growing. The remainder of a
    // negative counter can be negative, and the next line shifts it into 0 to 2c - 1.
    const int32_t a = int32_t((int64_t(c) + int64_t(counter) * c / 16) % (2 * c));
    const int32_t level = a < 0 ? a + 2 * c : a;
    focusSprite_->SetAlpha(uint8_t(level > c ? 2 * c - level : level));
}

// The channel array is made on first use, so elements that do not blend carry only a null pointer.
// GetBlendChannel reads without making it and answers null instead.
PROPERTY_TWEEN* COMMON_LOOK::BlendChannels() {
    if (blends_ == nullptr) blends_ = std::make_unique<PROPERTY_TWEEN[]>(BLEND_CHANNELS);
    return blends_.get();
}

const PROPERTY_TWEEN* COMMON_LOOK::GetBlendChannel(int32_t channel) const {
    if (blends_ == nullptr || channel < 0 || channel >= BLEND_CHANNELS) return nullptr;
    return &blends_[size_t(channel)];
}

// Start and end are 16.16 values here; StartBlendInt is the form for whole numbers. An unknown
// channel is ignored before the array is made.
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
            // A negative target leaves its axis alone, so (50, -1, -1, 10) moves only x. Adding i
            // to BLEND_DRAW_X relies on the channels for draw x, draw y and z being consecutive.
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
        // The relative blends end at the layout position and start at an offset from it. With x =
        // 100 and an offset of -20 display pixels, the element slides from 80 to 100. The drawn
        // position is put at x first, whatever an earlier blend left there.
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
        // Here the arguments are absolute start positions, and the layout position is again the
        // end.
        StartBlendInt(COMMON::BLEND_DRAW_X, ToDisplayPixels(IntArg(frame, 0)), element.x, steps);
        StartBlendInt(COMMON::BLEND_DRAW_Y, ToDisplayPixels(IntArg(frame, 1)), element.y, steps);
        element.MarkLayoutDirty();
        break;
    }
    case ATOM_EL_BLENDROTATE: {
        const double angle = frame.count >= 1 ? frame.GetArg(0).AsDouble() : 0.0;
        // The rotation is kept in 16.16 already, so it goes to StartBlend unshifted. Only the
        // angle argument is scaled: 1.5 becomes 98304.
        StartBlend(COMMON::BLEND_ROTATION, element.rotation, int32_t(angle * 65536.0), IntArg(frame, 1));
        break;
    }
    case ATOM_EL_BLENDZOOM:
    case ATOM_EL_BLENDZOOMX:
    case ATOM_EL_BLENDZOOMY: {
        const bool both = member == ATOM_EL_BLENDZOOM;
        const bool horizontal = both || member == ATOM_EL_BLENDZOOMX;
        const bool vertical = both || member == ATOM_EL_BLENDZOOMY;
        // Three arguments mean start, target and steps; otherwise they are target and steps, and
        // the blend starts from the current zoom. BLENDALPHA reads its arguments in the same way.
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
        // The element gets an alpha level of its own from here on, so the inherited mark has to go
        // before the level is set and blended.
        element.ClearDisplayBits(COMMON::ALPHA_INHERITED);
        if (withStart) {
            element.SetAlphaLevel(IntArg(frame, 0));
            element.MarkLayoutDirty();
        }
        // The start is read back from the display word, so it is the level just set when a start
        // argument was given.
        StartBlendInt(COMMON::BLEND_ALPHA, int32_t(element.GetDisplay() & COMMON::ALPHA_MASK), IntArg(frame, at),
                      IntArg(frame, at + 1));
        break;
    }
    case ATOM_EL_BLENDPHASE: {
        const int32_t target = IntArg(frame, 0);
        // The end lies just below the next whole phase, so the last phase gets a full share of the
        // range instead of appearing only at the very end. From 0 to 3 the channel runs from 0 to
        // 262143, whose integer part is still 3.
        StartBlend(COMMON::BLEND_PHASE, ToFixed(element.phase), ToFixed(target) + (FIXED_ONE - 1), IntArg(frame, 1));
        break;
    }
    default: return false;
    }
    // The mark is set even when no channel was started, as with three negative targets in
    // BLENDPOS. Animate clears it again at the first step that finds nothing running.
    element.SetDisplayBits(COMMON::BLENDING);
    element.RegisterForAnimation();
    return true;
}

// Writes the current channel values into the element and answers whether a channel ran. With
// advance each channel is first moved on by one step; without it the running ones are only applied
// again. A changed size is reported through sizeChanged and left to the caller to act on.
bool COMMON_LOOK::ApplyBlendChannels(COMMON& element, bool* sizeChanged, bool advance,
                                     ISCHEDULE_CONTROLLER* controller) {
    *sizeChanged = false;
    if ((element.GetDisplay() & COMMON::BLENDING) == 0) return false;
    PROPERTY_TWEEN* channels = BlendChannels();
    bool ran[BLEND_CHANNELS];
    bool any = false;
    for (int32_t i = 0; i < BLEND_CHANNELS; ++i) {
        // Each channel is advanced before a value is applied, because the position below combines
        // three of them in one call.
        ran[i] = advance ? channels[i].Advance(1, controller) != 0 : channels[i].IsRunning();
        any = any || ran[i];
    }
    // The three position channels share one SetDrawPosition call, and an axis that did not run
    // passes its present value.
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
    // The rotation takes the raw 16.16 value; going through CurrentInteger would lose the
    // fraction.
    if (ran[COMMON::BLEND_ROTATION]) element.rotation = channels[COMMON::BLEND_ROTATION].current;
    if (ran[COMMON::BLEND_PHASE]) element.phase = int16_t(channels[COMMON::BLEND_PHASE].CurrentInteger());
    if (ran[COMMON::BLEND_W] || ran[COMMON::BLEND_H]) {
        if (ran[COMMON::BLEND_W]) element.w = int16_t(channels[COMMON::BLEND_W].CurrentInteger());
        if (ran[COMMON::BLEND_H]) element.h = int16_t(channels[COMMON::BLEND_H].CurrentInteger());
        *sizeChanged = true;
    }
    return any;
}

// Advances the pulse and the blends by the given number of steps. The redraw marks are collected
// and set once at the end, so several steps in one call cost one layout update.
void COMMON_LOOK::Animate(COMMON& element, int32_t steps) {
    bool changed = false;
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (mainSprite_ != nullptr && focusSprite_ != nullptr && screen != nullptr) {
        const FOCUS_SETTINGS& focus = screen->GetFocusSettings();
        // The highlight pulses only in highlight mode 1 and while the focus is shown. The counter
        // moves by the steps passed in, so the speed follows the steps and not the number of
        // calls.
        if (focus.visible && focus.highlightMode == 1) {
            PulseFocus(g_focusPulseCounter += steps);
            changed = true;
        }
    }
    bool sizeChanged = false;
    if ((element.GetDisplay() & COMMON::BLENDING) != 0 && steps > 0) {
        SERVICE_REF<ISCHEDULE_CONTROLLER> scheduler;
        // Without the scheduler service the blends still run, and the channels are given a null
        // controller.
        ISCHEDULE_CONTROLLER* controller = scheduler.Acquire() ? scheduler.Get() : nullptr;
        for (int32_t i = 0; i < steps; ++i) {
            bool resized = false;
            // A step in which no channel ran ends the blending, and the steps left over are
            // dropped.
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

// --- The element's focus highlight and sprites ---

const FOCUS_SETTINGS* COMMON_LOOK::FocusSettings() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? &screen->GetFocusSettings() : nullptr;
}

void COMMON_LOOK::PlaceFocusSprite(COMMON& element, int16_t px, int16_t py, int16_t pz) {
    SPRITE_LAYER* layer = element.GetOwnerLayer() != nullptr ? element.GetOwnerLayer()->GetSpriteLayer() : nullptr;
    LAYER_SPRITE* highlight = focusSprite_.get();
    // The layer gets a plain pointer while the sprite stays owned here.
    if (layer != nullptr && highlight != nullptr) layer->AddSprite(highlight, px, py, pz, 0, 0, 0);
}

// Brings a sprite's flags into line with the element's zoom, alpha and rotation. Each flag is set
// or cleared explicitly, since the sprite may still carry the state of an earlier call.
void COMMON_LOOK::ApplyScaleAndAlphaToNode(COMMON& element, LAYER_SPRITE& sprite) {
    // A zoom of 1024 on both axes needs no zoom flag. A rotated element clears it too and relies
    // on the rotate flag below; the zoom values are passed on in each case.
    if ((element.zoomX == 1024 && element.zoomY == 1024) || element.rotation != 0) {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_ZOOM);
    } else {
        sprite.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
    }
    sprite.SetZoom(element.zoomX, element.zoomY);
    const uint32_t alpha = element.GetInheritedAlpha();
    // Level 32 is opaque, so the translucent flag is dropped there and set for other levels.
    if (alpha != 32) {
        sprite.SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    } else {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    }
    sprite.SetAlpha(uint8_t(alpha));
    if (element.rotation != 0) {
        sprite.SetFlags(LAYER_SPRITE::FLAG_ROTATE);
    } else {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_ROTATE);
    }
    sprite.SetAngle(element.rotation);
}

// Rebuilds the highlight from the main sprite, either as a box of the focus colour or as an icon
// on an empty canvas. The early returns leave an existing highlight in place; past them the old
// one is deleted before the new one is made. The caller need not add the result to the layer if
// the element's highlight was placed already.
void COMMON_LOOK::BuildFocusHighlight(COMMON& element) {
    const FOCUS_SETTINGS* settings = FocusSettings();
    LAYER_SPRITE* mainSprite = mainSprite_.get();
    if (mainSprite == nullptr || settings == nullptr || !settings->visible) return;
    if (settings->type != FOCUS_SETTINGS::TYPE_COLOR && settings->type != FOCUS_SETTINGS::TYPE_ICON) return;
    if ((element.GetState() & COMMON::DROPPED) != 0) return;
    // The bitmap must be loaded before the drawn size, the flags and the alpha plane are read from
    // it.
    mainSprite->LoadBitmap();
    DeleteFocusSprite();
    auto highlight = std::make_unique<LAYER_SPRITE>(true);
    if (settings->type == FOCUS_SETTINGS::TYPE_COLOR) {
        // The element's box; the sprite's size before the first layout.
        const int32_t width = element.contentW > 0 ? element.contentW : mainSprite->GetDrawnWidth();
        const int32_t height = element.contentH > 0 ? element.contentH : mainSprite->GetDrawnHeight();
        auto bitmap = std::make_unique<KVBITMAP>();
        bitmap->CreateColor(int16_t(width), int16_t(height), FocusColorTo565(settings->color));
        const bool shaped = CopyCurrentFrameAlpha(*mainSprite, *bitmap);
        highlight->SetBitmap(bitmap.release(), false, true);
        // The alpha plane flag is taken off the copied flags and put back only if the new bitmap
        // really received a plane.
        uint32_t flags = mainSprite->GetFlags() & ~LAYER_SPRITE::FLAG_ALPHA_PLANE;
        if (shaped) flags |= LAYER_SPRITE::FLAG_ALPHA_PLANE;
        // The level (below 32) is drawn through the translucent bit.
        highlight->SetFlagsQuietly(flags | LAYER_SPRITE::FLAG_TRANSLUCENT);
        // The low byte of the colour is its alpha, reduced from 0..255 to 0..31: 0x80 gives 16 and
        // 0xFF gives 31. Values below 8 come out as 0 and use 16 instead, so the highlight stays
        // visible.
        const uint32_t level = (settings->color & 0xFF) >> 3;
        highlight->SetAlpha(uint8_t(level != 0 ? level : 16));
    } else {
        const int32_t width = mainSprite->GetDrawnWidth();
        const int32_t height = mainSprite->GetDrawnHeight();
        highlight->CreateSolid(width, height, 0, false);
        highlight->SetFlagsQuietly(mainSprite->GetFlags() | LAYER_SPRITE::FLAG_ALPHA_PLANE);
        highlight->SetAlpha(31);
        const char* iconName = settings->sprite.GetText();
        LAYER_SPRITE icon(iconName != nullptr ? iconName : "");
        if (iconName != nullptr && iconName[0] != '\0') icon.LoadBitmap();
        if (icon.IsLoaded()) {
            // The offset is taken from the full width, not the width less the icon, so the icon's
            // own x has to pull it back inside. With a width of 64, ALIGN_END and an icon x of
            // -16, the icon is drawn at 48.
            const int32_t iconX = icon.GetX() + AlignedOffset(settings->halign, width);
            const int32_t iconY = icon.GetY() + AlignedOffset(settings->valign, height);
            highlight->BlendSprite(icon, iconX, iconY, 1, nullptr);
        }
    }
    SetFocusSprite(std::move(highlight));
    // The new sprite is not in the layer yet. If the highlight was placed before, it has to be
    // shown and added again, or the focus would vanish on a rebuild.
    if ((element.GetState() & COMMON::FOCUS_PLACED) != 0) {
        focusSprite_->SetVisible(true);
        PlaceFocusSprite(element, element.x, element.y, BUILT_HIGHLIGHT_Z);
    }
}

// Overwrites the sprite's pixels with the element's colour for the given kind. With onlyIfNeeded,
// pixels of the background colour can be kept, and nothing is done when the element has its own
// colours 2 and 3 and they are equal. The bitmap is changed in place, so one shared with other
// sprites changes for them too.
void COMMON_LOOK::TintSprite(COMMON& element, int32_t kind, LAYER_SPRITE& sprite, bool onlyIfNeeded) {
    if (onlyIfNeeded && (element.GetState() & (COMMON::OWN_COLOR2 | COMMON::OWN_COLOR3)) == (COMMON::OWN_COLOR2 | COMMON::OWN_COLOR3) &&
        element.GetColor(2) == element.GetColor(3)) {
        return;
    }
    const uint16_t background = element.GetColor(3);
    uint16_t fill = element.GetColor(1);
    uint16_t other = element.GetColor(2);
    // Kind 1 exchanges the roles of colours 1 and 2. Kind 2 fills with the disabled colour if one
    // is set, else with colour 1 as for the remaining kinds.
    if (kind == 1) {
        fill = element.GetColor(2);
        other = element.GetColor(1);
    } else if (kind == 2) {
        fill = element.disabledColorSet != 0 ? element.disabledColor : element.GetColor(1);
    }
    KVBITMAP* bitmap = sprite.GetBitmap();
    if (bitmap == nullptr) return;
    if (element.hueShift != 0) {
        fill = ShiftHue565(fill, element.hueShift);
        other = ShiftHue565(other, bitmap->GetHue());
    }
    // The loop writes to the colour plane directly, so the bitmap has to be expanded before the
    // plane is fetched.
    if (bitmap->IsCompressed()) bitmap->Decompress();
    uint16_t* pixels = bitmap->GetColorPlane();
    if (pixels == nullptr) return;
    const int32_t count = int32_t(bitmap->GetWidth()) * bitmap->GetHeight();
    // Background pixels are spared only when the background differs from the other colour; if the
    // two are equal, the whole bitmap is filled.
    const bool keepBackground = onlyIfNeeded && background != other;
    for (int32_t i = 0; i < count; ++i) {
        if (!keepBackground || pixels[i] != background) pixels[i] = fill;
    }
    sprite.Invalidate();
}

// Clones the bitmap, so the copy can be recoloured without touching the source. A source without a
// bitmap gives an empty sprite, and its flags and alpha are not taken over.
std::unique_ptr<LAYER_SPRITE> COMMON_LOOK::MakePrivateSpriteCopy(const LAYER_SPRITE& sprite) {
    auto copy = std::make_unique<LAYER_SPRITE>(sprite.IsLoaded());
    const KVBITMAP* bitmap = sprite.GetBitmap();
    if (bitmap == nullptr) return copy;
    copy->SetBitmap(bitmap->Clone().release(), false, true);
    copy->SetFlagsQuietly(sprite.GetFlags());
    copy->SetAlpha(sprite.GetAlpha());
    return copy;
}

// Changes the main sprite only if the name differs, so setting the same name again costs no
// reload. A null or empty name removes the sprite.
void COMMON_LOOK::SetSpriteByName(COMMON& element, const char* name) {
    const bool empty = name == nullptr || name[0] == '\0';
    const LAYER_SPRITE* current = mainSprite_.get();
    if (current != nullptr && !empty && current->GetName().Compare(name) == 0) return;
    if (current == nullptr && empty) return;
    mainSprite_.reset();
    if (!empty) {
        SetMainSprite(std::make_unique<LAYER_SPRITE>(name));
        // A dropped element gets the named sprite without its bitmap. Otherwise the hue is set
        // before the load, so it is already known when the bitmap comes in.
        if ((element.GetState() & COMMON::DROPPED) == 0) {
            mainSprite_->SetHue(element.hueShift);
            mainSprite_->LoadBitmap();
        }
    }
    element.Invalidate();
}

// Adds the highlight ahead of the main sprite. The list borrows both pointers, which become
// invalid once the sprite is replaced or deleted here.
void COMMON_LOOK::CollectGraphicNodes(PTRARRAY& nodes) const {
    if (focusSprite_ != nullptr) nodes.Add(focusSprite_.get());
    if (mainSprite_ != nullptr) nodes.Add(mainSprite_.get());
}
