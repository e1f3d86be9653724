/*
 * Holds the drawing state of one sprite and derives from it the screen rectangle, the part of the
 * bitmap to draw and the answers to hit tests. Setters generally compare first, then call
 * MarkChanged, then write their fields; that order matters because the layer takes the old area
 * from the fields as they stand. Taking an image goes through ResetFromImage, which loads the
 * image's defaults and may call SetFrame to choose the source rectangle. ComputeRect is the one
 * place where zoom, rotation and alignment become an area, and GetRect, HitTest and InvalidatePart
 * build on it.
 */
#include "graphics/core/layer_sprite.h"

#include <algorithm>
#include <cstdlib>

#include "basic/fixed_math.h"
#include "basic/pseudo_random.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/rgb565.h"
#include "graphics/core/sprite_drawer.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"
#include "graphics/core/sprite_layer.h"

namespace {

// Only 0 x 0 counts as unset. ResetFromImage and SetFrameHeight write that value so that SetFrame
// builds the rectangle anew instead of shifting it.
bool HasArea(const SOURCE_RECT& rect) { return rect.width != 0 || rect.height != 0; }

bool SameRect(const SOURCE_RECT& a, const SOURCE_RECT& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// (value << 16) x factor >> 16, keeping the middle 32 bits of the product.
int32_t ScaleBy(int32_t value, int32_t factor) {
    // The 64-bit product is needed because value * 65536 can already exceed 32 bits. A plain value
    // and a 16.16 factor give a 16.16 result: 100 with 32768 (one half) gives 3276800, which is
    // 50.0.
    return static_cast<int32_t>((static_cast<int64_t>(value) * 65536 * factor) >> 16);
}

}  // namespace

LAYER_SPRITE::LAYER_SPRITE(bool loaded) {
    // The bit survives the call below, which replaces only the opacity bits of the state byte.
    if (loaded) state_ |= STATE_LOADED;
    ResetFromImage();
}

LAYER_SPRITE::LAYER_SPRITE(const char* name) : name_(CSTRING::ConstructCopy(name)) { ResetFromImage(); }

LAYER_SPRITE::~LAYER_SPRITE() {
    // The area is reported while the geometry and the layer link still stand, and the entry goes
    // before the object does, so the list is not left pointing at a dead sprite.
    if (SPRITE_LAYER* layer = layer_) {
        layer->InvalidateSprite(this);
        layer->RemoveEntry(this);
        layer_ = nullptr;
    }
    name_.Release();
    DropImage();
    attached_.reset();
    if (ISPRITE_DRAWER* drawer = GetSpriteDrawer()) drawer->ForgetSprite(this);
}

KVBITMAP* LAYER_SPRITE::GetBitmap() const { return image_ ? image_->bitmap : nullptr; }

int32_t LAYER_SPRITE::BitmapWidth() const {
    KVBITMAP* bitmap = GetBitmap();
    return bitmap ? bitmap->GetWidth() : 0;
}

int32_t LAYER_SPRITE::BitmapHeight() const {
    KVBITMAP* bitmap = GetBitmap();
    return bitmap ? bitmap->GetHeight() : 0;
}

void LAYER_SPRITE::MarkChanged() {
    // Outside a layer there is nothing to flush: the layer that takes the
    // sprite adds its area then.
    if (layer_ == nullptr) return;
    // Later changes before the mark is cleared report nothing, because the places in between were
    // never drawn: moving from x 10 to 20 to 30 reports only the area at 10.
    if (!IsChanged()) layer_->InvalidateSprite(this);
    state_ |= STATE_CHANGED;
}

// --- Setters ------------------------------------------------------------------

void LAYER_SPRITE::SetPosition(int16_t x, int16_t y, int16_t z) {
    if (x == x_ && y == y_ && z == z_) return;
    // A hidden sprite shows no pixels, so it moves without reporting an area. For a visible one
    // this must precede the writes to x_ and y_.
    if (!IsHidden()) MarkChanged();
    x_ = x;
    y_ = y;
    if (z != z_ && layer_) {
        // The entry leaves the list while z_ still has the old value and returns once z_ has the
        // new one, so its key does not change while it is listed.
        layer_->RemoveEntry(this);
        z_ = z;
        layer_->InsertEntry(this, z);
    }
    z_ = z;
}

void LAYER_SPRITE::SetAngle(int32_t angle) {
    // The stored 1/64 degrees are widened back to 16.16 for the comparison: 90 degrees is 5898240,
    // stored as 5760. An angle with any of its low 10 bits set never compares equal, so it marks
    // the sprite even if the stored value stays the same.
    if (angle == static_cast<int32_t>(angle_) * 1024) return;
    MarkChanged();
    angle_ = static_cast<int16_t>(angle >> 10);
}

void LAYER_SPRITE::SetZoom(uint16_t x, uint16_t y) {
    if (x == zoomX_ && y == zoomY_) return;
    // With the mark cleared, MarkChanged passes its own test and reports the area again even after
    // an earlier change in the same frame.
    state_ &= static_cast<uint8_t>(~STATE_CHANGED);
    MarkChanged();
    zoomX_ = x;
    zoomY_ = y;
}

void LAYER_SPRITE::SetVisible(bool on) {
    // Being visible is the opposite of being hidden, so unequal values mean that the sprite is
    // already in the wanted state.
    if (on != IsHidden()) return;
    MarkChanged();
    if (on) {
        flags_ &= ~FLAG_HIDDEN;
    } else {
        flags_ |= FLAG_HIDDEN;
    }
}

void LAYER_SPRITE::SetFlags(uint32_t bits) {
    // Returns only when every requested bit is already set; ClearFlags returns only when none of
    // them is.
    if ((flags_ & bits) == bits) return;
    MarkChanged();
    flags_ |= bits;
}

void LAYER_SPRITE::ClearFlags(uint32_t bits) {
    if ((flags_ & bits) == 0) return;
    MarkChanged();
    flags_ &= ~bits;
}

void LAYER_SPRITE::SetAlpha(uint8_t value) {
    if (value == GetAlpha()) return;
    MarkChanged();
    // The mask keeps the value out of the changed and loaded bits that share the byte. The state
    // is read after MarkChanged, so a mark just set is kept.
    state_ = static_cast<uint8_t>((state_ & ~STATE_OPACITY) | (value & STATE_OPACITY));
}

void LAYER_SPRITE::SetFrame(int32_t index) {
    if (!image_) return;
    const int32_t frameHeight = image_->frameHeight;
    const int32_t bitmapHeight = BitmapHeight();
    // A frame height of 0 means a single frame. Otherwise the frames are stacked vertically: a
    // bitmap 120 high with frames of 40 has 3, and frame 2 starts at row 80.
    const int32_t count = frameHeight == 0 ? 1 : bitmapHeight / frameHeight;
    // A frame taller than the bitmap gives a count of 0; the test then avoids a division by zero
    // and the index falls to 0 below.
    if (index == -1 && frameHeight <= bitmapHeight && count > 0) {
        index = NextPseudoRandom() % count;
    }
    if (index < 0 || index >= count) index = 0;
    // The same index is not enough to return: while the source rectangle is unset it still has to
    // be built.
    if (index == frameIndex_ && HasArea(source_)) return;
    if (!IsHidden()) MarkChanged();
    if (HasArea(source_) && frameIndex_ != NO_FRAME) {
        // Shifting the rectangle keeps a cut made by SetSourceRect: going from frame 1 to 3 with a
        // height of 40 adds 80 to y and leaves the rest alone.
        source_.y += (index - frameIndex_) * frameHeight;
    } else {
        source_ = SOURCE_RECT{0, index * frameHeight, BitmapWidth(), frameHeight != 0 ? frameHeight : drawnHeight_};
    }
    frameIndex_ = static_cast<uint8_t>(index);
}

void LAYER_SPRITE::SetFrameHeight(uint16_t height) {
    if (!image_) return;
    // Without this reset SetFrame would return early for the same index, or shift a rectangle that
    // was laid out for the old frame height.
    source_ = SOURCE_RECT{0, 0, 0, 0};
    image_->frameHeight = height;
    drawnHeight_ = static_cast<int16_t>(height);
    SetFrame(frameIndex_);
}

void LAYER_SPRITE::SetSourceRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!image_) return;
    const int32_t frameHeight = image_->frameHeight;
    const int32_t frame = frameIndex_ == NO_FRAME ? 0 : frameIndex_;
    int32_t boundsTop = 0;
    int32_t boundsBottom = BitmapHeight();
    if (frameHeight != 0) {
        // From here y counts from the top of the bitmap. With frame 2 of height 40, y 10 and
        // height 50 become rows 90 to 140, cut to the frame's 80 to 120, which leaves a height of
        // 30.
        y += frame * frameHeight;
        boundsTop = frame * frameHeight;
        boundsBottom = boundsTop + frameHeight;
    }
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, boundsTop);
    // The outer max keeps a rectangle that lies wholly outside from getting a negative width; it
    // becomes 0 wide instead.
    const int32_t right = std::max(left, std::min(x + width, BitmapWidth()));
    const int32_t bottom = std::max(top, std::min(y + height, boundsBottom));
    const SOURCE_RECT wanted{left, top, right - left, bottom - top};
    if (SameRect(wanted, source_)) return;
    if (!IsHidden()) MarkChanged();
    drawnWidth_ = static_cast<int16_t>(wanted.width);
    drawnHeight_ = static_cast<int16_t>(wanted.height);
    source_ = wanted;
}

