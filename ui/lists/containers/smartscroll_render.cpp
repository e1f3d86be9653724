// SMARTSCROLL's look: the track geometry, the thumb and progress bar
// layout, the image phase, building and placing its four sprites, and
// dropping and releasing them.
#include "ui/lists/containers/smartscroll.h"

#include "basic/ptr_array.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <algorithm>

namespace {

// These defaults are what ReadFocusView returns when there is no element screen, so callers need
// no null check: focus is then not shown by bitmaps and the focused state is 1.
struct FOCUS_VIEW {
    bool bitmapFocus = false;      // the focus is shown by bitmaps
    int32_t focusedButtonState = 1;
};

FOCUS_VIEW ReadFocusView() {
    FOCUS_VIEW view;
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen == nullptr) return view;
    const FOCUS_SETTINGS& settings = screen->GetFocusSettings();
    view.bitmapFocus = settings.UsesBitmapFocus();
    view.focusedButtonState = settings.focusedButtonState;
    return view;
}

int32_t BitmapWidth(const LAYER_SPRITE& sprite) {
    const KVBITMAP* bitmap = sprite.GetBitmap();
    return bitmap != nullptr ? bitmap->GetWidth() : 0;
}

void Detach(LAYER_SPRITE* sprite) {
    if (sprite != nullptr && sprite->GetLayer() != nullptr) sprite->GetLayer()->DetachSprite(sprite);
}

void HideSprite(LAYER_SPRITE* sprite) {
    if (sprite != nullptr) sprite->SetVisible(false);
}

}  // namespace

// --- Stacking ---

int32_t SMARTSCROLL::FrameZ() const {
    // The stacking follows from the mode bits. With z = 10, a slider without MODE_SLIDER_ABOVE
    // gives thumb 10, frame 11, progress bar 12. With MODE_SLIDER_ABOVE and a progress bar it
    // gives frame 10, progress bar 11, thumb 12. ProgressZ and ThumbZ build on this value, so a
    // change here moves them too.
    const bool sliderBelow = Has(MODE_SLIDER) && !Has(MODE_SLIDER_ABOVE);
    return sliderBelow ? z + 1 : z;
}

int32_t SMARTSCROLL::ProgressZ() const { return FrameZ() + 1; }

int32_t SMARTSCROLL::ThumbZ() const {
    if (!Has(MODE_SLIDER_ABOVE)) return z;
    return (Has(MODE_PROGRESS) ? ProgressZ() : FrameZ()) + 1;
}

LAYER_SPRITE* SMARTSCROLL::ActiveThumb() const {
    // The held sprite is optional: without one the normal thumb stays active during a press.
    // LayoutThumb measures and resizes the sprite chosen here.
    if (pressState_ == PRESS_THUMB && heldThumb_ != nullptr) return heldThumb_.get();
    return thumb_.get();
}

// --- Geometry ---

int32_t SMARTSCROLL::TrackLength() {
    // The drawn size of the frame sprite wins over the element's box, because the frame may be
    // stretched or keep its bitmap's size. An end piece is taken off at both ends. The result is
    // not clamped, so callers test for a positive track before dividing by it.
    const LAYER_SPRITE* frame = GetMainSprite();
    int32_t length = vertical_ ? h : w;
    if (frame != nullptr) length = vertical_ ? frame->GetDrawnHeight() : frame->GetDrawnWidth();
    return length - 2 * endSize_;
}

int32_t SMARTSCROLL::ThumbPosition(int32_t v) {
    // Inversion mirrors the value inside the range: with 0..10 a value of 3 is placed as 7. The
    // sum is made in 64 bits because two large bounds can overflow 32.
    if (invert_) v = int32_t(int64_t(min_) + max_ - v);
    int64_t offset = 0;
    // With no free length or an empty range the offset stays 0, which puts the thumb at the start
    // of the track and avoids dividing by zero.
    if (freeLength_ > 0 && min_ < max_) offset = int64_t(freeLength_) * (int64_t(v) - min_) / (int64_t(max_) - min_);
    const int64_t track = TrackLength();
    // Snaps the offset down to a tick. With a track of 100, 4 ticks and an offset of 60, 60 * 4 /
    // 100 gives tick 2, which lies at 100 * 2 / 4 = 50. The integer divisions do the snapping, so
    // the order of the operations matters.
    if (ticks_ > 0 && track > 0) offset = (track * ((offset * ticks_) / track)) / ticks_;
    return int32_t(AxisStart() + endSize_ + offset);
}

