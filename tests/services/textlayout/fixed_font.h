// A font of fixed 10-pixel advances and ink widths for every character
// other than the inline codes, for layout tests that need exact widths.
#pragma once

#include <vector>

#include "kvcore/interface/ifont.h"
#include "services/fonts/font_helpers.h"

namespace services_test {

// Only measuring does real work. The setters are ignored and the getters return constants, so a
// measured width depends on the text alone, whatever size, scale or style a layout asks for.
class FIXED_FONT : public I_FONT {
public:
    // In units of 1/64 pixel, like the advances of the real fonts, so 640 is ten pixels.
    static constexpr int32_t ADVANCE = 640;

    void Load() override {}
    FONT_SIZE MeasureGlyphs(TEXT_LAYOUT& text, std::vector<int32_t>* widths, std::vector<int32_t>* advances,
                            int32_t x) override {
        const int32_t length = text.text.GetLength();
        if (widths) widths->assign(static_cast<size_t>(length), 0);
        if (advances) advances->assign(static_cast<size_t>(length), 0);
        int32_t glyphs = 0;
        for (int32_t i = 0; i < length; ++i) {
            if (IsNonPrintingChar(text.text.GetText()[i])) continue;
            if (widths) (*widths)[static_cast<size_t>(glyphs)] = ADVANCE;
            if (advances) (*advances)[static_cast<size_t>(glyphs)] = ADVANCE;
            ++glyphs;
        }
        text.left = x;
        // The box is in whole pixels; the product is a multiple of 64, so nothing is lost. Two
        // glyphs from x = 0 end at 20.
        text.right = x + glyphs * ADVANCE / 64;
        // The box reaches from 8 above the baseline to 2 below it, which makes the height of 10
        // returned below.
        text.top = -8;
        text.bottom = 2;
        text.penXAfter = text.right;
        return FONT_SIZE{text.right - text.left, 10};
    }
    // Works on a local layout, so the caller gets the size and the vectors but not the box.
    void MeasureString(FONT_SIZE& result, const WSTRING& string, std::vector<int32_t>* widths,
                       std::vector<int32_t>* advances, int32_t x) override {
        TEXT_LAYOUT text;
        text.text = string;
        result = MeasureGlyphs(text, widths, advances, x);
    }
    FONT_SIZE Measure(TEXT_LAYOUT& text, FONT_SIZE, FONT_POINT origin) override {
        // Only the x of the origin matters; the given size is ignored, so nothing is wrapped or
        // fitted here.
        return MeasureGlyphs(text, nullptr, nullptr, origin.x);
    }
    void DrawText(TEXT_LAYOUT&, FONT_POINT, uint32_t, uint16_t, uint16_t, int32_t, int32_t,
                  std::vector<GLYPH_RECORD>&) override {}
    void GetOutline(FONT_SIZE_D& size, TEXT_LAYOUT&, int32_t, std::vector<GLYPH_OUTLINE>&) override {
        size = FONT_SIZE_D{0, 0};
    }
    int32_t GetLineHeight() override { return 12; }
    int32_t GetAlignHeight() override { return 8; }
    double GetSpaceAdvance(int32_t) override { return 10.0; }
    // In the same 1/64 units as ADVANCE, so an ellipsis takes exactly the room of one character.
    int32_t GetEllipsisAdvance() override { return ADVANCE; }
    void SetSize(int32_t) override {}
    void SetScale(double) override {}
    void SetAngle(double) override {}
    void SetItalic(bool) override {}
    void SetBold(bool) override {}
    void SetStyle(uint16_t) override {}
    uint16_t GetOptions() override { return 0; }
    double GetScale() override { return 1.0; }
    double GetAngle() override { return 0.0; }
    bool IsItalic() override { return false; }
    bool IsBold() override { return false; }
    int32_t GetUnderlinePosition() override { return 0; }
    uint16_t GetStyle() override { return 0; }
    void SetTabularDigits(bool) override {}
    int32_t GetTabularDigits() override { return 0; }
    void SetCapHeight(int32_t) override {}
    const char* GetKindName() override { return "FIXED"; }
    void SetGammaTables(const uint8_t*) override {}
    void EnsureLoaded() override {}
    void EnsureLoadedFor(const WSTRING&) override {}
    bool IsBoldFace() override { return false; }
    bool HasGlyph(char16_t) override { return true; }
    void PurgeGlyphs() override {}
    void FlushGlyphs() override {}
    int32_t GetSize() override { return 10; }
};

}  // namespace services_test
