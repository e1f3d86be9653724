// LAYER_SPRITE operations that make, copy, resize, recolour or draw into a
// sprite's image.
#include <algorithm>
#include <memory>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/pixel_blend.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"

namespace {

// Full opacity on the 0 to 32 scale of the alpha planes; as a power of two it lets the mixing
// below divide with a shift by 5.
constexpr uint32_t FULL = 32;

// The part of the bitmap a sprite shows: its source rectangle, or the whole
// first frame before one is chosen; always inside the bitmap.
SOURCE_RECT ShownPart(const SOURCE_RECT& source, const KVBITMAP& bitmap, int32_t frameHeight) {
    // Position is clamped before size, because the size is limited to what remains from that
    // position. In a bitmap 100 wide, x 120 with width 30 becomes x 100 with width 0. Width and
    // height must both be 0 to get the first-frame default.
    SOURCE_RECT part = source;
    if (part.width == 0 && part.height == 0) {
        part = SOURCE_RECT{0, 0, bitmap.GetWidth(), frameHeight != 0 ? frameHeight : bitmap.GetHeight()};
    }
    part.x = std::max(0, std::min<int32_t>(part.x, bitmap.GetWidth()));
    part.y = std::max(0, std::min<int32_t>(part.y, bitmap.GetHeight()));
    part.width = std::max(0, std::min<int32_t>(part.width, bitmap.GetWidth() - part.x));
    part.height = std::max(0, std::min<int32_t>(part.height, bitmap.GetHeight() - part.y));
    return part;
}

}  // namespace

// With alpha, the bitmap is filled in both planes and the opacity is stored in the record and the
// sprite alike. Alpha without a colour fills with colour 0 and alpha 0, so the area starts out
// invisible.
void LAYER_SPRITE::CreateRectangle(int32_t width, int32_t height, bool hasColour, uint16_t colour, bool hasAlpha,
                                   uint8_t alpha) {
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    const int16_t w = static_cast<int16_t>(width);
    const int16_t h = static_cast<int16_t>(height);
    if (hasAlpha) {
        bitmap->CreateFilled(w, h, hasColour ? colour : 0, hasColour ? alpha : 0);
        bitmap->SetFlags(bitmap->GetFlags() | KVBITMAP::FLAG_ALPHA);
    } else {
        bitmap->CreateColor(w, h, hasColour ? colour : 0);
    }
    SetBitmap(bitmap.release(), true, true);
    if (!hasAlpha || !image_) return;
    const uint8_t opacity = alpha & STATE_OPACITY;
    image_->alphaAndPhase = static_cast<uint16_t>((image_->alphaAndPhase & ~SPRITE_IMAGE::ALPHA_MASK) | opacity);
    image_->defaultFlags |= FLAG_ALPHA_PLANE;
    state_ = static_cast<uint8_t>((state_ & ~STATE_OPACITY) | opacity);
    flags_ |= FLAG_ALPHA_PLANE;
}

void LAYER_SPRITE::CreateSolid(int32_t width, int32_t height, uint16_t colour, bool shared) {
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    bitmap->CreateFilled(static_cast<int16_t>(width), static_cast<int16_t>(height), colour, 0);
    SetBitmap(bitmap.release(), shared, true);
    // Assigned, not added, so flags set up by SetBitmap are replaced. The plane starts at alpha 0,
    // so a first BlendSprite onto it takes the source colours unmixed.
    flags_ = FLAG_ALPHA_PLANE;
}

