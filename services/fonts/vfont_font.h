// VFONT_FONT: a composite font read from a ".vfont" file of the font
// folders. Each member is a TrueType font with character ranges, a minimum
// horizontal scale and an order number; a text is cut into runs of one
// member each, which are measured, drawn and outlined one after the other
// as one text. Members are private to their composite. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "services/fonts/freetype_font.h"

class CONFIG_FILE;
class I_FONTMANAGER;

// One run of a text: its text (with highlight marks added so that each run
// balances them), its member, and the characters of the source it covers.
struct FONT_RUN {
    WSTRING text;
    FREETYPE_FONT* font;
    int32_t sourceStart;
    int32_t sourceEnd;
    // A highlight mark was put before the run's own characters.
    bool opensHighlight;
};

class VFONT_FONT : public FONT_BASE {
public:
    explicit VFONT_FONT(const WSTRING& name) : FONT_BASE(name) {}

    // How a member font is opened by its name: null when it cannot be.
    typedef FREETYPE_FONT* (*MEMBER_OPENER)(const WSTRING& name);

    // Reads the sections "fonts" and "ranges" of the file; cap heights come
    // from the manager (none without one). False when a key's first item
    // holds no range item (the composite is then unusable).
    bool Read(CONFIG_FILE& file, I_FONTMANAGER* manager, MEMBER_OPENER open = OpenTrueTypeFont);
    // At least one member has ranges.
    bool IsValid() const { return valid_; }

    void Load() override;
    FONT_SIZE MeasureGlyphs(TEXT_LAYOUT& text, std::vector<int32_t>* widths, std::vector<int32_t>* advances,
                            int32_t x) override;
    FONT_SIZE Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) override;
    void DrawText(TEXT_LAYOUT& text, FONT_POINT origin, uint32_t flags, uint16_t colour, uint16_t secondColour,
                  int32_t width, int32_t count, std::vector<GLYPH_RECORD>& glyphs) override;
    void GetOutline(FONT_SIZE_D& size, TEXT_LAYOUT& text, int32_t count, std::vector<GLYPH_OUTLINE>& paths) override;
    int32_t GetLineHeight() override { return lineHeight_; }
    int32_t GetAlignHeight() override { return alignHeight_; }
    double GetSpaceAdvance(int32_t unused) override;
    int32_t GetEllipsisAdvance() override;
    void SetSize(int32_t pixels) override;
    void SetScale(double scale) override;
    void SetAngle(double radians) override;
    void SetItalic(bool on) override;
    void SetBold(bool on) override;
    void SetStyle(uint16_t style) override;
    uint16_t GetOptions() override { return options_; }
    double GetScale() override { return scale_; }
    double GetAngle() override { return angle_; }
    bool IsItalic() override { return italic_; }
    bool IsBold() override { return bold_; }
    int32_t GetUnderlinePosition() override;
    uint16_t GetStyle() override { return static_cast<uint16_t>((italic_ ? 1 : 0) | (bold_ ? 2 : 0)); }
    void SetTabularDigits(bool on) override;
    int32_t GetTabularDigits() override;
    void SetCapHeight(int32_t) override {}
    const char* GetKindName() override { return "VFONT"; }
    void SetGammaTables(const uint8_t* tables) override;
    void EnsureLoaded() override;
    void EnsureLoadedFor(const WSTRING& text) override;
    bool IsBoldFace() override { return false; }
    bool HasGlyph(char16_t ch) override { return FontForChar(ch) != nullptr; }
    void PurgeGlyphs() override;
    void FlushGlyphs() override {}
    int32_t GetSize() override { return size_; }

    // The first member (by order) whose ranges hold the character.
    FREETYPE_FONT* RangeOwner(char16_t ch);
    // The range owner when it has the glyph, else the first member that has
    // it (both cases logged); null when none has it.
    FREETYPE_FONT* FontForChar(char16_t ch);
    // Cuts the text into runs of one member each.
    std::vector<FONT_RUN> SplitRuns(const WSTRING& text);
    static void FreeRuns(std::vector<FONT_RUN>& runs) { runs.clear(); }

    // Members by order number.
    const std::map<int32_t, std::unique_ptr<FREETYPE_FONT>>& GetMembers() const { return members_; }

private:
    // Slots 2 and 4 over the runs: each run from the pen x where the last ended.
    FONT_SIZE MeasureRuns(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin, std::vector<int32_t>* widths,
                          std::vector<int32_t>* advances, bool withArrays);

    int32_t size_ = 8;
    double scale_ = 1.0;
    double angle_ = 0.0;
    uint16_t options_ = 0;
    int32_t lineHeight_ = 0;
    int32_t alignHeight_ = 0;
    bool italic_ = false;
    bool bold_ = false;
    std::map<int32_t, std::unique_ptr<FREETYPE_FONT>> members_;
    bool valid_ = false;
};

// The composite of the name from "<name>.vfont" in root "fonts"; null when
// the file is missing or holds no member with ranges.
VFONT_FONT* OpenCompositeFont(const WSTRING& name, I_FONTMANAGER* manager);
