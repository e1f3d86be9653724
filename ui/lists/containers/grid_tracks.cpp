/*
 * Turns size and gap words into pixel positions along one axis. SetCount, SetSpecs and SetReversed
 * store values and set dirty_. ComputeUnit then takes the gaps and the pixel and fractional sizes
 * off the length, shares the rest among the flexible tracks and caches rounded ends in the specs.
 * TrackPosition reads that cache, running ComputeUnit first when the list is dirty, and derives
 * the tracks beyond the specs from unit_. A new length does not make the list dirty by itself, so
 * the caller must use ComputeUnit or MarkDirty before asking for positions along it.
 */
#include "ui/lists/containers/grid_tracks.h"

#include "basic/debug_logger.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "ui/elements/pixel_scale.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t ToPixels(int64_t fixed) { return int32_t((fixed + GRID_TRACKS::ONE / 2) >> 14); }

bool IsNumber(const VARIANT& item) { return item.GetType() == VT_INT || item.GetType() == VT_DOUBLE; }

}  // namespace

int64_t GRID_TRACKS::Resolve(int16_t word, int32_t length) {
    // Fractions count 1/16384 and a pixel is 16384 units, so the product is already fixed point:
    // word 16385 (8192 / 16384) along 200 pixels gives 1638400, which is 100 pixels.
    if ((word & 1) != 0) return int64_t(word >> 1) * length;
    return int64_t(word >> 1) * ONE;
}

int64_t GRID_TRACKS::GapOf(int32_t index, int32_t length) const {
    if (specs_.empty()) return 0;
    return Resolve(specs_[size_t(std::min<int32_t>(index, GetSpecCount() - 1))].gap, length);
}

void GRID_TRACKS::ComputeUnit(int32_t length) {
    if (length < 0) length = 0;
    length_ = length;
    int64_t available = int64_t(length) * ONE;
    int64_t flexible = 0;
    int64_t fractions = 0;
    int64_t pixels = 0;
    const int32_t specCount = GetSpecCount();
    if (specCount == 0) {
        flexible = count_;
    } else {
        for (int32_t i = 0; i < specCount; ++i) {
            const SPEC& spec = specs_[size_t(i)];
            if (spec.size == FLEXIBLE) {
                ++flexible;
            } else if ((spec.size & 1) != 0) {
                fractions += spec.size >> 1;
            } else {
                pixels += spec.size >> 1;
            }
            // The gap after the last track takes no space, and specs beyond the track count do not
            // reduce what is shared out.
            if (i + 1 >= count_) break;
            if (i + 1 >= specCount) {
                const int32_t remaining = count_ - specCount;
                // The last spec's gap follows that spec and each further track but the last: with
                // 2 specs and 5 tracks it is taken 3 times here.
                available -= GapOf(i, length) * remaining;
                flexible += remaining;
                break;
            }
            available -= GapOf(i, length);
        }
    }
    // Fractional sizes refer to the whole pixels left after the gaps, while fractional gaps refer
    // to the full length. Two halves with a 10 pixel gap in 210 pixels are therefore 100 pixels
    // each.
    const int64_t wholeUnit = (available + ONE / 2) >> 14;
    const int64_t rest = available - fractions * wholeUnit - pixels * ONE;
    // The unit keeps 31 bits: far more than any screen needs.
    const int64_t limit = 0x3FFFFFFF;
    if (flexible > 0) {
        // The share turns negative when the fixed tracks and gaps exceed the length.
        unit_ = int32_t(std::clamp<int64_t>(rest / flexible, -limit, limit));
        noFlexible_ = false;
    } else {
        unit_ = int32_t(std::clamp<int64_t>(rest, -limit, limit));
        noFlexible_ = true;
    }
    int64_t position = 0;
    // The running position stays in fixed point and only the stored ends are rounded, so rounding
    // errors do not add up from track to track.
    for (SPEC& spec : specs_) {
        int64_t end = position;
        if (spec.size == FLEXIBLE) {
            end += unit_;
        } else if ((spec.size & 1) != 0) {
            end += wholeUnit * (spec.size >> 1);
        } else {
            end += int64_t(spec.size >> 1) * ONE;
        }
        position = end + Resolve(spec.gap, length);
        spec.end = int16_t(ToPixels(end));
        spec.nextStart = int16_t(ToPixels(position));
    }
    dirty_ = false;
}

void GRID_TRACKS::TrackPosition(int32_t index, int32_t length, int32_t alignment, int32_t* position, int32_t* size) {
    if (dirty_) ComputeUnit(length);
    if (length < 0) length = 0;
    const int32_t specCount = GetSpecCount();
    int32_t start = 0;
    int32_t extent = 0;
    if (index < specCount) {
        start = index == 0 ? 0 : specs_[size_t(index - 1)].nextStart;
        extent = specs_[size_t(index)].end - start;
    } else {
        // Beyond the specs each track advances by one unit plus the repeated gap. The size is the
        // difference of two rounded ends, which keeps neighbours without a gap touching: 3
        // flexible tracks in 100 pixels start at 0, 33 and 67 and are 33, 34 and 33 wide.
        int64_t fixed = specCount == 0 ? 0 : int64_t(specs_[size_t(specCount - 1)].nextStart) * ONE;
        fixed += int64_t(index - specCount) * (GapOf(specCount - 1, length) + unit_);
        start = ToPixels(fixed);
        extent = ToPixels(fixed + unit_) - start;
    }
    // Without a flexible track unit_ holds the leftover space. Alignment 0 shifts a reversed list
    // by it so that the mirroring below brings the tracks back to the start: one 30 pixel track in
    // 100 goes to 70, then to 100 - 70 - 30 = 0.
    if (noFlexible_) {
        const int32_t leftover = ToPixels(unit_);
        if (alignment == 1) {
            start += leftover / 2;
        } else if (alignment == 2 || (alignment == 0 && reversed_)) {
            start += leftover;
        }
    }
    if (reversed_) start = length - start - extent;
    *position = start;
    *size = extent;
}

