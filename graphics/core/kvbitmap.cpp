/*
 * Holds a bitmap either as 16-bit pixels with an optional alpha plane or as one compressed block
 * with a row table. Both forms keep their colour data in color_, and the flags decide how it is
 * read. Methods that change the planes, the size or the flags end in UpdateAccounting, which
 * reports the new byte count to the cache object base. The sprite drawer is told to forget the
 * bitmap before its planes are freed on destruction or replaced in TakeOver.
 */
#include "graphics/core/kvbitmap.h"

#include <algorithm>
#include <cstring>

#include "basic/text_convert.h"
#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/pixel_filter.h"
#include "graphics/core/sprite_drawer.h"
#include "kvcore/implementation/program_director.h"

namespace {

// Zero for an empty or negative size, so the callers need no test of their own before allocating
// or looping.
size_t Area(int32_t pitch, int32_t height) {
    return pitch > 0 && height > 0 ? static_cast<size_t>(pitch) * static_cast<size_t>(height) : 0;
}

// Fills count 16-bit units (Fill16 takes a signed count).
void FillUnits(uint16_t* units, uint16_t value, size_t count) {
    while (count > 0) {
        const int32_t part = count > 0x40000000u ? 0x40000000 : static_cast<int32_t>(count);
        // The next part starts at the pointer Fill16 returns.
        units = Fill16(units, value, part);
        count -= static_cast<size_t>(part);
    }
}

}  // namespace

KVBITMAP::KVBITMAP() : CACHEOBJ(OBJECT_BYTES) {}

// Starts at size 0, and the cleared accounted_ makes UpdateAccounting stop before it reports a
// size.
KVBITMAP::KVBITMAP(UNACCOUNTED) : CACHEOBJ(0), accounted_(false), total_(0) {}

KVBITMAP::~KVBITMAP() {
    // Until the last phase the bitmap cache drops the name of a bitmap it
    // held, so that the name gets a new ticket when it is asked for again.
    KVBITMAP_CACHE_TYPE* cacheType = PeekBitmapCacheType();
    if (cacheType && cacheType->MayHaveTicket(this)) {
        PROGRAM_DIRECTOR* director = GetProgramDirector();
        if (director == nullptr || director->GetCurrentPhase() < PHASE_CAN_DESTROY) cacheType->Forget(GetIdLow());
    }
    // The planes are members and are freed after this body, so the drawer hears of it while they
    // still exist.
    ForgetPlanes();
}

void KVBITMAP::ForgetPlanes() {
    if (ISPRITE_DRAWER* drawer = GetSpriteDrawer()) drawer->ForgetBitmap(this);
}

// This and GetDataBlock read the same pointer, and at most one of them gives it out. Callers thus
// cannot take compressed bytes for pixels.
uint16_t* KVBITMAP::GetColorPlane() const {
    return IsCompressed() ? nullptr : static_cast<uint16_t*>(color_.get());
}

const uint8_t* KVBITMAP::GetDataBlock() const {
    return IsCompressed() ? static_cast<const uint8_t*>(color_.get()) : nullptr;
}

// Works from the current fields, so it has to run after they change. A plain 100 x 50 bitmap with
// alpha and no row table counts 10000 + 5000 bytes plus OBJECT_BYTES.
void KVBITMAP::UpdateAccounting() {
    const size_t area = Area(width_, height_);
    if (IsCompressed()) colorBytes_ = dataSize_;
    else colorBytes_ = color_ ? static_cast<uint32_t>(area * 2) : 0;
    alphaBytes_ = alpha_ && !IsCompressed() ? static_cast<uint32_t>(area) : 0;
    rowTableBytes_ = rowTable_ && height_ > 0 ? 4u * static_cast<uint32_t>(height_) : 0;
    if (!accounted_) return;
    total_ = OBJECT_BYTES + colorBytes_ + alphaBytes_ + rowTableBytes_;
    SetSize(total_);
}

// Leaves color_ in place and does not recount. The caller has to replace the block and then call
// UpdateAccounting, as CreatePlanes does.
void KVBITMAP::EndCompressedState() {
    flags_ &= ~(FLAG_COMPRESSED | FLAG_DOUBLED);
    rowTable_.reset();
    paletteCount_ = 0;
    dataSize_ = 0;
}

