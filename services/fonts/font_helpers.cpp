/*
 * Holds stateless helpers for glyph filtering, metrics and rectangles, and a class that places
 * Thai marks. ThaiPairOffset reads a table filled by the constructor, while ThaiMarkAdjust depends
 * on the order of calls: it must see the characters in text order, because it measures a tone mark
 * against the top remembered from an earlier character.
 */
#include "services/fonts/font_helpers.h"

#include <algorithm>

const char16_t NON_PRINTING_CHARS[20] = {0x20FF, 0x109F, 0x00AD, 0x000A, 0x000D, 0x000C, 0x0C49,
                                         0x0C62, 0x0C42, 0x0C75, 0x0C6E, 0x00A4, 0x200E, 0x200F,
                                         0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0};

bool IsNonPrintingChar(char16_t ch) {
    for (const char16_t* p = NON_PRINTING_CHARS; *p; ++p) {
        if (*p == ch) return true;
    }
    return false;
}

int32_t RoundMetric(double value) {
    const int32_t whole = static_cast<int32_t>(value);
    // 2.5 gives 3, while -2.7 truncates to -2 and stays there, the difference -0.7 being below
    // 0.5.
    return value - whole >= 0.5 ? whole + 1 : whole;
}

void ClipRect(FONT_RECT& a, const FONT_RECT& b) {
    const int32_t left = std::max(a.x, b.x);
    const int32_t top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    a = {left, top, right - left, bottom - top};
    if (a.width < 0 || a.height < 0) a = {0, 0, 0, 0};
}

namespace {

template <typename T>
void UnionAxis(T& position, T& extent, T otherPosition, T otherExtent) {
    if (otherExtent == 0) return;
    if (extent == 0) {
        position = otherPosition;
        extent = otherExtent;
        return;
    }
    // Both ends are worked out before position is overwritten, since the end depends on the old
    // position. Position 0, extent 10 joined with 5, 20 gives 0, 25.
    const T start = std::min(position, otherPosition);
    const T end = std::max(position + extent, otherPosition + otherExtent);
    position = start;
    extent = end - start;
}

}  // namespace

void RectUnion(FONT_RECT& a, const FONT_RECT& b) {
    UnionAxis(a.x, a.width, b.x, b.width);
    UnionAxis(a.y, a.height, b.y, b.height);
}

void RectUnionD(FONT_RECT_D& a, const FONT_RECT_D& b) {
    UnionAxis(a.x, a.width, b.x, b.width);
    UnionAxis(a.y, a.height, b.y, b.height);
}

THAI_SUPPORT::THAI_SUPPORT() {
    static const char16_t TALL_CONSONANTS[] = {0x0E1B, 0x0E1D, 0x0E1F, 0x0E2C};
    static const char16_t MARKS[] = {0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E47, 0x0E4E,
                                     0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C};
    for (char16_t base : TALL_CONSONANTS) {
        std::vector<MARK_SHIFT>& list = shifts_[base];
        // ThaiPairOffset multiplies by scale_ / 64, so -64 comes out as -scale_, which is 0 until
        // SetScale is called.
        for (char16_t mark : MARKS) list.push_back({mark, -64, 0});
    }
}

THAI_SUPPORT::OFFSET THAI_SUPPORT::ThaiPairOffset(char16_t base, char16_t mark) const {
    auto it = shifts_.find(base);
    if (it == shifts_.end()) return {0, 0};
    for (const MARK_SHIFT& shift : it->second) {
        if (shift.mark == mark) return {shift.dx * scale_ / 64, shift.dy};
    }
    return {0, 0};
}

int32_t THAI_SUPPORT::ThaiMarkAdjust(char16_t ch, int32_t yMin, int32_t yMax) {
    // With a remembered top of 640 and yMin 576 the result is 576 - 640 - 64 = -128. The tone mark
    // itself leaves top_ alone.
    if (ch >= 0x0E48 && ch <= 0x0E4C) return top_ != yMin ? yMin - top_ - 64 : 0;
    // Leaves top_ unchanged, so a tone mark after a below-vowel is still measured against the
    // character before that vowel.
    if (ch >= 0x0E38 && ch <= 0x0E3A) return 0;
    top_ = yMax;
    return 0;
}