bool GRID_TRACKS::SetCount(int32_t count) {
    count = std::clamp<int32_t>(count, 0, 0xFFFF);
    if (count == count_) return false;
    count_ = uint16_t(count);
    dirty_ = true;
    return true;
}

std::vector<const VARIANT*> GRID_TRACKS::ParseValues(const VARIANT& value) {
    std::vector<const VARIANT*> items;
    if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) items.push_back(&list->GetItems()[i]);
    } else {
        items.push_back(&value);
    }
    while (!items.empty() && !IsNumber(*items.back())) items.pop_back();
    return items;
}

int16_t GRID_TRACKS::EncodeItem(const VARIANT& item) {
    if (item.GetType() == VT_INT) {
        // Pixels, doubled on a double-size display: the word holds 15 bits
        // of them.
        const int64_t pixels = IsUiDoubleSize() ? int64_t(item.GetInt()) * 2 : item.GetInt();
        // Doubling leaves bit 0 clear, the mark of pixels. An integer 0 gives word 0, a track of
        // no size, not a flexible one.
        return int16_t(std::clamp<int64_t>(pixels, -0x4000, 0x3FFF) * 2);
    }
    // A fraction of the length: a whole length (1.0 and above) keeps the
    // largest fraction the word can hold instead of wrapping negative.
    const double fraction = item.AsDouble();
    // Not a number counts as no fraction.
    const double scaled = std::isnan(fraction) ? 0.0 : std::trunc(fraction * 32768.0);
    // Adding 1 and clearing bit 0 rounds to the nearest 1/16384: 0.5 gives 16384, then 16385, and
    // with the fraction bit the word 16385. A fraction of 0.0 ends as word 0, so this never yields
    // the FLEXIBLE word.
    const int32_t units = std::clamp<int32_t>(int32_t(std::clamp(scaled, -32768.0, 32766.0)) + 1, -32767, 32767);
    int32_t word = units & ~1;
    if (word != 0) word |= 1;
    return int16_t(word);
}

void GRID_TRACKS::Resize(int32_t n) { specs_.resize(size_t(std::clamp<int32_t>(n, 0, MAX_SPECS))); }

void GRID_TRACKS::SetSpecs(const VARIANT& value, bool gaps) {
    std::vector<const VARIANT*> items = ParseValues(value);
    if (int32_t(items.size()) > MAX_SPECS) {
        LOG(ui, 1, "GRID_TRACKS: %d track values, only the first %d are kept", int32_t(items.size()), MAX_SPECS);
        items.resize(size_t(MAX_SPECS));
    }
    const int32_t oldCount = GetSpecCount();
    // The list only grows here; specs without an item are reset in the loop and Trim removes those
    // that became redundant.
    if (int32_t(items.size()) > oldCount) Resize(int32_t(items.size()));
    for (int32_t i = 0; i < GetSpecCount(); ++i) {
        SPEC& spec = specs_[size_t(i)];
        const VARIANT* item = i < int32_t(items.size()) && IsNumber(*items[size_t(i)]) ? items[size_t(i)] : nullptr;
        const int16_t previousGap = i == 0 ? 0 : specs_[size_t(i - 1)].gap;
        const bool isNew = i >= oldCount;
        if (gaps) {
            // A missing gap repeats the one just set before it, so a single value spreads to all
            // the specs: 10 over three specs gives 10, 10, 10.
            spec.gap = item != nullptr ? EncodeItem(*item) : previousGap;
            if (isNew) spec.size = FLEXIBLE;
        } else {
            spec.size = item != nullptr ? EncodeItem(*item) : FLEXIBLE;
            // A spec added by a size list inherits the gap that its track was already repeating,
            // so setting sizes leaves the spacing unchanged.
            if (isNew) spec.gap = previousGap;
        }
    }
    Trim();
    dirty_ = true;
}

bool GRID_TRACKS::SetReversed(const VARIANT* value) {
    const bool reversed = value == nullptr || value->GetType() == VT_NIL || value->ToBool();
    if (reversed == reversed_) return false;
    reversed_ = reversed;
    dirty_ = true;
    return true;
}

void GRID_TRACKS::Trim() {
    // Works from the end and stops at the first spec that differs from what a track beyond the
    // list would get; dropping an earlier one would renumber those after it.
    while (!specs_.empty()) {
        const size_t last = specs_.size() - 1;
        const SPEC& spec = specs_[last];
        if (spec.size != FLEXIBLE) break;
        const int16_t gapBefore = last == 0 ? 0 : specs_[last - 1].gap;
        if (spec.gap != gapBefore) break;
        specs_.pop_back();
    }
}