// The planes and pitch_ stay as they are, so the length of a row in memory does not change.
void KVBITMAP::SetDimensions(int16_t width, int16_t height) {
    width_ = width;
    height_ = height;
    UpdateAccounting();
}

void KVBITMAP::CreatePlanes(int16_t width, int16_t height, bool withAlpha) {
    // The compressed flag has to go first, or the new plane would be read and counted as a data
    // block.
    EndCompressedState();
    width_ = width;
    height_ = height;
    pitch_ = width;
    const size_t area = Area(width, height);
    color_.reset(AllocPlaneBytes(area * 2));
    alpha_ = withAlpha ? AllocPlane<uint8_t>(area) : nullptr;
    UpdateAccounting();
}

void KVBITMAP::CreateColor(int16_t width, int16_t height, uint16_t colour) {
    CreatePlanes(width, height, false);
    Fill(colour, 0);
}

void KVBITMAP::CreateFilled(int16_t width, int16_t height, uint16_t colour, uint32_t alpha) {
    CreatePlanes(width, height, true);
    Fill(colour, static_cast<uint8_t>(alpha));
}

void KVBITMAP::Fill(uint16_t colour, uint8_t alpha) {
    // A compressed block holds a palette and packed data, which a fill would destroy.
    if (IsCompressed()) return;
    const size_t area = Area(pitch_, height_);
    if (color_) FillUnits(static_cast<uint16_t*>(color_.get()), colour, area);
    if (alpha_) std::memset(alpha_.get(), alpha, area);
}

// Takes ownership of the block, whose meaning depends on the flags. The setters that affect the
// byte count each recount, so they may come in any order and the last one leaves the right total.
void KVBITMAP::SetColorData(PLANE_PTR<void> block) {
    color_ = std::move(block);
    UpdateAccounting();
}

PLANE_PTR<void> KVBITMAP::DetachColorData() {
    PLANE_PTR<void> block = std::move(color_);
    UpdateAccounting();
    return block;
}

void KVBITMAP::SetAlphaData(PLANE_PTR<uint8_t> plane) {
    alpha_ = std::move(plane);
    UpdateAccounting();
}

PLANE_PTR<uint8_t> KVBITMAP::DetachAlphaData() {
    PLANE_PTR<uint8_t> plane = std::move(alpha_);
    UpdateAccounting();
    return plane;
}

void KVBITMAP::SetRowTable(PLANE_PTR<uint32_t> table) {
    rowTable_ = std::move(table);
    UpdateAccounting();
}

void KVBITMAP::SetDataSize(uint32_t bytes) {
    dataSize_ = bytes;
    UpdateAccounting();
}

// No recount is needed, since the palette lies inside the data block and dataSize_ already covers
// it.
void KVBITMAP::SetPaletteCount(uint16_t count) { paletteCount_ = count; }

void KVBITMAP::SetFlags(uint32_t flags) {
    flags_ = flags;
    UpdateAccounting();
}

// Passes each stored colour through visit and writes the result back. For a compressed bitmap only
// the palette at the start of the block changes, which recolours the picture without unpacking it.
// Plain bitmaps are processed over the full pitch.
template <typename VISIT>
void KVBITMAP::MapColours(VISIT visit) {
    if (IsCompressed()) {
        uint8_t* block = static_cast<uint8_t*>(color_.get());
        if (block == nullptr) return;
        // Bounded by the block as well: a count of 256 with 300 bytes of data visits 150 entries.
        const uint32_t entries = std::min<uint32_t>(paletteCount_, dataSize_ / 2);
        for (uint32_t i = 0; i < entries; ++i) {
            // Entries are stored low byte first and put together bytewise, so the block needs no
            // 16-bit alignment.
            const uint16_t c = static_cast<uint16_t>(block[2 * i] | (block[2 * i + 1] << 8));
            const uint16_t shifted = visit(c);
            block[2 * i] = static_cast<uint8_t>(shifted);
            block[2 * i + 1] = static_cast<uint8_t>(shifted >> 8);
        }
        return;
    }
    uint16_t* pixels = static_cast<uint16_t*>(color_.get());
    if (pixels == nullptr) return;
    const size_t area = Area(pitch_, height_);
    for (size_t i = 0; i < area; ++i) pixels[i] = visit(pixels[i]);
}

