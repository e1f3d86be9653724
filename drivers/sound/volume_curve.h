// VOLUME_CURVE: the mapping of 8-bit volumes of volume mode 3, read from
// "original_volumes" and "effective_volumes" (section "sound"): pairs of
// (volume, mapped volume) between which volumes are interpolated
// linearly. A curve that cannot be read whole, or lacks the volumes 0 or
// 255, is empty and maps every volume to itself.
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"

class VOLUME_CURVE {
public:
    // Lists of integers split at blanks, tabs and commas. Pairs are taken
    // in order while the lists have equal length; a word, a volume of 256
    // or more, or a volume given twice stops the reading (and the curve
    // stays empty).
    void Build(const WSTRING& original, const WSTRING& effective);
    // The mapped volume, interpolated between the neighbouring points;
    // the volume itself when the curve is empty.
    int32_t Map(int32_t volume) const;
    bool IsEmpty() const { return points_.empty(); }
    // No pair maps a volume to another value.
    bool IsIdentity() const { return identity_; }
    const std::map<int32_t, int32_t>& Points() const { return points_; }

private:
    std::map<int32_t, int32_t> points_;
    bool identity_ = true;
};
