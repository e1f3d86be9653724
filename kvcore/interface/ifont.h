// I_FONT: a font as the text drawing uses it: sizes, scale, rotation,
// style bits, metrics and glyph lookup. The font manager owns every font;
// callers hold borrowed pointers. Sizes are pixels at 72 dots per inch;
// "26.6" values are 1/64 pixel. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"

struct FONT_SIZE {
    int32_t width;
    int32_t height;
};

struct FONT_SIZE_D {
    double width;
    double height;
};

struct FONT_POINT {
    int32_t x;
    int32_t y;
};

// The text record the measuring, drawing and outline operations work on.
// The caller fills the text, the buffer and the settings; the font fills
// the box, the first glyph's origin, the pen after the text and the rest.
struct TEXT_LAYOUT {
    // Buffer mode whose coverage values run 0..32 (any other: 0..255).
    static constexpr uint8_t ALPHA_LEVELS = 5;
    // Flag bit: every glyph takes a cell (no bearings, no kerning).
    static constexpr uint8_t CELL_MODE = 0x01;

    WSTRING text;
    // 8-bit coverage when measuring, 16-bit RGB 5-6-5 when drawing, or
    // null; bufferWidth pixels a row, bufferHeight rows. Not owned.
    void* buffer = nullptr;
    int32_t bufferWidth = 0;
    int32_t bufferHeight = 0;
    // Marker entries: start x x 256 + 1, end x x 256, ...; then the right edge x 256.
    std::vector<int32_t> markers;
    // The box of the ink, pixels.
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t left = 0;
    int32_t right = 0;
    // The pen of the first drawn glyph, pixels.
    int32_t firstX = 0;
    int32_t firstY = 0;
    // Extra spacing in pixels (cell mode).
    int16_t spacing = 0;
    uint8_t flags = 0;
    uint8_t bufferMode = 0;
    int32_t penXAfter = 0;
    // The align height; after DrawText the pen y after the text.
    int32_t alignHeight = 0;
    // The last glyph index met.
    int32_t lastGlyph = 0;
    // Carried for the caller; the font does not read it.
    double scale = 0.0;
};

// One glyph as DrawText keeps it between calls: kerning and advance (26.6),
// the bitmap's size and placement, and its coverage (0..255, width x rows).
struct GLYPH_RECORD {
    int32_t kerningX = 0;
    int32_t kerningY = 0;
    int32_t advanceX = 0;
    int32_t advanceY = 0;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t top = 0;
    int32_t left = 0;
    std::vector<uint8_t> coverage;
};

// A point of a glyph outline in pixels, y downwards.
struct PATH_POINT {
    // Kinds: the start of a contour, the two points of a line, the three
    // points (start, control, end) of a quadratic curve.
    enum : int32_t { MOVE = 1, LINE = 3, CURVE = 4 };
    double x;
    double y;
    int32_t kind;
};

// One glyph of GetOutline: its path (shared with the glyph), its advance in
// pixels and its fill rule.
struct GLYPH_OUTLINE {
    std::shared_ptr<const std::vector<PATH_POINT>> path;
    double advance;
    bool evenOdd;
};

// DrawText flags.
enum : uint32_t {
    DRAW_OUTLINE_EFFECT = 0x08,
    DRAW_PREPARE_ONLY = 0x10,
    DRAW_LOAD_GLYPHS = 0x20,
    DRAW_PLAIN_EFFECT_COLOUR = 0x80,
};

class I_FONT {
public:
    virtual ~I_FONT() = default;

    // Opens the face and applies the engine settings.
    virtual void Load() = 0;
    // Lays the text out at pen x (pixels, y 0) without limit; widths and
    // advances (26.6), when given, get one entry per character, filled for
    // each glyph position in order. Result: the box size in pixels.
    virtual FONT_SIZE MeasureGlyphs(TEXT_LAYOUT& text, std::vector<int32_t>* widths,
                                    std::vector<int32_t>* advances, int32_t x) = 0;
    // MeasureGlyphs over a temporary record around the string.
    virtual void MeasureString(FONT_SIZE& result, const WSTRING& string, std::vector<int32_t>* widths,
                               std::vector<int32_t>* advances, int32_t x) = 0;
    // Lays the text out at the origin (pixels); with a buffer the glyphs are
    // merged into it, each inside the limit from its top-left corner.
    virtual FONT_SIZE Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) = 0;
    // Blends the first count characters into the 16-bit buffer from the
    // origin (26.6); width is the halo radius in eighths of a pixel. glyphs
    // keeps one record per glyph position (the characters other than the
    // inline codes) between calls; no more records than it holds are used.
    virtual void DrawText(TEXT_LAYOUT& text, FONT_POINT origin, uint32_t flags, uint16_t colour,
                          uint16_t secondColour, int32_t width, int32_t count, std::vector<GLYPH_RECORD>& glyphs) = 0;
    // Appends the outlines of the first count characters; size receives the
    // union of the glyph boxes.
    virtual void GetOutline(FONT_SIZE_D& size, TEXT_LAYOUT& text, int32_t count,
                            std::vector<GLYPH_OUTLINE>& paths) = 0;
    // Line height in pixels; 0 while not loaded.
    virtual int32_t GetLineHeight() = 0;
    // The reference height of the align style; -1 without a style.
    virtual int32_t GetAlignHeight() = 0;
    // Advance of U+0020 in pixels; 0 without a glyph. The argument is unused.
    virtual double GetSpaceAdvance(int32_t unused) = 0;
    // Advance (26.6) of the ellipsis text's first character.
    virtual int32_t GetEllipsisAdvance() = 0;
    virtual void SetSize(int32_t pixels) = 0;
    // Horizontal scale; a value below a positive scale floor is ignored.
    virtual void SetScale(double scale) = 0;
    virtual void SetAngle(double radians) = 0;
    virtual void SetItalic(bool on) = 0;
    virtual void SetBold(bool on) = 0;
    // Copies bits 0 (italic) and 1 (bold) of the word.
    virtual void SetStyle(uint16_t style) = 0;
    virtual uint16_t GetOptions() = 0;
    virtual double GetScale() = 0;
    virtual double GetAngle() = 0;
    virtual bool IsItalic() = 0;
    virtual bool IsBold() = 0;
    // Pixels, negative below the baseline.
    virtual int32_t GetUnderlinePosition() = 0;
    virtual uint16_t GetStyle() = 0;
    virtual void SetTabularDigits(bool on) = 0;
    virtual int32_t GetTabularDigits() = 0;
    // The configured cap height in font units (0: derived from the face).
    virtual void SetCapHeight(int32_t units) = 0;
    virtual const char* GetKindName() = 0;
    // The manager's 512-byte gamma tables; not owned.
    virtual void SetGammaTables(const uint8_t* tables) = 0;
    // Load when not loaded yet.
    virtual void EnsureLoaded() = 0;
    // Load when not loaded yet; a composite font loads the members the text needs.
    virtual void EnsureLoadedFor(const WSTRING& text) = 0;
    virtual bool IsBoldFace() = 0;
    virtual bool HasGlyph(char16_t ch) = 0;
    // Drops the font's unused glyphs from the object cache.
    virtual void PurgeGlyphs() = 0;
    // Drops all of the font's glyphs that no one holds.
    virtual void FlushGlyphs() = 0;
    virtual int32_t GetSize() = 0;
};