void LAYER_SPRITE::SetSize(int32_t width, int32_t height, int32_t axisX, int32_t axisY) {
    KVBITMAP* bitmap = GetBitmap();
    if (bitmap == nullptr) return;
    const int32_t bitmapWidth = bitmap->GetWidth();
    const int32_t frameHeight = GetFrameHeight();
    if (width < 0) width = bitmapWidth;
    if (height < 0) height = frameHeight;
    if (width != drawnWidth_ || height != drawnHeight_) {
        const bool larger = width > drawnWidth_ || height > drawnHeight_;
        // A sprite that is already marked reports again only if an axis grows. Going from 40 x 40
        // to 60 x 20 reports 60 x 40.
        if (layer_ && !IsHidden() && (!IsChanged() || larger)) {
            // The larger of the two sizes per axis covers old and new.
            const int16_t keepWidth = drawnWidth_;
            const int16_t keepHeight = drawnHeight_;
            drawnWidth_ = static_cast<int16_t>(std::max<int32_t>(width, keepWidth));
            drawnHeight_ = static_cast<int16_t>(std::max<int32_t>(height, keepHeight));
            layer_->InvalidateSprite(this);
            state_ |= STATE_CHANGED;
            drawnWidth_ = keepWidth;
            drawnHeight_ = keepHeight;
        }
        drawnWidth_ = static_cast<int16_t>(width);
        drawnHeight_ = static_cast<int16_t>(height);
    }
    if (width == bitmapWidth && height == frameHeight) {
        flags_ &= ~FLAG_RESIZED;
        return;
    }
    // Places the axis within the smaller of the natural and drawn lengths. With 100 natural and 60
    // drawn, an axis of 80 becomes 60, -10 becomes 50, and 0 without an image default becomes 30.
    const auto place = [](int32_t axis, int32_t fallback, int32_t natural, int32_t drawn) {
        const int32_t limit = std::min(natural, drawn);
        if (axis == 0) axis = fallback;
        if (axis == 0) return limit / 2;
        if (axis < 0) return std::max(0, limit + axis);
        return std::min(axis, limit);
    };
    axisX_ = static_cast<int16_t>(place(axisX, image_->axisX, bitmapWidth, width));
    axisY_ = static_cast<int16_t>(place(axisY, image_->axisY, frameHeight, height));
    flags_ |= FLAG_RESIZED;
    PrepareForDraw();
}

