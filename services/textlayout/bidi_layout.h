// BIDI_LAYOUT: one text laid out into lines in visual order. The text is
// shaped (Arabic contextual forms), measured with the font, classified
// with the text-layout tables (break classes, with a syllable heuristic for
// Thai, and directions), cut into segments between break opportunities,
// grouped into paragraphs and directional runs with mirrored brackets,
// filled into lines up to a width and a line count, and written out with a
// map back to the source positions. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "basic/kvstring.h"

class I_FONT;
struct PAIR_RECORD;

struct BIDI_PARAMS {
    // Flag bits.
    static constexpr uint8_t BREAK_ENDS_PARAGRAPH = 0x01;
    static constexpr uint8_t WRAP = 0x02;
    static constexpr uint8_t SHAPE_ARABIC = 0x04;

    // Low 29 bits the signed base direction (1 or -1); the top 3 bits are the caller's.
    int32_t direction = 1;
    uint8_t flags = 0;
    I_FONT* font = nullptr;

    // Direction 1 (top bits kept), flag bits 0-2 cleared, no font.
    void Init();
    // The base direction, sign-extended from 29 bits.
    int32_t BaseDirection() const;
};

class BIDI_LAYOUT {
public:
    // Break class of characters no line may begin or end next to.
    static constexpr uint16_t NO_BREAK = 4096;
    // Direction value bits.
    static constexpr int32_t WEAK = 0x40000;

    struct CHAR_RECORD {
        char16_t character;
        int32_t advance;   // 26.6
        int32_t inkWidth;  // 26.6
        uint16_t breakClass;
        int32_t direction;
    };

    // Copies and prepares the text (shaping, measuring, classes, runs).
    BIDI_LAYOUT(const WSTRING& text, const BIDI_PARAMS& params);

    // Fills the lines: at most maxLines (0: no limit), width in pixels
    // (negative: no wrapping).
    void BreakLines(int32_t maxLines, int32_t width);
    // The lines joined by line feeds; map, when given, gets the source
    // index of each output character (0 for spaces and line feeds).
    void GetVisualText(std::u16string& output, std::vector<int32_t>* map);

    // Replaces Arabic letters by their contextual forms in place; the text
    // ends at its first 0.
    static void ShapeArabic(std::vector<uint32_t>& text);

    const std::vector<CHAR_RECORD>& GetRecords() const { return records_; }
    int32_t GetParagraphDirection() const { return paragraphDirection_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }

private:
    struct SEGMENT {
        int32_t first;
        int32_t end;
        int32_t extent;
        int32_t advanceSum;
        int32_t trailing;
        uint32_t flags;  // bit 0 no strong character, bit 1 ends at a forced break
        bool markerOpenAtStart;
        bool markerOpenAtEnd;
        bool IsBlank() const { return first < 0; }
        int32_t Characters() const { return IsBlank() ? 1 : end - first; }
    };
    struct RUN {
        std::deque<SEGMENT> items;
        int32_t count = 0;
        int32_t trailing = 0;
        int32_t direction = 1;
    };
    typedef std::deque<RUN> PARAGRAPH;
    struct LINE {
        std::deque<SEGMENT> items;
        int32_t count = 0;
    };

    static SEGMENT Blank(int32_t width) { return SEGMENT{-1, 0, 0, 0, width, 0, false, false}; }
    void Prepare(const WSTRING& text);
    void ClassifyThai();
    void MarkWord(int32_t start, int32_t end);
    SEGMENT NextSegment(int32_t from);
    void BuildRuns();
    int32_t PairBrackets(const SEGMENT& segment, int32_t runDirection);
    void CloseRun(RUN& run, PARAGRAPH& paragraph);
    void CloseLine(LINE& line);
    void RunText(const SEGMENT& segment, std::u16string& output, std::vector<int32_t>* map);

    std::vector<CHAR_RECORD> records_;
    int32_t length_ = 0;
    int32_t width_ = 0;
    BIDI_PARAMS params_;
    int32_t baseDirection_ = 1;
    std::vector<PARAGRAPH> paragraphs_;
    std::vector<LINE> lines_;
    int32_t paragraphDirection_ = 0;
    int32_t spaceAdvance_ = 0;
    int32_t currentDirection_ = 0;
    bool markerOpen_ = false;
    bool styleOpen_ = false;
    int32_t openBrackets_ = 0;
    std::map<const PAIR_RECORD*, std::vector<int32_t>> bracketStacks_;
};

// Lays the text out (BIDI_LAYOUT, BreakLines, GetVisualText) into output.
void LayoutTextRun(const WSTRING& text, std::u16string& output, const BIDI_PARAMS& params, int32_t width,
                   int32_t maxLines, std::vector<int32_t>* map);
