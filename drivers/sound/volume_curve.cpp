#include "drivers/sound/volume_curve.h"

#include <climits>
#include <iterator>
#include <vector>

namespace {

bool IsSeparator(char16_t c) { return c == u' ' || c == u'\t' || c == u','; }

// A token as an integer; false for anything else.
bool ParseInteger(const char16_t* text, int32_t length, int32_t* value) {
    int32_t i = 0;
    const bool negative = length > 0 && text[0] == u'-';
    if (negative) ++i;
    if (i == length) return false;
    int64_t number = 0;
    for (; i < length; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        number = number * 10 + (text[i] - u'0');
        if (number > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

struct TOKEN {
    const char16_t* text;
    int32_t length;
};

std::vector<TOKEN> Split(const WSTRING& list) {
    std::vector<TOKEN> tokens;
    const char16_t* text = list.GetText();
    const int32_t length = list.GetLength();
    int32_t start = 0;
    while (start < length) {
        while (start < length && IsSeparator(text[start])) ++start;
        int32_t end = start;
        while (end < length && !IsSeparator(text[end])) ++end;
        if (end > start) tokens.push_back({text + start, end - start});
        start = end;
    }
    return tokens;
}

}  // namespace

void VOLUME_CURVE::Build(const WSTRING& original, const WSTRING& effective) {
    points_.clear();
    identity_ = true;
    const std::vector<TOKEN> volumes = Split(original);
    const std::vector<TOKEN> mapped = Split(effective);
    bool whole = volumes.size() == mapped.size();
    for (size_t i = 0; whole && i < volumes.size(); ++i) {
        int32_t volume = 0;
        int32_t value = 0;
        if (!ParseInteger(volumes[i].text, volumes[i].length, &volume) ||
            !ParseInteger(mapped[i].text, mapped[i].length, &value) || volume >= 256 || points_.count(volume) != 0) {
            whole = false;
            break;
        }
        points_[volume] = value;
        if (value != volume) identity_ = false;
    }
    if (!whole || points_.count(0) == 0 || points_.count(255) == 0) {
        points_.clear();
        identity_ = true;
    }
}

int32_t VOLUME_CURVE::Map(int32_t volume) const {
    if (points_.empty()) return volume;
    auto upper = points_.lower_bound(volume);
    if (upper == points_.end()) return std::prev(upper)->second;
    if (upper->first == volume || upper == points_.begin()) return upper->second;
    const auto lower = std::prev(upper);
    const int64_t span = upper->first - lower->first;
    return static_cast<int32_t>(lower->second +
                                (int64_t(volume) - lower->first) * (int64_t(upper->second) - lower->second) / span);
}