void KVBITMAP::SetHue(int8_t hue) {
    // The stored colours are overwritten, so without this test a repeated call with the same hue
    // would turn them again.
    if (hue == hue_) return;
    hue_ = hue;
    MapColours([hue](uint16_t c) { return ShiftHue565(c, hue); });
}

void KVBITMAP::ApplyFilter(const PIXEL_FILTER& filter) {
    MapColours([&filter](uint16_t c) { return filter.Apply(c); });
}

// The copy owns planes of its own. A plane that cannot be allocated stays null in the copy while
// the other fields are still set, so callers have to check the planes they need.
std::unique_ptr<KVBITMAP> KVBITMAP::Clone() const {
    std::unique_ptr<KVBITMAP> copy(new KVBITMAP());
    copy->flags_ = flags_;
    copy->width_ = width_;
    copy->height_ = height_;
    copy->pitch_ = pitch_;
    copy->hue_ = hue_;
    copy->paletteCount_ = paletteCount_;
    copy->dataSize_ = dataSize_;
    if (IsCompressed()) {
        if (rowTable_ && height_ > 0) {
            // A doubled bitmap has one table entry for two rows of height, so a height of 100
            // copies 50 entries.
            const size_t rows = static_cast<size_t>(height_) >> ((flags_ & FLAG_DOUBLED) ? 1 : 0);
            copy->rowTable_ = AllocPlane<uint32_t>(rows);
            if (copy->rowTable_) std::memcpy(copy->rowTable_.get(), rowTable_.get(), rows * 4);
        }
        if (color_) {
            copy->color_.reset(AllocPlaneBytes(dataSize_));
            if (copy->color_) std::memcpy(copy->color_.get(), color_.get(), dataSize_);
        }
    } else {
        const size_t area = Area(pitch_, height_);
        if (color_) {
            copy->color_.reset(AllocPlaneBytes(area * 2));
            if (copy->color_) std::memcpy(copy->color_.get(), color_.get(), area * 2);
        }
        if (alpha_) {
            copy->alpha_ = AllocPlane<uint8_t>(area);
            if (copy->alpha_) std::memcpy(copy->alpha_.get(), alpha_.get(), area);
        }
    }
    copy->UpdateAccounting();
    return copy;
}

void KVBITMAP::TakeOver(KVBITMAP& other) {
    // Without this test the resets below would free the bitmap's own planes before they could be
    // moved.
    if (&other == this) return;
    // Has to come before the resets, while the old planes still exist.
    ForgetPlanes();
    rowTable_.reset();
    color_.reset();
    alpha_.reset();
    flags_ = other.flags_;
    color_ = std::move(other.color_);
    alpha_ = std::move(other.alpha_);
    rowTable_ = std::move(other.rowTable_);
    width_ = other.width_;
    height_ = other.height_;
    pitch_ = other.pitch_;
    hue_ = other.hue_;
    paletteCount_ = other.paletteCount_;
    dataSize_ = other.dataSize_;
    // The other keeps nothing to count.
    other.dataSize_ = 0;
    other.paletteCount_ = 0;
    // The other bitmap keeps its size and flags but has null planes. With dataSize_ at zero, a
    // compressed one no longer counts the block it gave away.
    other.UpdateAccounting();
    UpdateAccounting();
}

// Meant for uncompressed bitmaps, as the pointer is handed out without a look at the flags. Rows
// are described as width_ pixels long, which matches planes made by CreatePlanes. The target only
// borrows the pixels and becomes stale once the colour plane is replaced.
void KVBITMAP::DescribeAsTarget(BITMAP_TARGET* target, BITMAP_CLIP* clip) const {
    target->bitsPerPixel = 16;
    target->bytesPerPixel = 2;
    target->rowBytes = 2 * width_;
    target->pixels = static_cast<uint16_t*>(color_.get());
    target->reserved[0] = target->reserved[1] = 0;
    target->width = width_;
    target->height = height_;
    for (int32_t& word : clip->reserved) word = 0;
    clip->width = width_;
    clip->height = height_;
}
