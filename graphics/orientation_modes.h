// The skin's orientation modes: UI layouts for a range of resolutions,
// read from the section "modes" of the skin's "multimode.ini". Modes come
// in pairs, the same layout in the other shape: the sister of an odd mode
// m is m + 1, of an even mode m − 1. Mode 0 means no active mode.
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"

class SETTINGS_STORE;

struct ORIENTATION_MODE {
    int16_t xMin = 0;
    int16_t xMax = 0;
    int16_t yMin = 0;
    int16_t yMax = 0;
    WSTRING name;  // the resolution folder of the layout
    int32_t number = 0;
};

class ORIENTATION_MODES {
public:
    // Every key of the section; malformed keys and values are skipped.
    void Read(SETTINGS_STORE* section);
    // One key such as "m1" with a value such as "240..272,320..480,240_320".
    // False when skipped (malformed, or the number is already defined).
    bool Add(const WSTRING& key, const WSTRING& value);

    // The first mode by ascending number whose ranges hold (x, y); 0 when
    // none does.
    int32_t FindForResolution(int32_t x, int32_t y) const;
    // The record of the mode; null when there is none.
    const ORIENTATION_MODE* Get(int32_t number) const;
    bool IsEmpty() const { return modes_.empty(); }

    static int32_t Sister(int32_t number) { return (number & 1) != 0 ? number + 1 : number - 1; }

private:
    std::map<int32_t, ORIENTATION_MODE> modes_;
};
