// Cutting a line that does not fit with an ellipsis: at its start, at its
// end, or around the U+109F mark.
#include <string>

#include "kvcore/interface/ifont.h"
#include "basic/text_types.h"
#include "services/fonts/font_helpers.h"
#include "services/textdraw/text_font_state.h"

namespace {

// Switches the highlight on and off, so a piece holding an odd number of these needs one more to
// be balanced.
constexpr char16_t HIGHLIGHT = 0x20FF;
constexpr char16_t CUT_MARK = 0x109F;

std::u16string EllipsisOf(const TEXT_FONT_STATE& state) {
    return state.ellipsis.empty() ? std::u16string(1, char16_t(0x2026)) : state.ellipsis;
}

// The reserved width is the advance the font reports, not a measurement of the string from
// EllipsisOf. Without a font it is 0 and the ellipsis takes no room in the fit.
int32_t EllipsisWidth(const TEXT_FONT_STATE& state) {
    I_FONT* font = state.CurrentFont();
    return font ? font->GetEllipsisAdvance() : 0;
}

// The advance of character i: its printing index in advances, 0 for the
// others.
int32_t AdvanceAt(int32_t i, const std::vector<int32_t>& advances, const std::vector<int32_t>& indexMap) {
    if (i < 0 || static_cast<size_t>(i) >= indexMap.size()) return 0;
    const int32_t slot = indexMap[static_cast<size_t>(i)];
    if (slot < 0 || static_cast<size_t>(slot) >= advances.size()) return 0;
    return advances[static_cast<size_t>(slot)];
}

// Half-open range, empty when reversed. The ends are not checked against the text length, so
// callers clamp them first.
std::u16string Units(const WSTRING& text, int32_t from, int32_t to) {
    if (to <= from) return std::u16string();
    return std::u16string(text.GetText() + from, text.GetText() + to);
}

}  // namespace

WSTRING TruncateWithEllipsis(const TEXT_FONT_STATE& state, const WSTRING& text, int32_t& width, int32_t first,
                             int32_t end, const std::vector<int32_t>& advances, const std::vector<int32_t>& indexMap,
                             int32_t limit, bool fromEnd) {
    const char16_t* units = text.GetText();
    first = std::max<int32_t>(first, 0);
    end = std::min<int32_t>(end, text.GetLength());
    // The ellipsis is paid for first and the sum must stay below the limit. With an ellipsis of
    // 600, advances of 500 and a limit of 2000, the sum goes 1100, 1600, and 2100 stops it: two
    // characters stay and the width is 1600.
    int32_t sum = EllipsisWidth(state);
    int32_t taken = 0;
    const int32_t available = end - first;
    // The index of the character taken as the k-th (counted from 1).
    auto indexOf = [&](int32_t k) { return fromEnd ? end - k : first + k - 1; };
    while (taken < available) {
        const int32_t advance = AdvanceAt(indexOf(taken + 1), advances, indexMap);
        if (sum + advance >= limit) break;
        sum += advance;
        ++taken;
    }
    // Blanks and full stops at the cut edge go back, never the line's first character.
    while (taken > 0) {
        const int32_t edge = indexOf(taken);
        if (edge == 0 || (units[edge] != u' ' && units[edge] != u'.')) break;
        sum -= AdvanceAt(edge, advances, indexMap);
        --taken;
    }
    const int32_t from = fromEnd ? end - taken : first;
    const int32_t to = fromEnd ? end : first + taken;
    int32_t marks = 0;
    for (int32_t i = from; i < to; ++i) marks += units[i] == HIGHLIGHT ? 1 : 0;
    // An odd count means the cut separated a highlight from its partner. The extra mark goes on
    // the far side of the ellipsis, so the ellipsis takes the highlight of the text it touches.
    const std::u16string close = (marks % 2) ? std::u16string(1, HIGHLIGHT) : std::u16string();
    const std::u16string ellipsis = EllipsisOf(state);
    width = sum;
    if (fromEnd) return FromStd(close + ellipsis + Units(text, from, to));
    return FromStd(Units(text, from, to) + ellipsis + close);
}

WSTRING TruncateAtMark(const TEXT_FONT_STATE& state, const WSTRING& text, int32_t& width,
                       const std::vector<int32_t>& advances, const std::vector<int32_t>& indexMap, int32_t limit) {
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    int32_t mark = -1;
    bool open = false;
    for (int32_t i = 0; i < length && mark < 0; ++i) {
        if (units[i] == CUT_MARK) mark = i;
        if (units[i] == HIGHLIGHT) open = !open;
    }
    // Without a mark the text goes back whole and width keeps the caller's value.
    if (mark < 0) return text;

    int32_t tail = 0;
    for (int32_t i = mark + 1; i < length; ++i) tail += AdvanceAt(i, advances, indexMap);
    const int32_t ellipsisWidth = EllipsisWidth(state);
    const int32_t both = tail + ellipsisWidth;
    const std::u16string ellipsis = EllipsisOf(state);
    const std::u16string after = Units(text, mark + 1, length);

    if (both < limit) {
        // The tail and the ellipsis are reserved before any of the head. With a tail of 900, an
        // ellipsis of 300, a limit of 2000 and head advances of 400, one character gives 1600 and
        // the next would reach 2000, so one is kept.
        int32_t sum = both;
        int32_t taken = 0;
        int32_t examined = 0;
        while (taken < mark) {
            const bool printing = !IsNonPrintingChar(units[taken]);
            const int32_t advance = AdvanceAt(taken, advances, indexMap);
            if (printing) ++examined;
            if (sum + advance >= limit) break;
            sum += advance;
            ++taken;
        }
        width = sum;
        // The count includes a printing character that was looked at but did not fit. It is 0 only
        // when the head has nothing printing, and then the head's blanks and marks are dropped
        // too.
        if (examined == 0) return FromStd(ellipsis + after);
        std::u16string result = Units(text, 0, taken);
        if (open) result += HIGHLIGHT;
        return FromStd(result + ellipsis + after);
    }
    if (tail > limit) {
        // Nothing before the mark survives here. A blank right after the mark becomes the start of
        // the range, which leaves the mark out; otherwise the mark is the range's first character.
        const int32_t from = mark + 1 < length && units[mark + 1] == u' ' ? mark + 1 : mark;
        return TruncateWithEllipsis(state, text, width, from, length, advances, indexMap, limit, state.rightToLeft);
    }
    return text;
}
