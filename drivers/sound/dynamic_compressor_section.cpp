/*
 * Turns a configuration section into compressor settings by one of three routes: a named preset, a
 * threshold in dB, or a raw threshold level. A preset fixes threshold, ratio and gain, so "thrs",
 * "ratio" and "gain" are then not read. Window length, high-pass frequency and the on switch are
 * read on each route.
 */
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

int32_t ReadRatio(const char* section) { return CompressorRatioOf(GetConfigInt(section, "ratio", 8), section); }

// The number of a "<N>dB" threshold, when the text holds one.
bool FindDecibels(const WSTRING& text, int32_t* decibels) {
    REGEX pattern;
    if (!pattern.Compile(WSTRING_REF(u"(-?[0-9]+)dB"), 0)) return false;
    REGEX_MATCH* match = pattern.Find(text);
    if (match == nullptr) return false;
    const WSTRING number = text.Mid(match->groupStart[1], match->groupLength[1]);
    // The match is a separate allocation that must be freed here, after its group offsets have
    // been used.
    FreeMemory(match);
    *decibels = number.ParseDecimal();
    return true;
}

// Truncates toward zero, held within 32 bits (a huge "thrs" or "gain"
// would not fit).
int32_t Truncate(double value) {
    // Converting a NaN or an out-of-range double to int32_t is undefined, so these cases are
    // settled before the cast.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

bool ApplyCompressorPreset(const WSTRING& name, DYNAMIC_COMPRESSOR_SETTINGS& settings) {
    for (const PRESET& entry : PRESETS) {
        if (name.CompareNoCase(entry.name) != 0) continue;
        settings.threshold = entry.threshold;
        settings.ratio = entry.ratio;
        settings.gain = entry.gain;
        return true;
    }
    return false;
}

// -20 dB gives (-2 + 4.52) × 8192 = 20643, on the same scale as the level table.
int32_t CompressorThresholdOfDecibels(double decibels) { return Truncate((decibels * 0.1 + 4.52) * 8192); }

// The ratio must not be zero; the section reader passes one that is at least 1. For -20 dB at
// ratio 4 the lift is -0.75, and 16 / 10^-0.75 truncates to 89.
int32_t CompressorGainOfDecibels(double decibels, double ratio) {
    const double lift = (decibels - decibels / ratio) * 0.05;
    return Truncate(16 / std::pow(10.0, lift));
}

int32_t CompressorGainOfValue(int32_t gain) { return Truncate(double(gain) * 16); }

int32_t CompressorRatioOf(int32_t ratio, const char* where) {
    if (ratio >= 1) return ratio;
    LOG(sound, 2, "compressor settings of %s: ratio %i counts as 1", where, ratio);
    return 1;
}

DYNAMIC_COMPRESSOR_SECTION ReadDynamicCompressorSection(const char* section) {
    DYNAMIC_COMPRESSOR_SECTION result;
    DYNAMIC_COMPRESSOR_SETTINGS& settings = result.settings;
    result.forcedOn = GetConfigBool(section, "compressor", false);
    settings.highPassFrequency = GetConfigInt(section, "highpass_freq", 0);

    if (!ApplyCompressorPreset(GetConfigString(section, "config"), settings)) {
        const WSTRING threshold = GetConfigStringOr(section, "thrs", u"24703");
        int32_t decibels = 0;
        if (FindDecibels(threshold, &decibels)) {
            settings.threshold = CompressorThresholdOfDecibels(decibels);
            settings.ratio = ReadRatio(section);
            // -1 stands for "not given" and makes the gain follow from threshold and ratio, so a
            // configured -1 does the same.
            const int32_t gain = GetConfigInt(section, "gain", -1);
            settings.gain = gain == -1 ? CompressorGainOfDecibels(decibels, settings.ratio) : CompressorGainOfValue(gain);
        } else {
            settings.threshold = threshold.ParseDecimal();
            settings.ratio = ReadRatio(section);
            // A raw threshold has no dB figure to derive a gain from, so a fixed default applies:
            // 9 becomes 144 sixteenths.
            settings.gain = CompressorGainOfValue(GetConfigInt(section, "gain", 9));
        }
    }
    settings.windowLength = GetConfigInt(section, "length", 512);
    return result;
}
