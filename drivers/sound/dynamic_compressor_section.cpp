#include "drivers/sound/dynamic_compressor_section.h"

#include <climits>
#include <cmath>

#include "basic/debug_logger.h"
#include "basic/kvstring.h"
#include "basic/memory.h"
#include "basic/regex.h"
#include "config/config_getters.h"

namespace {

struct PRESET {
    const char16_t* name;
    int32_t threshold;
    int32_t ratio;
    int32_t gain;
};

constexpr PRESET PRESETS[] = {
    {u"low", 24740, 2, 38},
    {u"mid", 24740, 4, 58},
    {u"high", 20644, 8, 135},
};

// A ratio below 1 would divide by zero or turn the curve around: it
// counts as 1 (no compression).
int32_t ReadRatio(const char* section) {
    const int32_t ratio = GetConfigInt(section, "ratio", 8);
    if (ratio >= 1) return ratio;
    LOG(sound, 2, "compressor section %s: ratio %i counts as 1", section, ratio);
    return 1;
}

// The number of a "<N>dB" threshold, when the text holds one.
bool FindDecibels(const WSTRING& text, int32_t* decibels) {
    REGEX pattern;
    if (!pattern.Compile(WSTRING_REF(u"(-?[0-9]+)dB"), 0)) return false;
    REGEX_MATCH* match = pattern.Find(text);
    if (match == nullptr) return false;
    const WSTRING number = text.Mid(match->groupStart[1], match->groupLength[1]);
    FreeMemory(match);
    *decibels = number.ParseDecimal();
    return true;
}

// Truncates toward zero, held within 32 bits (a huge "thrs" or "gain"
// would not fit).
int32_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t Sixteenfold(int32_t gain) { return Truncate(double(gain) * 16); }

}  // namespace

DYNAMIC_COMPRESSOR_SECTION ReadDynamicCompressorSection(const char* section) {
    DYNAMIC_COMPRESSOR_SECTION result;
    DYNAMIC_COMPRESSOR_SETTINGS& settings = result.settings;
    result.forcedOn = GetConfigBool(section, "compressor", false);
    settings.highPassFrequency = GetConfigInt(section, "highpass_freq", 0);

    const WSTRING preset = GetConfigString(section, "config");
    bool found = false;
    for (const PRESET& entry : PRESETS) {
        if (preset.CompareNoCase(entry.name) != 0) continue;
        settings.threshold = entry.threshold;
        settings.ratio = entry.ratio;
        settings.gain = entry.gain;
        found = true;
        break;
    }
    if (!found) {
        const WSTRING threshold = GetConfigStringOr(section, "thrs", u"24703");
        int32_t decibels = 0;
        if (FindDecibels(threshold, &decibels)) {
            settings.threshold = Truncate((decibels * 0.1 + 4.52) * 8192);
            settings.ratio = ReadRatio(section);
            const int32_t gain = GetConfigInt(section, "gain", -1);
            if (gain == -1) {
                const double lift = (decibels - double(decibels) / settings.ratio) * 0.05;
                settings.gain = Truncate(16 / std::pow(10.0, lift));
            } else {
                settings.gain = Sixteenfold(gain);
            }
        } else {
            settings.threshold = threshold.ParseDecimal();
            settings.ratio = ReadRatio(section);
            settings.gain = Sixteenfold(GetConfigInt(section, "gain", 9));
        }
    }
    settings.windowLength = GetConfigInt(section, "length", 512);
    return result;
}