int32_t SMARTSCROLL::ValueAtPointer(int32_t position) {
    // Inverse of ThumbPosition without the tick snapping, with the pointer taken as the middle of
    // the thumb. It relies on freeLength_ and thumbLength_ as the last LayoutThumb left them. With
    // no free length the answer is the minimum, or the maximum when inverted.
    int64_t v = min_;
    const int64_t f = freeLength_;
    if (f > 0 && min_ < max_) {
        // Twice the thumb's offset, so that half the thumb length needs no fraction. With range
        // 0..10, free length 100, thumb length 20 and a pointer 45 into the track, a is 70 and the
        // value (10 * 70 + 100) / 200 = 4, which is 3.5 rounded up. Pointers beyond the ends are
        // clamped afterwards.
        const int64_t a = 2 * (int64_t(position) - AxisStart() - endSize_) - thumbLength_;
        v = min_ + ((int64_t(max_) - min_) * a + f) / (2 * f);
        v = std::max<int64_t>(min_, std::min<int64_t>(max_, v));
    }
    if (invert_) v = int64_t(min_) + max_ - v;
    return int32_t(v);
}

// --- Thumb ---

int32_t SMARTSCROLL::ThumbLength(const LAYER_SPRITE* sprite) const {
    // -1 cannot equal a laid out length, so a missing sprite never passes for one of the right
    // size. A clipped thumb is measured by its source rectangle, since that is what MoveThumb and
    // ResizeThumb change to set its length.
    if (sprite == nullptr) return -1;
    if (clippedThumb_) return vertical_ ? sprite->GetSourceRect().height : sprite->GetSourceRect().width;
    return vertical_ ? sprite->GetDrawnHeight() : sprite->GetDrawnWidth();
}

void SMARTSCROLL::MoveThumb(LAYER_SPRITE* sprite, int32_t position) {
    if (sprite == nullptr) return;
    // A clipped thumb is a window onto its bitmap: the source rectangle shifts by the same offset
    // as the sprite, so the picture seems to stand still while the window slides over it. The
    // length is read before the rectangle is replaced and is carried over unchanged.
    if (clippedThumb_) {
        const int32_t length = ThumbLength(sprite);
        const int32_t offset = position - AxisStart() - endSize_;
        if (vertical_) {
            sprite->SetSourceRect(0, offset, BitmapWidth(*sprite), length);
        } else {
            sprite->SetSourceRect(offset, 0, length, sprite->GetFrameHeight());
        }
    }
    if (vertical_) {
        sprite->SetPosition(sprite->GetX(), int16_t(position), sprite->GetZ());
    } else {
        sprite->SetPosition(int16_t(position), sprite->GetY(), sprite->GetZ());
    }
    sprite->Invalidate();
}

// Sets length and position together, because a clipped thumb needs both for its source rectangle.
// An unclipped one is stretched along the track and gets -1 across it, the value Rebuild also
// passes to undo a resize.
void SMARTSCROLL::ResizeThumb(LAYER_SPRITE* sprite, int32_t position, int32_t length) {
    if (sprite == nullptr) return;
    if (clippedThumb_) {
        const int32_t offset = position - AxisStart() - endSize_;
        if (vertical_) {
            sprite->SetSourceRect(0, offset, BitmapWidth(*sprite), length);
        } else {
            sprite->SetSourceRect(offset, 0, length, sprite->GetFrameHeight());
        }
    } else if (vertical_) {
        sprite->SetSize(-1, length, 0, -thumbBottomInset_);
    } else {
        sprite->SetSize(length, -1, -thumbBottomInset_, 0);
    }
    if (vertical_) {
        sprite->SetPosition(sprite->GetX(), int16_t(position), sprite->GetZ());
    } else {
        sprite->SetPosition(int16_t(position), sprite->GetY(), sprite->GetZ());
    }
    sprite->Invalidate();
}

