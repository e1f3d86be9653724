/*
 * Reads two parallel lists of integers into a sorted table of points and maps volumes along
 * straight lines between them. Build replaces the whole table or leaves it empty, and Map then
 * only reads it, returning the volume unchanged when there are no points.
 */
#include "drivers/sound/volume_curve.h"

#include <climits>
#include <iterator>
#include <string>
#include <vector>

#include "basic/text_split.h"

namespace {

// A token as an integer; false for anything else.
bool ParseInteger(const std::u16string& token, int32_t* value) {
    const char16_t* text = token.data();
    const int32_t length = static_cast<int32_t>(token.size());
    int32_t i = 0;
    const bool negative = length > 0 && text[0] == u'-';
    if (negative) ++i;
    if (i == length) return false;
    int64_t number = 0;
    for (; i < length; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        number = number * 10 + (text[i] - u'0');
        // Lets 2147483648 through so that -2147483648 can be read; the check after the sign
        // refuses it as a positive number. Stopping here also keeps long digit runs from
        // overflowing the 64-bit sum.
        if (number > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// The runs of the list between blanks, tabs and commas.
std::vector<std::u16string> Split(const WSTRING& list) {
    const int32_t length = list.GetLength();
    const std::u16string text =
        length > 0 ? std::u16string(list.GetText(), static_cast<size_t>(length)) : std::u16string();
    return SplitAtAnyOf(text, u" \t,");
}

}  // namespace

void VOLUME_CURVE::Build(const WSTRING& original, const WSTRING& effective) {
    points_.clear();
    identity_ = true;
    const std::vector<std::u16string> volumes = Split(original);
    const std::vector<std::u16string> mapped = Split(effective);
    bool whole = volumes.size() == mapped.size();
    for (size_t i = 0; whole && i < volumes.size(); ++i) {
        int32_t volume = 0;
        int32_t value = 0;
        if (!ParseInteger(volumes[i], &volume) ||
            !ParseInteger(mapped[i], &value) || volume >= 256 || points_.count(volume) != 0) {
            whole = false;
            break;
        }
        points_[volume] = value;
        // Comparing the pairs is enough: between two points that map to themselves the line does
        // too.
        if (value != volume) identity_ = false;
    }
    if (!whole || points_.count(0) == 0 || points_.count(255) == 0) {
        points_.clear();
        // Set again because pairs read before the failure may have cleared it. Two empty lists
        // also end here, having no point for 0.
        identity_ = true;
    }
}

int32_t VOLUME_CURVE::Map(int32_t volume) const {
    if (points_.empty()) return volume;
    auto upper = points_.lower_bound(volume);
    // Past the last point its value holds; below the first, the next line returns the first value.
    if (upper == points_.end()) return std::prev(upper)->second;
    if (upper->first == volume || upper == points_.begin()) return upper->second;
    const auto lower = std::prev(upper);
    const int64_t span = upper->first - lower->first;
    // With the points 0 to 0, 128 to 64 and 255 to 255, volume 200 gives 64 + 72 * 191 / 127 =
    // 172, the quotient being cut to 108. The 64-bit product cannot overflow for 8-bit volumes.
    return static_cast<int32_t>(lower->second +
                                (int64_t(volume) - lower->first) * (int64_t(upper->second) - lower->second) / span);
}
