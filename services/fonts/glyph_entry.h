// GLYPH_ENTRY: one glyph of one TrueType font at one size, scale, style and
// angle, kept in the object cache under its glyph key. The outline is made
// on first use, the bitmap from it on first use; the accounted size follows.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstdint>
#include <memory>
#include <vector>

#include "kvcore/implementation/cacheobj.h"
#include "kvcore/interface/ifont.h"

// The two words of a glyph key: word 0 the glyph index (bits 16-31), the
// scale x 255 (8-15) and the pixel size (0-7); word 1 the provider id
// (24-31), the style byte (16-23) and the angle x 1023 (0-15).
uint32_t MakeGlyphKeyLow(uint32_t glyphIndex, double scale, int32_t pixelSize);
uint32_t MakeGlyphKeyHigh(int32_t provider, uint16_t style, double angle);

// Faux bold strength in 1/64 pixel: -weight x size for a negative weight,
// else weight x 0.01 x size in single precision, truncated.
int32_t FauxBoldStrength(int32_t weight, int32_t pixelSize);
// -1 for characters of right-to-left scripts (the slant leans against the
// writing direction), else +1.
int32_t SlantDirection(char16_t ch);
// The Arabic and Hebrew combining marks, which take no advance.
bool IsZeroAdvanceMark(char16_t ch);

class GLYPH_ENTRY : public CACHEOBJ {
public:
    static constexpr uint32_t BASE_SIZE = 128;

    // face points at the owning font's face field.
    GLYPH_ENTRY(uint32_t keyLow, uint32_t keyHigh, FT_Face* face, char16_t ch);
    ~GLYPH_ENTRY() override;

    // The outline glyph, made on the first call; null when the face has
    // none or FreeType cannot load it.
    FT_Glyph GetOutline();
    // The rendered glyph, made from the outline on the first call; null on
    // failure (the entry stays an outline entry).
    FT_BitmapGlyph GetBitmap();

    char16_t GetChar() const { return char_; }
    int32_t GetAdvanceX() const { return advanceX_; }
    int32_t GetAdvanceY() const { return advanceY_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetLeft() const { return left_; }
    int32_t GetTop() const { return top_; }
    const FT_BBox& GetBox() const { return box_; }
    // The slant matrix's xy applied to the outline (0 without slant).
    FT_Fixed GetSlant() const { return slant_; }
    // The emboldening strength applied (0 without faux bold).
    int32_t GetEmbolden() const { return embolden_; }
    uint32_t GetGlyphIndex() const { return GetIdLow() >> 16; }

    // The outline path in pixels, made once (null until then or when the
    // glyph has none); PathTried says whether it was made or refused.
    const std::shared_ptr<const std::vector<PATH_POINT>>& GetPath() const { return path_; }
    bool IsEvenOdd() const { return evenOdd_; }
    bool PathTried() const { return pathTried_; }
    void SetPath(std::shared_ptr<const std::vector<PATH_POINT>> path, bool evenOdd);
    void RefusePath() { pathTried_ = true; }

private:
    FT_Face* face_;
    FT_Glyph outline_ = nullptr;
    FT_Glyph bitmap_ = nullptr;
    FT_BBox box_{0, 0, 0, 0};
    char16_t char_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t advanceX_ = 0;
    int32_t advanceY_ = 0;
    int32_t lsbDelta_ = 0;
    int32_t rsbDelta_ = 0;
    FT_Fixed slant_ = 0;
    int32_t embolden_ = 0;
    bool failed_ = false;
    std::shared_ptr<const std::vector<PATH_POINT>> path_;
    bool evenOdd_ = false;
    bool pathTried_ = false;
};