int32_t SMARTSCROLL::LayoutThumb() {
    // Both thumbs are hidden first, so each early return below leaves none showing. The returned
    // length feeds PlaceProgressBar; 0 means that no thumb was laid out, and freeLength_ and
    // thumbLength_ then keep their former values.
    HideSprite(thumb_.get());
    HideSprite(heldThumb_.get());
    LAYER_SPRITE* active = ActiveThumb();
    if (!Has(MODE_SLIDER) || active == nullptr || active->GetBitmap() == nullptr || value_ < min_) return 0;
    // The number of values, counted in 64 bits so that a full integer range does not overflow, and
    // at least 1 when the maximum lies below the minimum.
    const int64_t count = std::max<int64_t>(1, int64_t(max_) - min_ + 1);
    const int32_t track = TrackLength();
    const int32_t natural = std::min(vertical_ ? int32_t(active->GetFrameHeight()) : BitmapWidth(*active), track);
    int32_t length = natural;
    if (Has(MODE_SIZED_THUMB)) {
        // The thumb takes the share of the track that its span has of span plus value count: span
        // 20, count 80 and track 200 give 20 * 200 / 100 = 40. A span below 1 is replaced by the
        // track length, and a negative one also caps the thumb at its natural length.
        const int64_t f = thumbSpan_ < 1 ? track : thumbSpan_;
        length = f + count != 0 ? int32_t((f * track) / (f + count)) : 0;
        if (thumbSpan_ < 0) length = std::min(length, natural);
    }
    length = std::max(length, thumbTopInset_ + thumbBottomInset_);
    if (ticks_ > 0 && track > 0) {
        // Rounds the length to whole ticks, at least one, so the thumb's edges agree with the
        // snapping in ThumbPosition. With track 200, 10 ticks and length 47, k is (470 + 100) /
        // 200 = 2 and the length becomes 40.
        const int32_t k = std::max(1, (ticks_ * length + track / 2) / track);
        length = (k * track) / ticks_;
    }
    // Must be stored before ThumbPosition is called below, which reads freeLength_. A single value
    // leaves no travel, whatever the thumb's length.
    freeLength_ = int16_t(count == 1 ? 0 : track - length);
    thumbLength_ = int16_t(length);
    if (hideFullSizeThumb_ && count == 1) return length;
    // Covers an active thumb that is in no layer yet. MoveThumb later writes just the coordinate
    // along the track, so the one across it has to be right here, taken from the frame when that
    // is in a layer.
    if (active->GetLayer() == nullptr && GetOwnerLayer() != nullptr) {
        if (SPRITE_LAYER* layer = GetOwnerLayer()->GetSpriteLayer()) {
            const LAYER_SPRITE* frame = GetMainSprite();
            const bool framed = frame != nullptr && frame->GetLayer() != nullptr;
            // Above its frame, where the slider's stacking puts it.
            layer->AddSprite(active, framed ? frame->GetX() : drawX, framed ? frame->GetY() : drawY,
                             int16_t(ThumbZ()), 0, 0, 0);
        }
    }
    const int32_t position = ThumbPosition(value_);
    if (ThumbLength(active) != length) ResizeThumb(active, position, length);
    if (thumb_ != nullptr) {
        const FOCUS_VIEW focus = ReadFocusView();
        const bool focused = (GetState() & FOCUSED) != 0;
        int32_t frame = (focusPhase == 0 || phase < focusPhase) ? phase : 0;
        // With a focusPhase the image holds a second run of frames for the focused look. With
        // focusPhase 3 and phase 1 the focused frame is 4, used if the image has more than 4
        // frames; otherwise the plain frame stays.
        if (focused && focus.bitmapFocus && focusPhase != 0 && focusPhase > phase &&
            thumb_->GetFrameCount() > phase + focusPhase) {
            frame = phase + focusPhase;
        }
        thumb_->SetFrame(frame);
    }
    const bool held = pressState_ == PRESS_THUMB;
    // While a smooth drag holds the thumb, the position derived from the value is not applied
    // here, since it would make the thumb jump from value to value.
    if (!(smoothThumbDrag_ && held)) {
        MoveThumb(thumb_.get(), position);
        MoveThumb(heldThumb_.get(), position);
    }
    if (thumb_ != nullptr) thumb_->SetVisible(!(held && heldThumb_ != nullptr));
    if (heldThumb_ != nullptr) heldThumb_->SetVisible(held);
    ApplyScaleAndAlphaToNode(*active);
    return length;
}

