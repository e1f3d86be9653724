/*
 * Writes a time span in one of several numbered layouts. The constructor clamps the index, and
 * both Format overloads end in Layout, which separates the sign, chooses a pattern by the size of
 * the magnitude and fills its translation. The layouts share the minute and hour limits, in
 * milliseconds.
 */
#include "databind/localization/timespan_formatter.h"

#include "basic/text_types.h"
#include "config/config_getters.h"
#include "databind/localization/localization.h"
#include "databind/localization/positional_format.h"

#include <climits>
#include <string>

namespace {

constexpr int64_t MINUTE = 60000;
constexpr int64_t HOUR = 3600000;

// Saturates instead of wrapping, so an enormous hour count shows as the largest int.
int32_t ToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(value);
}

FORMAT_ARG Int(int64_t value) { return FORMAT_ARG::Int(ToInt(value)); }

std::u16string Layout(int32_t index, int64_t value) {
    const bool negative = value < 0;
    // The magnitude; the most negative span has none and counts as zero.
    const int64_t magnitude = negative ? (value == INT64_MIN ? 0 : -value) : value;
    const std::u16string sign = negative ? u"-" : u"";
    // Points into sign, which must therefore stay a named variable that outlives the formatting
    // calls below.
    const FORMAT_ARG signArg = FORMAT_ARG::Text(sign.c_str());
    const TIMESPAN span(magnitude);
    const int64_t hours = span.GetHours();
    const FORMAT_ARG minutes = FORMAT_ARG::Int(span.GetMinutePart());
    const FORMAT_ARG seconds = FORMAT_ARG::Int(span.GetSecondPart());
    switch (index) {
        // Untranslated, 5400000 gives "1:30 hr", 45000 gives "45 sec" and 90000 gives "1:30 min".
        // With seconds switched off, 90000 rounds up to "2 min", because 30 seconds count as a
        // further minute.
        case 0:
            if (magnitude >= HOUR) return sign + PositionalFormat(TranslateKey("TIMESPAN~%1$d:%2$02d hr"), {Int(hours), minutes});
            if (magnitude < MINUTE) return sign + SequentialFormat(TranslateKey("TIMESPAN~%d sec"), {seconds});
            if (!GetConfigBool("interface", "no_sec_in_time_span", false)) {
                return sign + PositionalFormat(TranslateKey("TIMESPAN~%1$d:%2$02d min"), {minutes, seconds});
            }
            return sign + SequentialFormat(TranslateKey("TIMESPAN~%d min"),
                                           {FORMAT_ARG::Int(span.GetMinutePart() + (span.GetSecondPart() >= 30 ? 1 : 0))});
        // Hours are shown even when zero: 309000 gives "0:05:09" here and "5:09" in layout 2. The
        // sign is an argument of the pattern, so a translation can decide where it stands.
        case 1:
            if (magnitude < HOUR) return SequentialFormat(TranslateKey("TIMESPAN~%s0:%02d:%02d"), {signArg, minutes, seconds});
            return SequentialFormat(TranslateKey("TIMESPAN~%s%d:%02d:%02d"), {signArg, Int(hours), minutes, seconds});
        case 2:
            if (magnitude < HOUR) return SequentialFormat(TranslateKey("TIMESPAN~%s%d:%02d"), {signArg, minutes, seconds});
            return SequentialFormat(TranslateKey("TIMESPAN~%s%d:%02d:%02d"), {signArg, Int(hours), minutes, seconds});
        case 3:
            if (magnitude < MINUTE) return sign + SequentialFormat(u"%d", {seconds});
            if (magnitude < HOUR) return sign + PositionalFormat(TranslateKey("TIMESPAN~%1$d:%2$02d"), {minutes, seconds});
            return sign + PositionalFormat(TranslateKey("TIMESPAN~%1$d:%2$02d"), {Int(hours), minutes});
        // The unit word for layout 3, with the same limits: 45000 gives "45" there and "sec" here.
        // The two must change together.
        case 4:
            return TranslateKey(magnitude < MINUTE ? "sec" : magnitude < HOUR ? "min" : "hr");
        case 5:
        case 7: {
            // Layout 7 adds half a minute before the split, so rounding carries into the hours:
            // 3599000 shows as "1:00", whereas layout 5 cuts it to "0:59". Near the top of the
            // range the addition would overflow, so it is left out.
            const bool rounded = index == 7 && magnitude <= INT64_MAX - 30000;
            const TIMESPAN shown(rounded ? magnitude + 30000 : magnitude);
            return SequentialFormat(TranslateKey("TIMESPAN~%s%d:%02d"),
                                    {signArg, Int(shown.GetHours()), FORMAT_ARG::Int(shown.GetMinutePart())});
        }
        case 6:
            if (magnitude < HOUR) return sign + SequentialFormat(TranslateKey("TIMESPAN~%d min"), {minutes});
            return sign + PositionalFormat(TranslateKey("TIMESPAN~%1$d:%2$02d hr"), {Int(hours), minutes});
        // The unit word that fits layout 6, which also changes from minutes to hours at one hour.
        case 8:
            return TranslateKey(magnitude < HOUR ? "min" : "hr");
        // Whole days with the remainder dropped: 50 hours give 2.
        default:
            return sign + SequentialFormat(u"%d", {Int(hours / 24)});
    }
}

}  // namespace

// A negative index becomes 0 and one past the end becomes the last layout, so a bad index still
// yields text.
TIMESPAN_FORMATTER::TIMESPAN_FORMATTER(int32_t index)
    : index_(index < 0 ? 0 : index >= FORMAT_COUNT ? FORMAT_COUNT - 1 : index) {}

WSTRING TIMESPAN_FORMATTER::Format(const TIMESPAN& span) const {
    WSTRING out;
    Format(span, out);
    return out;
}

void TIMESPAN_FORMATTER::Format(const TIMESPAN& span, WSTRING& out) const {
    const std::u16string text = Layout(index_, span.value);
    out = FromStd(text);
}