// Shares, wraps or duplicates the image, depending on how the other sprite holds it.
// ResetFromImage comes before flags, frame and size, so that the other sprite's values win over
// what the image sets; the opacity is written last for the same reason.
void LAYER_SPRITE::CopyFrom(const LAYER_SPRITE& other) {
    DropImage();
    SPRITE_IMAGE* theirs = other.image_.Get();
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    const int32_t entry = (theirs && cache) ? cache->IndexOf(theirs) : -1;
    // Only an image whose bitmap the other sprite owns gets a bitmap copy.
    const bool bitmapNotOwned = !other.image_.IsOwn();
    if (theirs == nullptr) {
        // nothing to show
    } else if (entry >= 0 && bitmapNotOwned) {
        // The use is counted here because HoldCounted adds none, while letting go of the hold
        // takes one away through SPRITE_IMAGE_CACHE::Release.
        cache->GetEntry(entry)->useCount++;
        image_.HoldCounted(theirs);
    } else if (bitmapNotOwned) {
        // A record no cache counts cannot be shared without being freed
        // twice: this sprite gets its own record over the same bitmap and
        // leaves that bitmap to its owner.
        std::unique_ptr<SPRITE_IMAGE> record = SPRITE_IMAGE::Clone(*theirs);
        record->bitmap = theirs->bitmap;
        record->axisX = theirs->axisX;
        record->axisY = theirs->axisY;
        image_.HoldOverBorrowedBitmap(std::move(record));
    } else {
        std::unique_ptr<SPRITE_IMAGE> record = SPRITE_IMAGE::Clone(*theirs);
        record->bitmap = theirs->bitmap ? theirs->bitmap->Clone().release() : nullptr;
        record->axisX = theirs->axisX;
        record->axisY = theirs->axisY;
        image_.HoldOwn(std::move(record));
    }
    // A sprite listed in a layer stays listed; its old area is flushed.
    if (layer_) {
        MarkChanged();
    } else {
        state_ &= static_cast<uint8_t>(~STATE_CHANGED);
    }
    hue_ = other.hue_;
    state_ = static_cast<uint8_t>((state_ & ~STATE_LOADED) | (other.state_ & STATE_LOADED));
    ResetFromImage();
    flags_ = other.flags_;
    SetFrame(other.frameIndex_);
    if (flags_ & FLAG_RESIZED) SetSize(other.drawnWidth_, other.drawnHeight_, other.axisX_, other.axisY_);
    // The six values go into a new array, so the two sprites do not share it; when the other has
    // none, this sprite's are dropped.
    attached_.reset(other.attached_ ? new std::array<int32_t, 6>(*other.attached_) : nullptr);
    state_ = static_cast<uint8_t>((state_ & ~STATE_OPACITY) | (other.state_ & STATE_OPACITY));
}

std::unique_ptr<LAYER_SPRITE> LAYER_SPRITE::ConstructCopy(const LAYER_SPRITE& other) {
    std::unique_ptr<LAYER_SPRITE> copy(new LAYER_SPRITE());
    copy->CopyFrom(other);
    return copy;
}

std::unique_ptr<LAYER_SPRITE> LAYER_SPRITE::ConstructCopy(const LAYER_SPRITE& other, bool loaded) {
    std::unique_ptr<LAYER_SPRITE> copy = ConstructCopy(other);
    // Only the loaded mark is overridden. LoadBitmap does nothing while it is set, and
    // UnloadBitmap does nothing while it is clear.
    copy->state_ = static_cast<uint8_t>((copy->state_ & ~STATE_LOADED) | (loaded ? STATE_LOADED : 0));
    return copy;
}

// Scales the whole frame strip in place, which also changes it for other sprites that show the
// same record.
void LAYER_SPRITE::ResizeBitmap(int32_t width, int32_t height, bool enlarge) {
    KVBITMAP* bitmap = GetBitmap();
    if (bitmap == nullptr || width <= 0 || height <= 0) return;
    if (width == bitmap->GetWidth() && height == bitmap->GetHeight()) return;
    if (height > bitmap->GetHeight() && !enlarge) return;
    const int32_t frameHeight = image_->frameHeight;
    // Counted from the old sizes before they are overwritten. A strip 120 high with frames of 30
    // has 4 frames; resized to 240, its frames become 60 high. A frame height of 0 counts as one
    // frame.
    const int32_t frames = frameHeight == 0 ? 1 : std::max(1, bitmap->GetHeight() / frameHeight);
    MarkChanged();
    image_->frameHeight = static_cast<uint16_t>(height / frames);
    bitmap->Resize(width, height, enlarge);
    drawnWidth_ = static_cast<int16_t>(width);
    drawnHeight_ = static_cast<int16_t>(image_->frameHeight);
    // The frame is cut from the new strip.
    const uint8_t frame = frameIndex_;
    source_ = SOURCE_RECT{0, 0, 0, 0};
    frameIndex_ = NO_FRAME;
    SetFrame(frame == NO_FRAME ? 0 : frame);
}

// Recolours the bitmap itself and leaves hue_ alone, so a later load by name still uses hue_.
void LAYER_SPRITE::SetBitmapHue(int8_t hue) {
    KVBITMAP* bitmap = GetBitmap();
    if (bitmap == nullptr || bitmap->GetHue() == hue) return;
    bitmap->SetHue(hue);
    MarkChanged();
}

