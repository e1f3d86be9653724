// The marquee of a text wider than its element: the window over the text
// sprite and its step.
#include "ui/elements/text/text_element.h"

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "platform/clock.h"

#include <cmath>

namespace {

// Replaces the sprite's bitmap by the window, keeping its place.
void ShowWindow(LAYER_SPRITE& sprite, std::unique_ptr<KVBITMAP> window) {
    if (window == nullptr) return;
    const int16_t x = sprite.GetX();
    const int16_t y = sprite.GetY();
    const int16_t z = sprite.GetZ();
    sprite.SetBitmap(window.release(), false, true);
    sprite.SetPosition(x, y, z);
}

}  // namespace

bool SCROLL_STATE::Fit(LAYER_SPRITE& sprite, int32_t visibleWidth) {
    KVBITMAP* bitmap = sprite.GetBitmap();
    const int32_t spriteWidth = bitmap != nullptr ? bitmap->GetWidth() : 0;
    // A sprite without a bitmap counts as width 0, so text that fits and no text at all both end
    // here for any visible width from 0 up.
    if (visibleWidth >= spriteWidth) {
        mode = uint8_t(mode & ~ACTIVE);
        return false;
    }
    mode |= ACTIVE;
    switch (mode & MODE_MASK) {
    case BACK_AND_FORTH: {
        const int32_t range = spriteWidth - visibleWidth;
        // The direction changes only at the ends and is kept in between. range is at least 1 here,
        // so the two tests cannot both hold, and the division below never meets a zero.
        if (position >= range) mode |= MOVING_BACK;
        if (position < 1) mode = uint8_t(mode & ~MOVING_BACK);
        // Slowest at both ends.
        step = float(speed * std::sin(3.1415 * position / range));
        // The sine is 0 at position 0, which would leave the text standing there for good; the
        // floor of 1 gets it moving.
        if (step < 1.0f) step = 1.0f;
        const int32_t start = position < 0 ? 0 : (position > range ? range : position);
        ShowWindow(sprite, bitmap->CutWrapped(visibleWidth, start, 0));
        break;
    }
    case ENDLESS_LOOP:
        step = float(speed);
        // One round is the text plus the gap: with width 200 and space 20, position 219 is still
        // shown and 220 starts again at 0.
        if (position < 0 || position >= spriteWidth + space) position = 0;
        ShowWindow(sprite, bitmap->CutWrapped(visibleWidth, position, space));
        break;
    default: break;
    }
    return true;
}

bool SCROLL_STATE::Step(uint32_t now) {
    if (platform::TickDiff(lastStep, now) <= int32_t(STEP_INTERVAL_MS)) return false;
    lastStep = now;
    // Uses the step that Fit computed last. The cast drops the fraction, so with step 1.7 position
    // 10 goes forward to 11 but back to 8.
    const float moved = (mode & MOVING_BACK) != 0 ? float(position) - step : float(position) + step;
    position = int16_t(moved);
    return true;
}