void LAYER_SPRITE::SetSubPixel(uint8_t x, uint8_t y) {
    if (x == subX_ && y == subY_) return;
    MarkChanged();
    subX_ = x;
    subY_ = y;
}

SPRITE_LAYER* LAYER_SPRITE::Invalidate() {
    MarkChanged();
    return layer_;
}

void LAYER_SPRITE::InvalidatePart(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // A marked sprite has already reported its whole area, and the zero tests guard the divisions
    // below.
    if (layer_ == nullptr || IsChanged() || drawnWidth_ == 0 || drawnHeight_ == 0) return;
    const SPRITE_RECT whole = ComputeRect(0, 0);
    // Scales the part by the ratio of screen size to drawn size. At zoom 2048 a drawn width of 100
    // covers 202 pixels, so a part from 10 to 30 becomes 202 * 20 / 100 = 40 wide.
    const int32_t partWidth = (whole.width * (right - left)) / drawnWidth_;
    const int32_t partHeight = (whole.height * (bottom - top)) / drawnHeight_;
    if (layer_->GetDirty() != 0 || layer_->GetParent() == nullptr) return;
    const int32_t offsetX = layer_->GetOffsetX();
    const int32_t offsetY = layer_->GetOffsetY();
    const platform::RECT part{whole.x + left - offsetX, whole.y + top - offsetY,
                              whole.x + left + partWidth - offsetX, whole.y + top + partHeight - offsetY};
    layer_->InvalidateRect(part);
}