// --- Progress bar ---

void SMARTSCROLL::PlaceProgressBar(int32_t thumbLength) {
    LAYER_SPRITE* frame = GetMainSprite();
    if (progress_ == nullptr || frame == nullptr) return;
    LAYER_SPRITE& bar = *progress_;
    const int32_t e = vertical_ ? frame->GetDrawnHeight() : frame->GetDrawnWidth();
    int64_t grown = 0;
    // The bar runs from the start of the frame to just past the thumb, both end pieces included.
    // With a drawn length of 200, ends of 10, a thumb of 20 and value 50 in 0..100, it grows by 50
    // * 160 / 100 = 80 to 120; at the maximum it fills all 200. An empty range skips the division,
    // and a value below the minimum cannot make the length negative.
    if (max_ != min_) grown = (int64_t(value_) - min_) * (e - thumbLength - 2 * endSize_) / (int64_t(max_) - min_);
    const int32_t length = int32_t(std::max<int64_t>(0, thumbLength + 2 * endSize_ + grown));
    const bool resized = (GetDisplay() & RESIZE_BMP) != 0;
    if (vertical_) {
        bar.SetSize(resized ? frame->GetDrawnWidth() : -1, length, 0, 0);
    } else {
        bar.SetSize(length, resized ? frame->GetDrawnHeight() : -1, 0, 0);
    }
    // An inverted bar grows from the far end: of 200 with a length of 120 it starts at 80.
    const int32_t start = AxisStart() + (invert_ ? e - length : 0);
    if (vertical_) {
        bar.SetPosition(bar.GetX(), int16_t(start), bar.GetZ());
    } else {
        bar.SetPosition(int16_t(start), bar.GetY(), bar.GetZ());
    }
    bar.Invalidate();
    bar.SetVisible(true);
    const int32_t frames = bar.GetFrameCount();
    if (frames >= 1) bar.SetFrame(!IsEnabled() && frames > 1 ? 1 : 0);
    ApplyScaleAndAlphaToNode(bar);
}

// --- Phase ---

void SMARTSCROLL::UpdatePhase() {
    if (Has(MODE_SLIDER) && thumb_ != nullptr) {
        const int32_t frames = thumb_->GetFrameCount();
        const FOCUS_VIEW focus = ReadFocusView();
        const uint32_t state = GetState();
        const bool held = pressState_ == PRESS_THUMB;
        const bool enabled = IsEnabled();
        const bool highlighted = (state & SELECTED) != 0 && (state & SELECTABLE) != 0 && enabled;
        const bool focusFrame = (state & FOCUSED) != 0 && focusPhase == 0 && focus.bitmapFocus;
        // -1 marks a phase not yet decided; the blocks below fill it in by the number of frames in
        // the thumb image.
        int32_t p = -1;
        // Small images have no frame of their own for the highlight, so it shares phase 1 with the
        // held thumb. The same is done when the focused look is state 3, which would otherwise be
        // the same frame as the highlight.
        if (frames < 4 || focus.focusedButtonState == 3) {
            if (held || highlighted) p = 1;
        }
        if (p < 0 && frames > 3) {
            if (frames == 5 && highlighted && (held || focusFrame)) {
                p = 4;
            } else if (held) {
                p = 1;
            } else if (focusFrame) {
                p = focus.focusedButtonState;
            } else if (highlighted) {
                p = 3;
            } else {
                p = enabled ? 0 : 2;
            }
        } else if (p < 0) {
            if ((state & FOCUSED) == 0 || !focus.bitmapFocus) {
                p = enabled ? 0 : 2;
            } else {
                // With a focusPhase the phase stays 0, because LayoutThumb adds focusPhase itself
                // to reach the focused frames.
                p = focusPhase == 0 ? 1 : 0;
            }
        }
        if (frames < 3 && p > 1) p = 0;
        phase = int16_t(p);
    }
    // Comes last so that a disabled owner layer overrides whatever was chosen above, and it
    // applies without a slider too.
    if (GetOwnerLayer() != nullptr && !GetOwnerLayer()->IsEnabled()) phase = 2;
    PropagatePhase(phase);
}

