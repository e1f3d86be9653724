// Small pieces of the TrueType font: the characters that take no glyph,
// metric rounding, rectangle clipping and union, and the placement of Thai
// marks.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

// Characters that take no glyph (highlight toggle U+20FF, preferred cut
// point U+109F, soft hyphen, line ends, direction marks, ...); zero-terminated.
extern const char16_t NON_PRINTING_CHARS[20];
bool IsNonPrintingChar(char16_t ch);

// Truncates toward zero and adds 1 when the dropped fraction is at least
// 0.5; a negative value is only truncated.
int32_t RoundMetric(double value);

struct FONT_RECT {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct FONT_RECT_D {
    double x;
    double y;
    double width;
    double height;
};

// a intersected with b; all 0 when the width or height is negative.
void ClipRect(FONT_RECT& a, const FONT_RECT& b);
// a grows to cover b, each axis on its own: an axis where b has no extent
// stays; where a has none it takes b's.
void RectUnion(FONT_RECT& a, const FONT_RECT& b);
void RectUnionD(FONT_RECT_D& a, const FONT_RECT_D& b);

// The Thai marks over the tall consonants and the tone marks over upper
// vowels.
class THAI_SUPPORT {
public:
    struct MARK_SHIFT {
        char16_t mark;
        int32_t dx;
        int32_t dy;
    };
    struct OFFSET {
        int32_t dx;
        int32_t dy;
    };

    THAI_SUPPORT();

    static bool IsThai(char16_t ch) { return ch >= 0x0E00 && ch <= 0x0E60; }
    // The shift of a mark over its base: dx scaled, dy as stored; {0, 0}
    // for a pair without an entry.
    OFFSET ThaiPairOffset(char16_t base, char16_t mark) const;
    // For a tone mark, the 26.6 offset that lifts it above the character
    // before (yMin - remembered top - 64) when that top differs; other
    // characters (except the below-vowels) remember their top.
    int32_t ThaiMarkAdjust(char16_t ch, int32_t yMin, int32_t yMax);

    void SetScale(int32_t scale) { scale_ = scale; }
    int32_t GetScale() const { return scale_; }

private:
    std::map<char16_t, std::vector<MARK_SHIFT>> shifts_;
    int32_t scale_ = 0;
    int32_t top_ = 0;
};