void LAYER_SPRITE::SetBitmap(KVBITMAP* bitmap, bool shared, bool cached) {
    DropImage();
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    if (shared && cache) {
        image_.HoldCounted(cache->AddImage(bitmap, true));
    } else {
        // Also taken for a shared request when there is no cache; the record is then private and
        // gets its defaults from the bitmap here. The cached argument matters only on this path,
        // where it chooses the hold.
        std::unique_ptr<SPRITE_IMAGE> record(cache ? cache->AddImage(bitmap, false) : new SPRITE_IMAGE());
        if (!cache) record->SetDefaultsFor(bitmap);
        if (cached) {
            image_.HoldOwn(std::move(record));
        } else {
            image_.HoldOverBorrowedBitmap(std::move(record));
        }
    }
    ResetFromImage();
}

void LAYER_SPRITE::TakeSharedImage(SPRITE_IMAGE* image, bool keepPosition) {
    image_.HoldCounted(image);
    // ResetFromImage zeroes the position, so it is saved first. Restoring the same z directly
    // needs no move in the layer's list.
    const int16_t x = x_, y = y_, z = z_;
    ResetFromImage();
    if (keepPosition) x_ = x, y_ = y, z_ = z;
}

void LAYER_SPRITE::ResetFromImage() {
    source_ = SOURCE_RECT{0, 0, 0, 0};
    if (image_) {
        // Only the opacity bits are replaced; the changed and loaded bits stay.
        state_ = static_cast<uint8_t>((state_ & ~STATE_OPACITY) | image_->GetDefaultAlpha());
        angle_ = image_->defaultAngle;
        flags_ = image_->defaultFlags;
        zoomX_ = zoomY_ = static_cast<uint16_t>(image_->defaultZoom);
        drawnWidth_ = static_cast<int16_t>(BitmapWidth());
        if (image_->frameHeight != 0) {
            // Together with the cleared source rectangle this makes SetFrame build the default
            // frame from scratch. Without a frame height SetFrame is not called and the source
            // rectangle stays 0 x 0.
            frameIndex_ = NO_FRAME;
            drawnHeight_ = static_cast<int16_t>(image_->frameHeight);
            SetFrame(image_->GetDefaultPhase());
        } else {
            drawnHeight_ = static_cast<int16_t>(BitmapHeight());
            frameIndex_ = 0;
        }
    } else {
        // No image means full opacity and a zoom of 1024, which is natural size. The drawn size is
        // left as it was.
        state_ = static_cast<uint8_t>((state_ & ~STATE_OPACITY) | 32);
        angle_ = 0;
        zoomX_ = zoomY_ = 1024;
        flags_ = 0;
        frameIndex_ = 0;
    }
    x_ = y_ = z_ = 0;
}

