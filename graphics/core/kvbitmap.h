// KVBITMAP: the system's raster image. A bitmap holds either a 16-bit RGB565
// colour plane (with an optional alpha plane of 0..32 values, same stride),
// or, when compressed, the data block of the run-length format:
//
//   palette       palette count little-endian RGB565 entries
//   alpha table   palette count bytes, only with FLAG_ALPHA
//   row lengths   one byte per source row, 0xFF + two bytes big-endian
//   rows          the codes of each row
//
// plus a row table of offsets into the block, one per source row. Row codes:
// 0 one transparent pixel; 1..252 one pixel of palette[base + code];
// 253 lo hi moves the base to lo + 256 hi; 254 index n a run of n pixels of
// palette[base + index]; 255 n a run of n transparent pixels.
//
// Bitmaps are object-cache objects: the size they report is 120 (the
// object) + colour bytes + alpha bytes + row-table bytes, kept up to date by
// every operation that changes a plane, the row table, the size or the
// compressed flag. Bitmaps are used on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/core/plane_memory.h"
#include "kvcore/implementation/cacheobj.h"

class FILE_STREAM;
struct PIXEL_FILTER;

// Where drawing into a bitmap's colour plane goes (DescribeAsTarget).
struct BITMAP_TARGET {
    int32_t bitsPerPixel;
    int32_t bytesPerPixel;
    int32_t rowBytes;
    uint16_t* pixels;
    int32_t reserved[2];
    int32_t width;
    int32_t height;
};

// The clip that goes with a BITMAP_TARGET: four zero words, then the size.
struct BITMAP_CLIP {
    int32_t reserved[4];
    int32_t width;
    int32_t height;
};

class KVBITMAP : public CACHEOBJ {
public:
    // Flag bits.
    static constexpr uint32_t FLAG_ALPHA = 0x1;       // alpha plane, or alpha table when compressed
    static constexpr uint32_t FLAG_FILE_BIT1 = 0x2;   // carried from the run-length file, not read here
    static constexpr uint32_t FLAG_COLOR_KEY = 0x4;   // pixels of 0xF81F are transparent
    static constexpr uint32_t FLAG_COMPRESSED = 0x1000000;
    static constexpr uint32_t FLAG_DOUBLED = 0x2000000;  // compressed; each source pixel is 2 x 2

    // What the object itself counts, whatever its real size.
    static constexpr uint32_t OBJECT_BYTES = 120;

    // An empty bitmap: no planes, flags 0, sizes 0, hue 0, id -1/-1,
    // accounted 120.
    KVBITMAP();
    // A transient bitmap that is never accounted (size 0 for its life).
    struct UNACCOUNTED {};
    explicit KVBITMAP(UNACCOUNTED);
    // Tells the sprite drawer that the bitmap goes, then frees the planes.
    ~KVBITMAP() override;

    uint32_t GetFlags() const { return flags_; }
    bool IsCompressed() const { return (flags_ & FLAG_COMPRESSED) != 0; }
    int16_t GetWidth() const { return width_; }
    int16_t GetHeight() const { return height_; }
    int16_t GetPitch() const { return pitch_; }
    int8_t GetHue() const { return hue_; }
    uint16_t GetPaletteCount() const { return paletteCount_; }
    uint32_t GetDataSize() const { return dataSize_; }
    uint32_t GetColorBytes() const { return colorBytes_; }
    uint32_t GetAlphaBytes() const { return alphaBytes_; }
    uint32_t GetRowTableBytes() const { return rowTableBytes_; }
    // 120 + the three parts; what the cache is told (0 when unaccounted).
    uint32_t GetAccountedTotal() const { return total_; }
    bool IsAccounted() const { return accounted_; }

    // The colour plane (pitch x height pixels), null when there is none or
    // the bitmap is compressed.
    uint16_t* GetColorPlane() const;
    // The data block of a compressed bitmap (data size bytes), else null.
    const uint8_t* GetDataBlock() const;
    // The alpha plane (pitch x height values 0..32) or null.
    uint8_t* GetAlphaPlane() const { return alpha_.get(); }
    const uint32_t* GetRowTable() const { return rowTable_.get(); }

    // Stores width and height (not the pitch) and recounts the parts.
    void SetDimensions(int16_t width, int16_t height);
    // New uninitialised planes of width x height (pitch = width); the alpha
    // plane only when asked, else none. Ends a compressed state.
    void CreatePlanes(int16_t width, int16_t height, bool withAlpha);
    // A colour plane filled with colour, no alpha plane.
    void CreateColor(int16_t width, int16_t height, uint16_t colour);
    // Colour plane filled with colour, alpha plane with the low 8 bits of alpha.
    void CreateFilled(int16_t width, int16_t height, uint16_t colour, uint32_t alpha);
    // Fills the planes present (nothing on a compressed bitmap).
    void Fill(uint16_t colour, uint8_t alpha);

