// LAYER_SPRITE: one picture in a sprite layer: a frame of the bitmap of a
// SPRITE_IMAGE (shared through the sprite-image cache, or private), placed
// at a 16-bit position with a z order, drawn at its own size, optionally
// zoomed, rotated, aligned, translucent or hidden.
//
// Change protocol: before a visible change, a sprite in a layer whose
// changed mark is clear has the layer add its current area to the dirty
// region; the mark is then set, and the layer's Update adds the new area
// and clears it. So each frame invalidates the first old area and the last
// new one. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "graphics/core/sprite_animation.h"
#include "graphics/core/sprite_image_hold.h"
#include "platform/window_types.h"

class KVBITMAP;
class SPRITE_LAYER;

// {x, y, width, height} on the screen.
struct SPRITE_RECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The part of the bitmap that is drawn.
struct SOURCE_RECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

class LAYER_SPRITE {
public:
    // Flag bits.
    static constexpr uint32_t FLAG_TRANSLUCENT = 0x1;
    static constexpr uint32_t FLAG_ALPHA_PLANE = 0x2;
    static constexpr uint32_t FLAG_HALF_BLEND = 0x4;
    static constexpr uint32_t FLAG_COLOR_KEY = 0x10;
    static constexpr uint32_t FLAG_ZOOM = 0x20;
    static constexpr uint32_t FLAG_ROTATE = 0x40;
    static constexpr uint32_t FLAG_TRANSFORM = 0x80;
    static constexpr uint32_t FLAG_SMOOTH_ZOOM = 0x100;
    static constexpr uint32_t FLAG_RESIZED = 0x200;
    static constexpr uint32_t FLAG_ADD = 0x1000;
    static constexpr uint32_t FLAG_SUBTRACT = 0x2000;
    static constexpr uint32_t FLAG_ADD_OR_SUBTRACT = 0x4000;
    static constexpr uint32_t FLAG_ALIGN_BOTTOM = 0x1000000;
    static constexpr uint32_t FLAG_ALIGN_RIGHT = 0x2000000;
    static constexpr uint32_t FLAG_ALIGN_CENTRE_X = 0x4000000;
    static constexpr uint32_t FLAG_ALIGN_CENTRE_Y = 0x8000000;
    static constexpr uint32_t FLAG_HIDDEN = 0x80000000u;
    // The bits that select the drawing method.
    static constexpr uint32_t TRANSFORM_BITS = 0x1E0;
    // State byte: opacity 0..32, the changed mark, the loaded bit.
    static constexpr uint8_t STATE_OPACITY = 0x3F;
    static constexpr uint8_t STATE_CHANGED = 0x40;
    static constexpr uint8_t STATE_LOADED = 0x80;
    // A frame index that names no frame yet.
    static constexpr uint8_t NO_FRAME = 255;

    // An empty sprite whose loaded bit is the argument.
    explicit LAYER_SPRITE(bool loaded = false);
    // An unloaded sprite that keeps a copy of the bitmap name.
    explicit LAYER_SPRITE(const char* name);
    // A new sprite made by CopyFrom (other): its loaded bit is the other's,
    // or the given one.
    static std::unique_ptr<LAYER_SPRITE> ConstructCopy(const LAYER_SPRITE& other);
    static std::unique_ptr<LAYER_SPRITE> ConstructCopy(const LAYER_SPRITE& other, bool loaded);
    // Leaves its layer (invalidating its area), gives its image back and
    // tells the sprite drawer that it goes.
    virtual ~LAYER_SPRITE();
    LAYER_SPRITE(const LAYER_SPRITE&) = delete;
    LAYER_SPRITE& operator=(const LAYER_SPRITE&) = delete;