void LAYER_SPRITE::PrepareForDraw() {
    KVBITMAP* bitmap = GetBitmap();
    if (bitmap == nullptr) return;
    bitmap->Decompress();
    const uint32_t flags = bitmap->GetFlags();
    // Bits are only added here, so one set for an earlier bitmap stays until the flag word is
    // changed elsewhere.
    if (flags & KVBITMAP::FLAG_COLOR_KEY) flags_ |= FLAG_COLOR_KEY;
    if ((flags & KVBITMAP::FLAG_ALPHA) && (bitmap->IsCompressed() || bitmap->GetAlphaPlane())) flags_ |= FLAG_ALPHA_PLANE;
}

// --- Frames ---------------------------------------------------------------------

uint16_t LAYER_SPRITE::GetFrameHeight() const { return image_ ? image_->frameHeight : 0; }

int32_t LAYER_SPRITE::GetFrameCount() const {
    if (!image_ || GetBitmap() == nullptr || image_->frameHeight == 0) return 1;
    // A partial frame at the bottom is not counted: 130 rows with frames of 40 give 3.
    return BitmapHeight() / image_->frameHeight;
}

// --- Geometry -------------------------------------------------------------------

SPRITE_RECT LAYER_SPRITE::ComputeRect(int32_t originX, int32_t originY) const {
    SPRITE_RECT rect{x_ - originX, y_ - originY, drawnWidth_, drawnHeight_};
    const uint32_t method = flags_ & TRANSFORM_BITS;
    const uint32_t zoomedWidth = static_cast<uint32_t>(zoomX_) * static_cast<uint32_t>(drawnWidth_);
    const uint32_t zoomedHeight = static_cast<uint32_t>(zoomY_) * static_cast<uint32_t>(drawnHeight_);
    // The tests are for equality, so a combination such as zoom with rotate goes to the branch
    // below. 1024 is scale 1 and 512 rounds: a width of 50 at 1536 gives 75, plus a margin of 2.
    if (method == FLAG_ZOOM || method == FLAG_SMOOTH_ZOOM) {
        rect.width = static_cast<int32_t>((zoomedWidth + 512) >> 10) + 2;
        rect.height = static_cast<int32_t>((zoomedHeight + 512) >> 10) + 2;
    } else if (method != 0) {
        int32_t width = static_cast<int32_t>((zoomedWidth + 512) >> 10);
        int32_t height = static_cast<int32_t>((zoomedHeight + 512) >> 10);
        if (angle_ != 0) {
            // 1/64 degree to 1/131072 of a turn.
            const int32_t theta = static_cast<int32_t>((static_cast<int64_t>(angle_) * 1024 * 364) >> 16);
            int32_t sine = 0;
            int32_t cosine = 0;
            FixedSinFine(sine, theta);
            FixedCosFine(cosine, theta);
            // Only the extent of the turned box matters, so the signs of the quadrant are dropped.
            sine = std::abs(sine);
            cosine = std::abs(cosine);
            // The bounding box is width * cos + height * sin across, and the reverse down. 100 x
            // 40 turned by 90 degrees becomes about 40 x 100.
            const int64_t turnedWidth = (int64_t{ScaleBy(width, cosine)} + ScaleBy(height, sine) + 0x8000) >> 16;
            const int64_t turnedHeight = (int64_t{ScaleBy(width, sine)} + ScaleBy(height, cosine) + 0x8000) >> 16;
            width = static_cast<int32_t>(turnedWidth);
            height = static_cast<int32_t>(turnedHeight);
        }
        rect.width = width + 3;
        rect.height = height + 3;
        // These methods centre the rectangle on the position and return before the alignment flags
        // are read. A box of 43 x 103 starts 21 left of the position and 51 above it.
        rect.x -= rect.width >> 1;
        rect.y -= rect.height >> 1;
        return rect;
    }
    // With both bits of an axis set neither branch runs, and the position stays the left or top
    // edge. Centring a width of 20 makes it 21 and moves x back by 10.
    const uint32_t horizontal = flags_ & (FLAG_ALIGN_RIGHT | FLAG_ALIGN_CENTRE_X);
    if (horizontal == FLAG_ALIGN_RIGHT) {
        rect.x -= rect.width;
    } else if (horizontal == FLAG_ALIGN_CENTRE_X) {
        rect.width += 1;
        rect.x -= rect.width >> 1;
    }
    const uint32_t vertical = flags_ & (FLAG_ALIGN_BOTTOM | FLAG_ALIGN_CENTRE_Y);
    if (vertical == FLAG_ALIGN_BOTTOM) {
        rect.y -= rect.height;
    } else if (vertical == FLAG_ALIGN_CENTRE_Y) {
        rect.height += 1;
        rect.y -= rect.height >> 1;
    }
    return rect;
}