    // Take ownership of a colour plane (or, when compressed, the data
    // block), alpha plane or row table; a plane held before is freed. The
    // Detach forms hand the held block back and leave none. An alpha plane
    // stored on a compressed bitmap is not counted.
    void SetColorData(PLANE_PTR<void> block);
    PLANE_PTR<void> DetachColorData();
    void SetAlphaData(PLANE_PTR<uint8_t> plane);
    PLANE_PTR<uint8_t> DetachAlphaData();
    void SetRowTable(PLANE_PTR<uint32_t> table);
    void SetDataSize(uint32_t bytes);
    void SetPaletteCount(uint16_t count);
    void SetPitch(int16_t pitch) { pitch_ = pitch; }
    // Replaces the flag word and recounts the parts.
    void SetFlags(uint32_t flags);

    // Reads a run-length file ("RL", 12-byte header, then the data block)
    // from the stream's start into this empty bitmap, which stays
    // compressed; doubled reports twice the header's size. Every part is
    // checked before it is kept: the header, sizes 1..32767 (also when
    // doubled), the palette, alpha and row-length tables inside the block,
    // every row inside it, and each row's codes adding up to exactly the
    // width with every entry inside the palette. False on damage or a short
    // read, with the bitmap left empty; the stream is at 0 either way.
    bool ReadCompressed(FILE_STREAM& stream, bool doubled);
    // Expands a compressed bitmap into a colour and an alpha plane. Damaged
    // data never leads outside the block, the palette or the planes: the
    // rest of a row whose codes run out, overshoot or name an entry beyond
    // the palette stays transparent. Nothing changes when the planes
    // cannot be allocated.
    void Decompress();
    // The colour of pixel (x, y) of a compressed bitmap, read from its row
    // codes without expanding them; 0xF81F for a transparent pixel, one the
    // codes do not reach and one outside the bitmap. Also 0xF81F for a
    // bitmap that is not compressed.
    uint16_t ReadCompressedPixel(int32_t x, int32_t y) const;
    // Decodes output row y of a compressed bitmap into width colours and
    // alphas, as Decompress would, except that transparent codes write the
    // alpha transparentAlpha. False (nothing written) when the bitmap is not
    // compressed or y lies outside.
    bool DecodeRow(int32_t y, uint16_t* colours, uint8_t* alphas, uint8_t transparentAlpha) const;
    // Rescales to width x height (Algorithms of the bitmap resampling):
    // never larger without enlarge; replicates by whole factors first when
    // enlarging, then resamples bilinearly. Zero sizes or the current size
    // change nothing.
    void Resize(int32_t width, int32_t height, bool enlarge);
    // A horizontally wrapped window: width columns from column start, the
    // image repeated after gap columns (colour 0, alpha 0). Null when start
    // lies outside 0 .. width + gap or the window is empty. The result is
    // never accounted.
    std::unique_ptr<KVBITMAP> CutWrapped(int32_t width, int32_t start, int32_t gap);
    // Shifts every colour (the palette when compressed) by hue, unless hue
    // is the stored one; shifts add up.
    void SetHue(int8_t hue);
    // Runs every colour (the palette when compressed) through the filter.
    void ApplyFilter(const PIXEL_FILTER& filter);
    // A deep copy, accounted, not in any cache.
    std::unique_ptr<KVBITMAP> Clone() const;
    // Takes the other bitmap's pixels, sizes and counted bytes; the other
    // keeps no planes.
    void TakeOver(KVBITMAP& other);
    void DescribeAsTarget(BITMAP_TARGET* target, BITMAP_CLIP* clip) const;

private:
    // Recounts the parts from the planes present and reports the total.
    void UpdateAccounting();
    void ForgetPlanes();
    void EndCompressedState();
    // Calls visit(colour) for every palette entry or pixel and stores the
    // result.
    template <typename VISIT>
    void MapColours(VISIT visit);

    uint32_t flags_ = 0;
    PLANE_PTR<void> color_;
    PLANE_PTR<uint8_t> alpha_;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t pitch_ = 0;
    int8_t hue_ = 0;
    bool accounted_ = true;
    uint32_t total_ = OBJECT_BYTES;
    uint32_t colorBytes_ = 0;
    uint32_t alphaBytes_ = 0;
    uint32_t rowTableBytes_ = 0;
    uint16_t paletteCount_ = 0;
    uint32_t dataSize_ = 0;
    PLANE_PTR<uint32_t> rowTable_;
};
