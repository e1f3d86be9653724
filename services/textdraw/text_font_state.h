// TEXT_FONT_STATE: how a text element lays its text out line by line: the
// box, pen, colours, font settings and overflow mode it draws with, and the
// measured results. A line that does not fit is narrowed by lowering the
// font's horizontal scale down to a minimum aspect, then cut with an
// ellipsis; it is drawn into the element's bitmap with U+20FF highlight
// segments. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/ifont.h"
#include "kvcore/interface/ifontmanager.h"
#include "kvcore/interface/service_ref.h"
#include "services/fonts/font_helpers.h"

class I_FONT;
class I_FONTMANAGER;
class LAYER_SPRITE;

// The text settings a text element keeps of its own (created on the first
// use of one of them) and hands to its text font state.
struct TEXT_OPTIONS {
    // Flag bits.
    static constexpr uint16_t TWO_LINE_SMALL_MASK = 0x0003;
    static constexpr uint16_t OVERFLOW_MASK = 0x00F0;
    static constexpr uint16_t ITALIC = 0x0100;
    static constexpr uint16_t BOLD = 0x0200;
    static constexpr uint16_t FORCED_BASELINE = 0x0400;

    int16_t minAspect = 50;
    uint16_t flags = 0x20;
    float lineSpacing = 1.0f;
    int32_t secondLineSize = 0;

    // The overflow mode of a CLIPSTYLE value: "left" 0x10, "right" 0x20,
    // "ellipse" 0x30, any other text 0.
    static uint16_t OverflowModeOf(const std::u16string& clipStyle);
};

// A scale of a text element: {x, y, factor, owner}.
struct TEXT_SCALE {
    int16_t x;
    int16_t y;
    float factor;
    void* owner;

    static TEXT_SCALE Construct(int16_t x, int16_t y) { return TEXT_SCALE{x, y, 1.0f, nullptr}; }
};

// The "debug" settings of line fitting: "text_aspect_log" and
// "text_aspect_force" are read once per process; "text_aspect_min" each
// time a line is fitted while one of them is on.
struct TEXT_ASPECT_DEBUG {
    bool log;
    bool force;
    static const TEXT_ASPECT_DEBUG& Get();
    // Reads the two switches again (tests).
    static void Reload();
    static double MinPercent();
};

class TEXT_FONT_STATE {
public:
    // Flag bits.
    static constexpr uint32_t OVERFLOW_MASK = 0xF0;
    static constexpr uint32_t CUT_START = 0x10;  // keep the end
    static constexpr uint32_t CUT_END = 0x20;    // keep the start
    static constexpr uint32_t CUT_AT_MARK = 0x30;
    static constexpr uint32_t COMPRESS = 0x04;
    static constexpr uint32_t HIGHLIGHT_BOXES = 0x800;
    // Lines after the first, or the first line, at the second-line size.
    static constexpr uint32_t LATER_LINES_SMALL = 0x01;
    static constexpr uint32_t FIRST_LINE_SMALL = 0x02;
    static constexpr uint32_t ITALIC = 0x100;
    static constexpr uint32_t BOLD = 0x200;
    // The line advance is the caller's, not the font's.
    static constexpr uint32_t FORCED_ADVANCE = 0x400;

    // Horizontal alignments.
    enum : int32_t { ALIGN_CENTRE = 1, ALIGN_RIGHT = 2, ALIGN_SPREAD = 3 };

    int32_t penX = 0;
    int32_t penY = 0;
    // Added to the pen y after each line.
    int32_t lineStep = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
    int32_t alignment = ALIGN_CENTRE;
    int32_t verticalAlignment = ALIGN_CENTRE;
    // -1: none.
    int32_t maxLineWidth = -1;
    uint16_t normalColour = 0;
    uint16_t highlightColour = 0;
    int32_t fontSize = 8;
    double scale = 1.0;
    // Percent; -1 means 1.0.
    int16_t minAspect = 50;
    uint32_t flags = CUT_END;
    float lineSpacing = 1.0f;
    bool tabularDigits = false;
    // The size of the lines other than the first (flag bits 0 and 1); 0: 0.75 x size.
    int32_t secondSize = 0;
    // Borrowed; the manager owns its fonts.
    I_FONT* font = nullptr;
    I_FONTMANAGER* manager = nullptr;
    std::u16string ellipsis;
    // The current language is written right to left.
    bool rightToLeft = false;

    // Results of the last line.
    FONT_RECT lineBox{0, 0, 0, 0};
    int32_t originOffset = 0;
    int32_t baseline = 0;
    // The first line's align height plus the line step of each further line.
    int32_t textHeight = 0;
    // x of each measured line relative to the pen x; after a measuring
    // layout, relative to the leftmost line.
    std::vector<int32_t> lineOffsets;

