// LAYER_SPRITE loading by name, unloading and hue changes.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "basic/text_convert.h"
#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_image_cache.h"
#include "graphics/core/sprite_image_opener.h"
#include "kvcore/implementation/ui_error_log.h"

namespace {

std::atomic<ISPRITE_IMAGE_OPENER*> g_opener{nullptr};

// A decimal part: blanks, an optional minus sign, digits; what follows the
// digits is ignored.
int32_t ReadNumber(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    int64_t value = 0;
    // Clamping after each digit keeps the 64-bit value from overflowing however long the digits
    // run, and its negative still fits 32 bits. "12px" gives 12, a part without digits gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The parts of a "?" name, split at any of '?' and '|', empty parts dropped.
std::vector<int32_t> RectangleParts(const char* name) {
    // The leading '?' closes an empty part, so "?100|50|31" gives 100, 50, 31. Dropped parts shift
    // the later ones: "?100||50" reads as width 100, height 50.
    std::vector<int32_t> parts;
    const char* part = name;
    for (const char* at = name;; ++at) {
        if (*at == '?' || *at == '|' || *at == '\0') {
            if (at > part) parts.push_back(ReadNumber(part, static_cast<size_t>(at - part)));
            if (*at == '\0') break;
            part = at + 1;
        }
    }
    return parts;
}

}  // namespace

ISPRITE_IMAGE_OPENER* GetSpriteImageOpener() { return g_opener.load(); }
void SetSpriteImageOpener(ISPRITE_IMAGE_OPENER* opener) { g_opener.store(opener); }

// Makes the image from the sprite's name: a "?" name is a rectangle given as width, height, colour
// and alpha, another name goes to the opener. The loaded mark is set only once an image is there,
// so a call that failed can be repeated.
void LAYER_SPRITE::LoadBitmap() {
    if (IsLoaded()) return;
    const char* name = name_.GetText();
    if (name == nullptr || name[0] == '\0') return;
    // Remembered because loading may change the frame; it is chosen again at the end.
    const uint8_t frame = frameIndex_;
    ISPRITE_IMAGE_OPENER* opener = GetSpriteImageOpener();
    if (name[0] == '?') {
        const std::vector<int32_t> parts = RectangleParts(name);
        if (parts.size() < 2) return;
        int32_t width = parts[0];
        int32_t height = parts[1];
        // A rectangle too large for a bitmap is not made.
        if (width <= 0 || height <= 0 || width > 0x3FFF || height > 0x3FFF) return;
        uint16_t colour = parts.size() >= 3 ? static_cast<uint16_t>(parts[2]) : 0;
        const bool hasAlpha = parts.size() >= 4;
        const uint8_t alpha = hasAlpha ? static_cast<uint8_t>(parts[3]) : 0;
        if (hue_ != 0) colour = ShiftHue565(colour, hue_);
        // Doubling comes after the size check: the largest side allowed, 0x3FFF or 16383, becomes
        // 32766, which still fits the int16_t sizes in CreateRectangle.
        if (opener && opener->IsDoubled()) {
            width *= 2;
            height *= 2;
        }
        CreateRectangle(width, height, parts.size() >= 3, colour, hasAlpha, alpha);
    } else {
        if (opener == nullptr || !opener->OpenNamedImage(this, WidenLatin1(name_))) return;
    }
    if (!image_) return;
    state_ |= STATE_LOADED;
    drawnHeight_ = static_cast<int16_t>(image_->frameHeight);
    source_ = SOURCE_RECT{0, 0, 0, 0};
    frameIndex_ = NO_FRAME;
    SetFrame(frame);
}

bool LAYER_SPRITE::ShowBitmapImage(const WSTRING& name, bool doubled, bool option, int32_t frameCount,
                                   bool keepPosition) {
    // The old image goes first, so a failed load leaves the sprite without one.
    DropImage();
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    SPRITE_IMAGE* image = cache ? cache->CreateImage(name, doubled, option, frameCount, hue_) : nullptr;
    if (image == nullptr) return false;
    TakeSharedImage(image, keepPosition);
    return true;
}

bool LAYER_SPRITE::LoadImageByPath(const WSTRING& path, bool mustExist, bool doubled, bool option) {
    if (ShowBitmapImage(path, doubled, option, 0, true)) return true;
    if (mustExist) ExitOnFileOpenError(path.GetText() ? path.GetText() : u"");
    return false;
}

void LAYER_SPRITE::UnloadBitmap() {
    // Only an image that LoadBitmap could make again from a name is dropped.
    if (!IsLoaded() || name_.GetText() == nullptr || name_.GetText()[0] == '\0') return;
    DropImage();
    state_ &= static_cast<uint8_t>(~STATE_LOADED);
}

void LAYER_SPRITE::SetHue(int8_t hue) {
    if (hue == hue_) return;
    // Stored before the reload, which reads hue_. A sprite not yet loaded keeps the value for its
    // first load.
    hue_ = hue;
    if (!IsLoaded() || !image_) return;
    UnloadBitmap();
    LoadBitmap();
}

// Readies the bitmap for the hue: it is reloaded by name when its hue differs, and if it still
// differs and hue is not 0, the sprite gets a record and bitmap of its own. The reload uses hue_,
// and no hue is set here.
void LAYER_SPRITE::PrepareHue(int8_t hue) {
    KVBITMAP* bitmap = GetBitmap();
    if (bitmap && bitmap->GetHue() != hue) {
        // Loading may reset the flags, so the sprite's present ones are put back afterwards.
        const uint32_t flags = flags_;
        UnloadBitmap();
        LoadBitmap();
        flags_ = flags;
    }
    if (!IsLoaded()) {
        const uint32_t flags = flags_;
        LoadBitmap();
        flags_ = flags;
    }
    bitmap = GetBitmap();
    if (hue == 0 || bitmap == nullptr || bitmap->GetHue() == hue) return;
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    if (cache == nullptr) return;
    SPRITE_IMAGE_PTR copy(SPRITE_IMAGE::Clone(*image_.Get()).release());
    copy->bitmap = bitmap->Clone().release();
    copy->axisX = image_->axisX;
    copy->axisY = image_->axisY;
    SPRITE_IMAGE* own = copy.get();
    // Register stores the copy with use count 1, and that use becomes this sprite's, so none is
    // added. HoldCounted comes last because it lets go of the old record, from which the copy was
    // read.
    cache->Register(std::move(copy));
    image_.HoldCounted(own);
}