// --- Placing ---

void SMARTSCROLL::SyncGraphicNode() {
    UpdatePhase();
    LAYER_SPRITE* frame = GetMainSprite();
    if (!IsVisible()) {
        for (LAYER_SPRITE* sprite : {frame, progress_.get(), thumb_.get(), heldThumb_.get()}) HideSprite(sprite);
        COMMON::SyncGraphicNode();
        return;
    }
    const int32_t px = drawX + imageOffsetX;
    const int32_t py = drawY + imageOffsetY;
    if (frame != nullptr) {
        frame->SetVisible(true);
        ApplyScaleAndAlphaToNode(*frame);
        frame->SetPosition(int16_t(px), int16_t(py), int16_t(FrameZ()));
        int32_t index = IsEnabled() ? 0 : 1;
        if (Has(MODE_PHASES)) {
            // MODE_PHASES picks the frame from the value. In divisor mode step_ is the number of
            // steps over the range, rounded: range 0..100, step 10, value 47 gives (470 + 50) /
            // 100 = 5. Otherwise step_ is the number of values per frame, rounded up: value 41
            // with step 10 gives 50 / 10 = 5.
            const int64_t r = int64_t(max_) - min_;
            if (!IsEnabled() || r == 0) {
                index = 0;
            } else if (divisorMode_) {
                index = int32_t(((int64_t(value_) - min_) * step_ + r / 2) / r);
            } else {
                index = int32_t((int64_t(step_) + value_ - min_ - 1) / step_);
            }
            // No value yet shows the first frame (-1 would pick a random one).
            index = std::max(index, 0);
        }
        frame->SetFrame(index);
    }
    if (Has(MODE_PROGRESS) && progress_ != nullptr) progress_->SetPosition(int16_t(px), int16_t(py), int16_t(ProgressZ()));
    if (Has(MODE_SLIDER)) {
        for (LAYER_SPRITE* thumb : {thumb_.get(), heldThumb_.get()}) {
            if (thumb != nullptr) thumb->SetPosition(int16_t(px), int16_t(py), int16_t(ThumbZ()));
        }
    }
    // The sprites were set to the frame's corner above; these two calls then correct the
    // coordinate along the track. The thumb comes first because the bar's length depends on the
    // thumb's.
    PlaceProgressBar(LayoutThumb());
    COMMON::SyncGraphicNode();
}

// --- Building ---