    // The metrics of the last layout (LayoutText).
    int32_t lineCount = 0;
    // The first line's ink top below the pen.
    int32_t topExtent = 0;
    int32_t widestLine = 0;
    // From the top extent to the last line's ink bottom.
    int32_t totalHeight = 0;
    // The leftmost ink relative to the pen.
    int32_t leftExtent = 0;
    // The first line's baseline below its ink top.
    int32_t firstAscent = 0;
    int32_t fontLineHeight = 0;
    // The first line's baseline below the pen.
    int32_t startBaseline = 0;
    // The first line's baseline below the pen, then moved down by each
    // further line; with FORCED_ADVANCE the caller's value.
    int32_t lineAdvance = 0;
    WSTRING fontName;

    // Defaults only, no font (tests and measuring helpers fill the rest).
    TEXT_FONT_STATE() = default;
    // The language's writing direction chooses the overflow mode: the end
    // is kept for right-to-left languages. The font is the manager's
    // default font; the ellipsis the process-wide one. The manager is
    // borrowed.
    TEXT_FONT_STATE(I_FONTMANAGER* fontManager, bool rightToLeftLanguage);
    // The same over the font manager of the service repository, held until
    // the state goes (no font without one).
    explicit TEXT_FONT_STATE(bool rightToLeftLanguage);
    TEXT_FONT_STATE(const TEXT_FONT_STATE&) = delete;
    TEXT_FONT_STATE& operator=(const TEXT_FONT_STATE&) = delete;

    // TWOLINESIZE when given, else three quarters of the size (truncated).
    int32_t SecondLineSize() const;
    // Stores the font and makes it the manager's current font.
    void SetFont(I_FONT* newFont);
    // Clears the metrics and lays the text out without drawing.
    void MeasureText(const WSTRING& text);

    int32_t GetTextHeight() const { return textHeight; }

    // Fits the line into the box and draws it (RenderLine) into the
    // sprite's bitmap; target null only measures. Returns what RenderLine
    // returns.
    int32_t DrawLine(LAYER_SPRITE* target, const WSTRING& line);
    // Draws (or, without target, measures) one line at the pen; U+20FF
    // switches between the normal and the highlight colour. Returns the
    // line box height minus the baseline; 0 for an empty line or a target
    // without pixels.
    int32_t RenderLine(LAYER_SPRITE* target, const WSTRING& line, FONT_POINT& pen, double spacing);
    // Lays the text out (LayoutText) into a new sprite of the box; null
    // when the box width or height is not positive.
    std::unique_ptr<LAYER_SPRITE> ResetAndApply(const WSTRING& text, uint32_t flag);
    // Sets the font up and lays the text out line by line: the text splits
    // at line feeds, empty and invisible lines are dropped, each line at its
    // size (the second-line size by the flag bits 0 and 1), further lines
    // one line height times the line spacing lower. In drawing mode into a
    // new sprite over a bitmap of the box (returned, placed at the first
    // line's ink top), else only measuring (the line offsets are measured
    // anew). Drawing shifts line i left by line offset i (0 past the end).
    std::unique_ptr<LAYER_SPRITE> LayoutText(const WSTRING& text, bool measuring, uint32_t flag);

    // The font lines are drawn with: the manager's current font, else the state's.
    I_FONT* CurrentFont() const;

    // Fits the line into the box: narrows the font's horizontal scale down
    // to the minimum aspect (the final one in aspect), then cuts the line
    // by the overflow mode; returns the x to draw the line at.
    int32_t FitLine(WSTRING& line, double& aspect);

private:
    // Lays the line out at the present scale into the advances; w and o.
    void LayoutLine(const WSTRING& line, std::vector<int32_t>& advances, int32_t& width, int32_t& origin);
    void ClearMetrics();

    SERVICE_REF<I_FONTMANAGER> heldManager_;
};

// Cuts the line (characters first..end) to the limit (26.6) from its start
// (fromEnd false, the start kept) or its end, appending or prepending the
// ellipsis; returns the new line and its width (26.6). advances holds the
// advance of each printing character; indexMap the index into advances of
// each character (its length for non-printing ones).
WSTRING TruncateWithEllipsis(const TEXT_FONT_STATE& state, const WSTRING& text, int32_t& width, int32_t first,
                             int32_t end, const std::vector<int32_t>& advances, const std::vector<int32_t>& indexMap,
                             int32_t limit, bool fromEnd);
// Cuts the line around its first U+109F: the tail after the mark is kept
// after the ellipsis when it fits, else the part from the mark is cut as
// TruncateWithEllipsis does (its end kept in a right-to-left language).
WSTRING TruncateAtMark(const TEXT_FONT_STATE& state, const WSTRING& text, int32_t& width,
                       const std::vector<int32_t>& advances, const std::vector<int32_t>& indexMap, int32_t limit);
