// I_FONT: a font as the text drawing uses it: sizes, scale, rotation,
// style bits, metrics and glyph lookup. The font manager owns every font;
// callers hold borrowed pointers. Sizes are pixels at 72 dots per inch;
// "26.6" values are 1/64 pixel. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class I_FONT {
public:
    virtual ~I_FONT() = default;

    // Opens the face and applies the engine settings.
    virtual void Load() = 0;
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