bool SMARTSCROLL::Rebuild() {
    LAYER_SPRITE* frame = GetMainSprite();
    // Detaching comes before the visibility test, so a hidden element leaves no sprite in the
    // layer. Bitmaps are loaded next, before any drawn size is read.
    for (LAYER_SPRITE* sprite : {frame, progress_.get(), thumb_.get(), heldThumb_.get()}) Detach(sprite);
    if (!IsVisible()) return false;
    const bool needsRebuild = (GetState() & DROPPED) != 0;
    for (LAYER_SPRITE* sprite : {frame, progress_.get(), thumb_.get(), heldThumb_.get()}) {
        if (sprite == nullptr) continue;
        sprite->SetHue(hueShift);
        if (needsRebuild) sprite->LoadBitmap();
    }
    if (needsRebuild) COMMON::Rebuild();
    const bool resize = (GetDisplay() & RESIZE_BMP) != 0;
    if (resize && progress_ != nullptr) SizeToSprite(*progress_, 0);
    imageOffsetX = 0;
    imageOffsetY = 0;
    SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
    if (Has(MODE_FRAME)) {
        int32_t chosenW = w;
        int32_t chosenH = h;
        bool resized = false;
        if (resize) {
            // -1 leaves an axis at the bitmap's own size. With cardinalOnly_ just the axis along
            // the track is stretched.
            if (vertical_ && cardinalOnly_) chosenW = -1;
            if (!vertical_ && cardinalOnly_) chosenH = -1;
            resized = chosenW != -1 || chosenH != -1;
        }
        for (LAYER_SPRITE* sprite : {frame, progress_.get()}) {
            if (sprite == nullptr) continue;
            if (resized) {
                sprite->SetSize(chosenW, chosenH, 0, 0);
            } else if ((sprite->GetFlags() & LAYER_SPRITE::FLAG_RESIZED) != 0) {
                sprite->SetSize(-1, -1, 0, 0);
            }
        }
        if (!resized) {
            chosenW = w;
            chosenH = h;
        }
        int32_t layoutW = frame != nullptr ? frame->GetDrawnWidth() : (chosenW != -1 ? chosenW : w);
        int32_t layoutH = frame != nullptr ? frame->GetDrawnHeight() : (chosenH != -1 ? chosenH : h);
        if (resized) {
            const uint32_t state = GetState();
            // Code 1 centres and 2 aligns to the far edge: an image of 40 in a room of 100 gets 30
            // or 60, and any other code 0. It is used below for the axis that was not stretched,
            // whose layout size then grows to the full box.
            auto offsetIn = [](uint32_t code, int32_t room, int32_t size) {
                return code == 1 ? (room - size) / 2 : code == 2 ? room - size : 0;
            };
            if (chosenW == -1 && layoutW < w) {
                imageOffsetX = int16_t(offsetIn((state & ALIGN_MASK) >> ALIGN_SHIFT, w, layoutW));
                layoutW = w;
            }
            if (chosenH == -1 && layoutH < h) {
                imageOffsetY = int16_t(offsetIn((state & VALIGN_MASK) >> VALIGN_SHIFT, h, layoutH));
                layoutH = h;
            }
        }
        contentW = int16_t(layoutW);
        contentH = int16_t(layoutH);
        // AddSprite reads drawX and drawY, so they are brought up to date first, after the content
        // size is set.
        UpdateDrawPosition();
        if (layer != nullptr && frame != nullptr) {
            layer->AddSprite(frame, int16_t(drawX + imageOffsetX), int16_t(drawY + imageOffsetY), int16_t(FrameZ()), 0,
                             0, 0);
        }
    } else {
        // Without a frame the element's own box is its track.
        contentW = w;
        contentH = h;
        UpdateDrawPosition();
    }
    if (layer != nullptr) {
        const int16_t px = int16_t(drawX + imageOffsetX);
        const int16_t py = int16_t(drawY + imageOffsetY);
        if (Has(MODE_PROGRESS) && progress_ != nullptr) layer->AddSprite(progress_.get(), px, py, int16_t(ProgressZ()), 0, 0, 0);
        if (Has(MODE_SLIDER)) {
            for (LAYER_SPRITE* thumb : {thumb_.get(), heldThumb_.get()}) {
                if (thumb != nullptr) layer->AddSprite(thumb, px, py, int16_t(ThumbZ()), 0, 0, 0);
            }
        }
    }
    return true;
}

// --- Dropping and releasing ---

void SMARTSCROLL::DropRendered() {
    if (LAYER_SPRITE* frame = GetMainSprite()) {
        Detach(frame);
        frame->UnloadBitmap();
    }
    // These three are just unloaded; Rebuild detaches all of them before it loads bitmaps again.
    for (LAYER_SPRITE* sprite : {progress_.get(), thumb_.get(), heldThumb_.get()}) {
        if (sprite != nullptr) sprite->UnloadBitmap();
    }
    COMMON::DropRendered();
}

void SMARTSCROLL::ReleaseResources() {
    progress_.reset();
    thumb_.reset();
    heldThumb_.reset();
    COMMON::ReleaseResources();
}

void SMARTSCROLL::CollectGraphicNodes(PTRARRAY& nodes) {
    for (LAYER_SPRITE* sprite : {progress_.get(), thumb_.get(), heldThumb_.get(), GetMainSprite(), GetFocusSprite()}) {
        if (sprite != nullptr) nodes.Add(sprite);
    }
}
