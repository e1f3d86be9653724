// FONT_BASE, the base of every font, and FREETYPE_FONT, a TrueType (or
// other FreeType-readable) face read from a font file. The font is a
// provider of the object cache: its glyphs are GLYPH_ENTRY objects there,
// keyed by index, size, scale, style and angle.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "kvcore/implementation/cacheobj.h"
#include "kvcore/interface/ifont.h"
#include "services/fonts/font_helpers.h"

class FILE_STREAM;
class FREETYPE_ENGINE;
class GLYPH_ENTRY;
class MEMORY_BUFFER;

class FONT_BASE : public I_FONT {
public:
    struct RANGE {
        int32_t first;
        int32_t last;
    };

    explicit FONT_BASE(const WSTRING& name) : name_(name) {}
    const WSTRING& GetFontName() const { return name_; }

    // MeasureGlyphs over a temporary record around the string.
    void MeasureString(FONT_SIZE& result, const WSTRING& string, std::vector<int32_t>* widths,
                       std::vector<int32_t>* advances, int32_t x) override;

    // Inserts the range before the first one that starts after its last
    // character, else at the end.
    void AddFontRange(int32_t first, int32_t last);
    // Whether a range holds the character (ends included); the search
    // starts at the range of the last hit and walks towards the character.
    bool FontHasChar(int32_t ch);
    bool HasRanges() const { return !ranges_.empty(); }
    const std::vector<RANGE>& GetRanges() const { return ranges_; }

protected:
    WSTRING name_;
    // Character ranges of a member of a composite font; empty otherwise.
    std::vector<RANGE> ranges_;
    // The range of the last hit; none (ranges_.size()) at first.
    size_t rangeCursor_ = SIZE_MAX;
};

// The process-wide ellipsis text the font manager publishes; U+2026 until
// it does.
const char16_t* GetEllipsisText();
void SetEllipsisText(const char16_t* text);

class FREETYPE_FONT : public FONT_BASE, public CACHEOBJ_PROVIDER {
public:
    // Style word bits.
    enum : uint16_t {
        STYLE_ITALIC = 0x01,
        STYLE_BOLD = 0x02,
        STYLE_AUTOHINT = 0x08,
        STYLE_QUALITY_SHIFT = 4,
        STYLE_QUALITY_MASK = 0x70,
        STYLE_EMBEDDED_BITMAPS = 0x80,
    };
    // Align styles.
    enum : uint16_t { ALIGN_NONE = 0, ALIGN_FULL = 1, ALIGN_ASCENDER = 2, ALIGN_CAPHEIGHT = 3, ALIGN_LEGACY = 4 };

    explicit FREETYPE_FONT(const WSTRING& name);
    ~FREETYPE_FONT() override;

    // Takes the opened font file over.
    void SetFile(FILE_STREAM* file) { file_ = file; }
    bool IsLazy() const { return (state_ >> 3) & 7; }