platform::RECT LAYER_SPRITE::GetRect(int32_t originX, int32_t originY) const {
    const SPRITE_RECT rect = ComputeRect(originX, originY);
    return platform::RECT{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

bool LAYER_SPRITE::HitTest(int32_t px, int32_t py, int32_t originX, int32_t originY) const {
    const SPRITE_RECT rect = ComputeRect(originX, originY);
    // The right and bottom edges are exclusive, so a width of 0 is never hit.
    if (px < rect.x || px >= rect.x + rect.width || py < rect.y) return false;
    return rect.height == 0 || py < rect.y + rect.height;
}

bool LAYER_SPRITE::HitTestPixel(int32_t px, int32_t py, int32_t originX, int32_t originY) const {
    if (!HitTest(px, py, originX, originY)) return false;
    if (flags_ & TRANSFORM_BITS) return true;
    KVBITMAP* bitmap = GetBitmap();
    if (bitmap == nullptr) return false;
    const SPRITE_RECT rect = ComputeRect(originX, originY);
    px -= rect.x;
    py -= rect.y;
    if (flags_ & FLAG_RESIZED) {
        // Maps a stretched pixel back to the bitmap. With a bitmap 100 wide, drawn at 160 and an
        // axis of 50, column 30 stays 30, column 80 falls on the repeated column 50, and column
        // 120 becomes 60.
        if (px >= axisX_) px = std::max<int32_t>(axisX_, px + bitmap->GetWidth() - drawnWidth_);
        if (py >= axisY_) py = std::max<int32_t>(axisY_, py + GetFrameHeight() - drawnHeight_);
    }
    const int32_t row = py + source_.y;
    const int32_t column = px + source_.x;
    // The rectangle can reach past the bitmap, since centring adds a pixel and a height of 0
    // leaves the bottom open. This test keeps the reads below inside the planes.
    if (row < 0 || column < 0 || row >= bitmap->GetHeight() || column >= bitmap->GetWidth()) return false;
    if (bitmap->IsCompressed()) return bitmap->ReadCompressedPixel(column, row) != rgb565::TRANSPARENT_COLOR;
    const uint16_t* colours = bitmap->GetColorPlane();
    if (colours == nullptr) return false;
    // The pitch counts pixels, not bytes, and the same index serves the colour and alpha planes.
    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(bitmap->GetPitch()) + static_cast<size_t>(column);
    if (colours[at] == rgb565::TRANSPARENT_COLOR) return false;
    const uint8_t* alphas = bitmap->GetAlphaPlane();
    // Only an alpha of exactly 0 misses; a faint pixel still counts as hit. Without the flag the
    // alpha plane is ignored.
    return !((flags_ & FLAG_ALPHA_PLANE) && alphas && alphas[at] == 0);
}
