// FONT_BASE, the base of every font, and FREETYPE_FONT, a TrueType (or
// other FreeType-readable) face read from a font file. The font is a
// provider of the object cache: its glyphs are GLYPH_ENTRY objects there,
// keyed by index, size, scale, style and angle.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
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

protected:
    WSTRING name_;
    // Character ranges of a member of a composite font; empty otherwise.
    std::vector<RANGE> ranges_;
    size_t rangeCursor_ = 0;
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
};

// A TrueType font of the name, its file opened from the font folders
// (".ttf", ".ttc", ".otf", ".cff" in turn); loaded at once unless loading
// is lazy. Null when no file opens (each failed extension is logged).
FREETYPE_FONT* OpenTrueTypeFont(const WSTRING& name);