// Draws the source's shown part over this sprite's, with x, y and the clip counted from the top
// left of this sprite's shown part. The target needs both planes; a source without an alpha plane
// is opaque, except for its transparent colour when it is keyed.
void LAYER_SPRITE::BlendSprite(const LAYER_SPRITE& source, int32_t x, int32_t y, int32_t divisor,
                               const platform::RECT* clip) {
    KVBITMAP* target = GetBitmap();
    KVBITMAP* from = source.GetBitmap();
    if (target == nullptr || from == nullptr) return;
    // Both bitmaps are decompressed before the plane pointers are fetched, so the loops work on
    // plain pixels.
    target->Decompress();
    from->Decompress();
    uint8_t* targetAlpha = target->GetAlphaPlane();
    uint16_t* targetColour = target->GetColorPlane();
    const uint16_t* sourceColour = from->GetColorPlane();
    if (targetAlpha == nullptr || targetColour == nullptr || sourceColour == nullptr) return;
    const uint8_t* sourceAlpha = from->GetAlphaPlane();
    if (divisor < 1) divisor = 1;

    // The drawn area, narrowed by the clip and kept inside this frame.
    const SOURCE_RECT own = ShownPart(source_, *target, GetFrameHeight());
    int32_t left = 0, top = 0;
    int32_t right = std::min<int32_t>(drawnWidth_, own.width);
    int32_t bottom = std::min<int32_t>(drawnHeight_, own.height);
    if (clip) {
        left = std::max(left, clip->left);
        top = std::max(top, clip->top);
        right = std::min(right, clip->right);
        bottom = std::min(bottom, clip->bottom);
    }
    if (left >= right || top >= bottom) return;

    const SOURCE_RECT theirs = ShownPart(source.source_, *from, source.GetFrameHeight());
    const bool keyed = (source.flags_ & FLAG_COLOR_KEY) != 0;
    const int32_t targetPitch = target->GetPitch();
    const int32_t sourcePitch = from->GetPitch();
    // Columns and rows count in the source. With x -5, left 0, right 30 and a source 40 wide,
    // columns 5 to 34 are taken and land on 0 to 29. A source wholly outside gives an empty range.
    const int32_t firstColumn = std::max(0, left - x);
    const int32_t lastColumn = std::min(theirs.width, right - x);
    const int32_t firstRow = std::max(0, top - y);
    const int32_t lastRow = std::min(theirs.height, bottom - y);
    for (int32_t row = firstRow; row < lastRow; ++row) {
        const size_t sourceRow = static_cast<size_t>(theirs.y + row) * sourcePitch + theirs.x;
        // One index serves the colour and alpha planes alike, so the pitch counts pixels. A
        // negative x wraps in the unsigned sum, and adding the column brings it back into the row.
        const size_t targetRow = static_cast<size_t>(own.y + y + row) * targetPitch + own.x + x;
        for (int32_t column = firstColumn; column < lastColumn; ++column) {
            const uint16_t s = sourceColour[sourceRow + column];
            uint32_t a;
            if (sourceAlpha) {
                // The divisor weakens only a source with an alpha plane: 20 with divisor 3 gives
                // 6, and a pixel that falls to 0 is skipped.
                a = std::min<uint32_t>(FULL, sourceAlpha[sourceRow + column]) / static_cast<uint32_t>(divisor);
            } else {
                a = (keyed && s == rgb565::TRANSPARENT_COLOR) ? 0 : FULL;
            }
            if (a == 0) continue;
            uint16_t& t = targetColour[targetRow + column];
            uint8_t& d = targetAlpha[targetRow + column];
            const uint32_t below = std::min<uint32_t>(FULL, d);
            if (a == FULL) {
                t = s;
                d = FULL;
            } else if (below == 0) {
                // Nothing visible lies below, so the old colour must not tint the result.
                t = s;
                d = static_cast<uint8_t>(a);
            } else if (below == FULL) {
                t = pixel_blend::Blend(t, s, a);
            } else {
                t = pixel_blend::OverTranslucent(t, s, a, below);
                // The source covers its share of what was still open: 16 below and 8 above give 16
                // + (16 * 8 >> 5) = 20, and the result cannot pass 32.
                d = static_cast<uint8_t>(below + (((FULL - below) * a) >> 5));
            }
        }
    }
    MarkChanged();
}
