// Character ranges of the member fonts of a composite font, and the range
// items of ".vfont" files.
#include "services/fonts/font_ranges.h"

#include <algorithm>

namespace {

// The largest int32_t, so that clamped values survive the narrowing casts below.
constexpr int64_t LAST_CHARACTER = 2147483647;

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }

// Digits of the base only, and at least one.
bool ParseDigits(const std::u16string& text, size_t from, int base, int64_t& value) {
    if (from >= text.size()) return false;
    value = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char16_t ch = text[i];
        int digit = -1;
        if (ch >= u'0' && ch <= u'9') digit = ch - u'0';
        else if (ch >= u'a' && ch <= u'f') digit = ch - u'a' + 10;
        else if (ch >= u'A' && ch <= u'F') digit = ch - u'A' + 10;
        if (digit < 0 || digit >= base) return false;
        // Long numbers stop at LAST_CHARACTER instead of overflowing. value holds a partial result
        // when a bad digit turns up later, so a caller must check the return value first.
        value = std::min<int64_t>(value * base + digit, LAST_CHARACTER);
    }
    return true;
}

}  // namespace

// The new range goes before the first one that starts beyond last, which keeps disjoint ranges in
// ascending order for FontHasChar. A cursor at or after that place moves up by one to stay on the
// same range: adding 50-60 to {0-10, 100-200} turns cursor 1 into 2.
void FONT_BASE::AddFontRange(int32_t first, int32_t last) {
    auto at = std::find_if(ranges_.begin(), ranges_.end(), [&](const RANGE& range) { return range.first > last; });
    const size_t index = static_cast<size_t>(at - ranges_.begin());
    ranges_.insert(at, RANGE{first, last});
    if (rangeCursor_ != SIZE_MAX && rangeCursor_ >= index) ++rangeCursor_;
}

// Starts at the range of the last hit, so a run of characters from one range costs a single test
// each, and from there searches only towards ch. That relies on the ascending order of the ranges.
// A miss leaves the cursor where it was.
bool FONT_BASE::FontHasChar(int32_t ch) {
    auto holds = [&](size_t i) { return ranges_[i].first <= ch && ch <= ranges_[i].last; };
    if (ranges_.empty()) return false;
    if (rangeCursor_ < ranges_.size()) {
        if (holds(rangeCursor_)) return true;
        if (ch < ranges_[rangeCursor_].first) {
            for (size_t i = rangeCursor_; i-- > 0;) {
                if (holds(i)) return rangeCursor_ = i, true;
            }
            return false;
        }
        for (size_t i = rangeCursor_ + 1; i < ranges_.size(); ++i) {
            if (holds(i)) return rangeCursor_ = i, true;
        }
        return false;
    }
    for (size_t i = 0; i < ranges_.size(); ++i) {
        if (holds(i)) return rangeCursor_ = i, true;
    }
    return false;
}

std::u16string TrimBlanks(const std::u16string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// "0x1F" gives 31, "010" gives 8 and "09" gives 0, as 9 is no octal digit. A sign is not accepted.
int32_t ParseRangeNumber(const std::u16string& text) {
    int64_t value = 0;
    bool whole = false;
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        whole = ParseDigits(text, 2, 16, value);
    } else if (!text.empty() && text[0] == u'0') {
        whole = ParseDigits(text, 0, 8, value);
    } else {
        whole = ParseDigits(text, 0, 10, value);
    }
    return whole ? static_cast<int32_t>(value) : 0;
}

void ParseRangeItem(FONT_BASE& font, const std::u16string& item) {
    std::u16string text = TrimBlanks(item);
    const bool exclude = !text.empty() && text[0] == u'!';
    if (exclude) text = TrimBlanks(text.substr(1));
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dash = text.find(u'-', start);
        // An empty part counts as 0, so "-5" is split into "" and "5" and means 0..5.
        parts.push_back(TrimBlanks(text.substr(start, dash == std::u16string::npos ? std::u16string::npos : dash - start)));
        if (dash == std::u16string::npos) break;
        start = dash + 1;
    }
    int32_t first = 0;
    int32_t last = 0;
    if (parts.size() == 1) {
        first = last = ParseRangeNumber(parts[0]);
    } else if (parts.size() == 2) {
        first = ParseRangeNumber(parts[0]);
        last = ParseRangeNumber(parts[1]);
        if (last < first) std::swap(first, last);
    }
    if (!exclude) {
        font.AddFontRange(first, last);
        return;
    }
    // Everything outside first..last.
    if (first > 0) font.AddFontRange(0, first - 1);
    // "!32-126" adds 0..31 and 127..2147483647. The test also keeps last + 1 from overflowing when
    // last is the largest value.
    if (last < LAST_CHARACTER) font.AddFontRange(last + 1, static_cast<int32_t>(LAST_CHARACTER));
}