    void Load() override;
    FONT_SIZE MeasureGlyphs(TEXT_LAYOUT& text, std::vector<int32_t>* widths, std::vector<int32_t>* advances,
                            int32_t x) override;
    FONT_SIZE Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) override;
    void DrawText(TEXT_LAYOUT& text, FONT_POINT origin, uint32_t flags, uint16_t colour, uint16_t secondColour,
                  int32_t width, int32_t count, std::vector<GLYPH_RECORD>& glyphs) override;
    void GetOutline(FONT_SIZE_D& size, TEXT_LAYOUT& text, int32_t count, std::vector<GLYPH_OUTLINE>& paths) override;
    int32_t GetLineHeight() override;
    int32_t GetAlignHeight() override { return alignHeight_; }
    double GetSpaceAdvance(int32_t unused) override;
    int32_t GetEllipsisAdvance() override;
    void SetSize(int32_t pixels) override;
    void SetScale(double scale) override;
    void SetAngle(double radians) override;
    void SetItalic(bool on) override { SetStyleBit(STYLE_ITALIC, on); }
    void SetBold(bool on) override { SetStyleBit(STYLE_BOLD, on); }
    void SetStyle(uint16_t style) override;
    uint16_t GetOptions() override { return style_; }
    double GetScale() override { return scale_; }
    double GetAngle() override { return angle_; }
    bool IsItalic() override { return style_ & STYLE_ITALIC; }
    bool IsBold() override { return style_ & STYLE_BOLD; }
    int32_t GetUnderlinePosition() override;
    uint16_t GetStyle() override { return style_; }
    void SetTabularDigits(bool on) override;
    int32_t GetTabularDigits() override { return state_ >> 6; }
    void SetCapHeight(int32_t units) override { capHeight_ = units; }
    const char* GetKindName() override { return "FREETYPE"; }
    void SetGammaTables(const uint8_t* tables) override { gamma_ = tables; }
    void EnsureLoaded() override;
    void EnsureLoadedFor(const WSTRING& text) override;
    bool IsBoldFace() override;
    bool HasGlyph(char16_t ch) override { return GlyphIndex(ch) != 0; }
    void PurgeGlyphs() override;
    void FlushGlyphs() override;
    int32_t GetSize() override { return size_; }

    // Glyph provider.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) override;
    const char* GetName() const override { return "FREETYPE"; }

    // The face's glyph index of a character, else one found before through
    // the substitutes; 0 when none.
    uint32_t GlyphIndex(char16_t ch);
    // The glyph of a character at the present settings, with one reference
    // the caller gives back (ReleaseGlyph); null without a glyph.
    GLYPH_ENTRY* GetGlyph(char16_t ch);
    static void ReleaseGlyph(GLYPH_ENTRY* glyph);
    // Transform, widest digit, ellipsis advance and Thai mark scale, when
    // size, scale or angle changed since the last run.
    void Prepare();

    // The kerning of a glyph pair (26.6), grid-fitted with auto-hinting,
    // turned by the transform; {0, 0} without kerning.
    FONT_POINT KerningOf(uint32_t previous, uint32_t index);
    // The glyph's path in pixels from its design outline, made once; false
    // when the glyph has none or holds cubic curves.
    bool MakeGlyphPath(GLYPH_ENTRY* glyph);

    // Read by the drawing code and by tests.
    bool IsDirty() const { return dirty_; }
    uint16_t GetAlignStyle() const { return alignStyle_; }
    int32_t GetLoadState() const { return state_ & 7; }
    FT_Face GetFace() const { return face_; }
    const FT_Matrix& GetTransform() const { return transform_; }
    char16_t GetWidestDigit() const { return widestDigit_; }
    int32_t GetWidestDigitAdvance() const { return widestDigitAdvance_; }
    THAI_SUPPORT* GetThaiSupport() const { return thai_.get(); }
    void SetScaleFloor(double floor) { scaleFloor_ = floor; }
    void SetAlignStyle(uint16_t style) { alignStyle_ = style; }

private:
    void SetStyleBit(uint16_t bit, bool on) { style_ = on ? (style_ | bit) : (style_ & ~bit); }
    void OpenFace();
    void ReadEngineSettings();
    // Stores the size and recomputes the character size and align height.
    void ApplySize(int32_t pixels);
    int32_t CapHeightAlign(int32_t pixels);
    int32_t AdvanceOf(char16_t ch, int32_t* vertical);
    // Walks the text glyph by glyph (the common part of slots 2 and 4).
    FONT_SIZE MeasureText(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin, std::vector<int32_t>* widths,
                          std::vector<int32_t>* advances);
    // Switches FreeType's character size without touching the align height.
    void SetCharacterSize(int32_t pixels);
    // Loads and renders one glyph at the pen's fraction into its record.
    bool LoadGlyphRecord(uint32_t index, FONT_POINT pen, GLYPH_RECORD& record);

    FREETYPE_ENGINE* engine_ = nullptr;
    int32_t size_ = 8;
    double scale_ = 1.0;
    double angle_ = 0.0;
    double scaleFloor_ = 0.0;
    int32_t alignHeight_ = 8;
    uint16_t style_ = 0;
    uint16_t alignStyle_ = ALIGN_NONE;
    const uint8_t* gamma_ = nullptr;
    FILE_STREAM* file_ = nullptr;
    FT_Stream stream_ = nullptr;
    FT_Face face_ = nullptr;
    std::unique_ptr<MEMORY_BUFFER> faceMemory_;
    uint8_t state_ = 0;
    char16_t widestDigit_ = 0;
    int32_t widestDigitAdvance_ = 0;
    int32_t widestDigitVertical_ = 0;
    int32_t capHeight_ = 0;
    std::unique_ptr<THAI_SUPPORT> thai_;
    std::map<char16_t, uint32_t> fallbackIndexes_;
    int32_t ellipsisAdvance_ = 0;
    FT_Matrix transform_{0x10000, 0, 0, 0x10000};
    bool dirty_ = true;
    int32_t outlineType_ = 1;
    // DrawText's halo scratch and the previous glyph's coverage and place.
    std::vector<uint8_t> halo_;
    std::vector<uint8_t> previousCoverage_;
    FONT_RECT previousBox_{0, 0, 0, 0};
};

// A TrueType font of the name, its file opened from the font folders
// (".ttf", ".ttc", ".otf", ".cff" in turn); loaded at once unless loading
// is lazy. Null when no file opens (each failed extension is logged).
FREETYPE_FONT* OpenTrueTypeFont(const WSTRING& name);