    // --- Setters (each follows the change protocol) ---
    // A changed z moves the sprite to its new place in the layer's list.
    void SetPosition(int16_t x, int16_t y, int16_t z);
    // angle: degrees in 16.16 fixed point; stored in 1/64 degree (>> 10).
    void SetAngle(int32_t angle);
    // Always adds the current area, whatever the changed mark says.
    void SetZoom(uint16_t x, uint16_t y);
    void SetVisible(bool on);
    void SetFlags(uint32_t bits);
    void ClearFlags(uint32_t bits);
    // Opacity 0..32 (the low 6 bits are kept).
    void SetAlpha(uint8_t value);
    // -1 picks a random frame; a frame out of range is frame 0.
    void SetFrame(int32_t index);
    // Sets the frame height of the image (of every sprite sharing it) and
    // the drawn height, then selects the current frame again.
    void SetFrameHeight(uint16_t height);
    // Draws only that part of the current frame (y relative to the frame),
    // cut to the frame; the drawn size becomes its size.
    void SetSourceRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Runs the protocol; the sprite's layer.
    SPRITE_LAYER* Invalidate();
    // A part of the current frame in bitmap pixels (for canvases that draw
    // into the bitmap): only while in a layer and not yet marked.
    void InvalidatePart(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Stretches the sprite to width x height around the axes (-1: the
    // bitmap width or the frame height; axis 0: the image's default, else
    // the middle; negative: from the end). The natural size clears bit 9.
    void SetSize(int32_t width, int32_t height, int32_t axisX, int32_t axisY);
    // The position's fraction in 1/256 pixel, for the free transform.
    void SetSubPixel(uint8_t x, uint8_t y);
    // Takes the bitmap in a new image made by the sprite-image cache
    // (registered there when shared; its bitmap given back to the bitmap
    // cache when cached), releasing the present image, then ResetFromImage.
    void SetBitmap(KVBITMAP* bitmap, bool shared, bool cached);
    // Takes the defaults of the image (or those of no image); the position
    // becomes 0, 0, 0.
    void ResetFromImage();
    // Gives the present image back and forgets it.
    void ReleaseImage() { DropImage(); }
    // Takes a record of the sprite-image cache whose use is counted for
    // this sprite (the present image is given back) with its defaults as
    // ResetFromImage does; keepPosition leaves the position alone.
    void TakeSharedImage(SPRITE_IMAGE* image, bool keepPosition);
    // --- Loading by name ---
    // Nothing when loaded. A name "?|w|h[|colour[|alpha]]" makes a
    // rectangle (the colour shifted by the hue, the size doubled when
    // images are doubled; fewer than two parts load nothing); any other
    // name goes to the installed image opener. Once loaded the drawn
    // height is the frame height and the frame index is kept.
    void LoadBitmap();
    // Gives the present image back and shows the image of the path from
    // the sprite-image cache (load flags: the hue, doubled, option) with its
    // defaults, keeping position and animation. A missing image answers
    // false, or ends the program through the file-open failure exit when it
    // must exist.
    bool LoadImageByPath(const WSTRING& path, bool mustExist, bool doubled, bool option);
    // Gives the present image back and shows a new shared image of the
    // named bitmap (SPRITE_IMAGE_CACHE::CreateImage with the sprite's hue,
    // the frame count as there) with its defaults; keepPosition leaves the
    // position alone. False, with no image left, when it does not load.
    bool ShowBitmapImage(const WSTRING& name, bool doubled, bool option, int32_t frameCount, bool keepPosition);
    // A loaded sprite with a name gives its image back and is unloaded.
    void UnloadBitmap();
    // A new hue reloads a loaded sprite's image (hue is part of the key).
    void SetHue(int8_t hue);
    // Makes the image the sprite's own before it is recoloured to hue, so
    // that the image shared through the cache keeps its colours.
    void PrepareHue(int8_t hue);
    // --- Frame sequences ---
    // Starts the image's sequence of that name (names compare byte for
    // byte), or queues it behind the running one; an unknown name only
    // drops the queued one.
    void StartAnimation(const char* name);
    // The running sequence ends after its loop pass and its outro.
    void StopAnimation();
    // Moves the sequence on by dt time units and shows its frame; 1 when
    // the sequence ended with nothing after it. Time passing without an
    // image is kept for the next call that finds one.
    int32_t AdvanceAnimation(uint32_t dt);
    const SPRITE_ANIMATION_STATE* GetAnimationState() const { return animation_.get(); }

    // --- Images made or changed in place ---
    // A new width x height bitmap taken as a shared, cached image: with
    // alpha, colour and alpha planes filled with colour (0 without) and
    // alpha, the opacity and default opacity becoming alpha and flag bit 1
    // set; without alpha a colour plane of colour (0 without) only.
    void CreateRectangle(int32_t width, int32_t height, bool hasColour, uint16_t colour, bool hasAlpha,
                         uint8_t alpha);
    // A width x height bitmap of colour with a fully transparent alpha
    // plane, ready to be drawn into; the flag word becomes exactly bit 1.
    void CreateSolid(int32_t width, int32_t height, uint16_t colour, bool shared);
    // Shares the other's image (a shared one, or one whose bitmap is not
    // cached; a cached entry gets one more use) or takes a private clone,
    // then its hue, loaded bit, flags, frame, stretch, record and opacity.
    // Position, z, angle and zoom come from the image.
    void CopyFrom(const LAYER_SPRITE& other);
    // Rescales the bitmap with its frames to width x height (never taller
    // without enlarge); the frame height follows, and the drawn size.
    void ResizeBitmap(int32_t width, int32_t height, bool enlarge);
    // Composites the source's current frame into this sprite's bitmap at
    // (x, y) of the drawn area, weighing the source alpha / divisor (a
    // divisor below 1 counts as 1) against this bitmap's alpha plane. clip:
    // {left, top, right, bottom} narrowing the drawn area, or null. Nothing
    // without an alpha plane here. Both bitmaps are read only inside the
    // sprites' current frames.
    void BlendSprite(const LAYER_SPRITE& source, int32_t x, int32_t y, int32_t divisor,
                     const platform::RECT* clip);
    // Shifts the bitmap's pixels in place to hue (when its hue differs).
    void SetBitmapHue(int8_t hue);
    // Before drawing: a compressed bitmap is expanded; the bitmap's colour
    // key sets flag bit 4 and its alpha values flag bit 1.
    void PrepareForDraw();
    // Replaces the flag word without the change protocol: the drawer's
    // adjustments, which change nothing on the screen by themselves.
    void SetFlagsQuietly(uint32_t flags) { flags_ = flags; }

    // --- Queries ---
    SPRITE_RECT ComputeRect(int32_t originX, int32_t originY) const;
    platform::RECT GetRect(int32_t originX, int32_t originY) const;
    // Inside the rectangle; a height of 0 leaves the bottom open.
    bool HitTest(int32_t px, int32_t py, int32_t originX, int32_t originY) const;
    // Inside and on a visible pixel (transformed sprites: the rectangle).
    bool HitTestPixel(int32_t px, int32_t py, int32_t originX, int32_t originY) const;
    uint16_t GetFrameHeight() const;
    int32_t GetFrameCount() const;

    uint32_t GetFlags() const { return flags_; }
    bool IsHidden() const { return (flags_ & FLAG_HIDDEN) != 0; }
    uint8_t GetAlpha() const { return state_ & STATE_OPACITY; }
    bool IsChanged() const { return (state_ & STATE_CHANGED) != 0; }
    bool IsLoaded() const { return (state_ & STATE_LOADED) != 0; }
    int16_t GetX() const { return x_; }
    int16_t GetY() const { return y_; }
    int16_t GetZ() const { return z_; }
    int16_t GetAngle() const { return angle_; }
    uint16_t GetZoomX() const { return zoomX_; }
    uint16_t GetZoomY() const { return zoomY_; }
    int16_t GetDrawnWidth() const { return drawnWidth_; }
    int16_t GetDrawnHeight() const { return drawnHeight_; }
    int16_t GetAxisX() const { return axisX_; }
    int16_t GetAxisY() const { return axisY_; }
    uint8_t GetSubX() const { return subX_; }
    uint8_t GetSubY() const { return subY_; }
    uint8_t GetFrameIndex() const { return frameIndex_; }
    int8_t GetHue() const { return hue_; }
    const SOURCE_RECT& GetSourceRect() const { return source_; }
    SPRITE_IMAGE* GetImage() const { return image_.Get(); }
    KVBITMAP* GetBitmap() const;
    SPRITE_LAYER* GetLayer() const { return layer_; }
    const CSTRING& GetName() const { return name_; }
    bool IsSharedImage() const { return image_.IsCounted(); }
    void* GetAttachedData() const { return ownerData_; }
    void SetAttachedData(void* data) { ownerData_ = data; }
    const std::array<int32_t, 6>* GetAttachedRecord() const { return attached_.get(); }

private:
    friend class SPRITE_LAYER;

    // The protocol: the current area to the layer unless marked, then mark.
    void MarkChanged();
    // Gives the present image back as its hold says and forgets it.
    void DropImage() { image_.Reset(); }
    int32_t BitmapWidth() const;
    int32_t BitmapHeight() const;

    uint32_t flags_ = 0;
    SPRITE_IMAGE_HOLD image_;
    SPRITE_LAYER* layer_ = nullptr;  // the layer that lists the sprite, borrowed
    void* ownerData_ = nullptr;
    std::unique_ptr<std::array<int32_t, 6>> attached_;
    std::unique_ptr<SPRITE_ANIMATION_STATE> animation_;
    SOURCE_RECT source_{0, 0, 0, 0};
    int16_t x_ = 0;
    int16_t y_ = 0;
    int16_t z_ = 0;
    uint8_t subX_ = 0;
    uint8_t subY_ = 0;
    int16_t drawnWidth_ = 0;
    int16_t drawnHeight_ = 0;
    int16_t axisX_ = 0;
    int16_t axisY_ = 0;
    int16_t angle_ = 0;
    uint16_t zoomX_ = 1024;
    uint16_t zoomY_ = 1024;
    uint8_t state_ = 0;
    CSTRING name_;
    int8_t hue_ = 0;
    uint8_t frameIndex_ = 0;
};
