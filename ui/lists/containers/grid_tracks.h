// GRID_TRACKS: one axis of a grid (its columns or its rows): the number of
// tracks and the specs of the first ones (size and gap), laid out along a
// length in 14-bit fixed point (16384 = one pixel).
//
// Size and gap words: bit 0 set means a fraction of the axis length in
// 1/16384 units (value >> 1); bit 0 clear means pixels (value >> 1). The
// size word 1 (fraction 0) means flexible: flexible tracks share what the
// fixed and fractional tracks and the gaps leave. Tracks beyond the specs
// are flexible and repeat the last spec's gap; a list without specs has
// only flexible tracks, no gaps, starting at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VARIANT;

class GRID_TRACKS {
public:
    static constexpr int16_t FLEXIBLE = 1;
    static constexpr int32_t MAX_SPECS = 0x3FFF;
    static constexpr int32_t ONE = 16384;   // one pixel, fixed point

    struct SPEC {
        int16_t end = 0;         // computed: the end of the track
        int16_t nextStart = 0;   // computed: the start of the next track, after the gap
        int16_t size = FLEXIBLE;
        int16_t gap = 0;
    };

    // Lays the tracks out along the length (below 0 counts as 0): the
    // unit (the size of one flexible track, or the space left over when no
    // track is flexible) and the ends of the specs. Clears the dirty mark.
    void ComputeUnit(int32_t length);
    // The track's position and size in pixels along the length; alignment
    // 0 start, 1 centre, 2 end places the tracks when none is flexible.
    // A reversed list mirrors the position inside the length.
    void TrackPosition(int32_t index, int32_t length, int32_t alignment, int32_t* position, int32_t* size);
    // True when the count changed (the list is then dirty).
    bool SetCount(int32_t count);
    // Sizes (gaps false) or gaps (gaps true) of the specs in order from a
    // list or a single value: an integer is pixels (doubled on a
    // double-size display), a double a fraction of the length. Then trims
    // the specs that say no more than the tracks beyond them would. Marks
    // the list dirty.
    void SetSpecs(const VARIANT& value, bool gaps);
    // No value, or a true one, reverses. True when it changed.
    bool SetReversed(const VARIANT* value);
    // Grows or shrinks the specs to n, keeping the first ones; new specs
    // are flexible without gap.
    void Resize(int32_t n);
    // Drops from the end the specs that are flexible with the gap of the
    // spec before, and a lone first spec that is flexible without gap.
    void Trim();

    int32_t GetCount() const { return count_; }
    int32_t GetSpecCount() const { return int32_t(specs_.size()); }
    const SPEC& GetSpec(int32_t index) const { return specs_[size_t(index)]; }
    bool IsReversed() const { return reversed_; }
    bool IsDirty() const { return dirty_; }
    void MarkDirty() { dirty_ = true; }
    bool HasFlexibleTrack() const { return !noFlexible_; }
    // Fixed point.
    int32_t GetUnit() const { return unit_; }

    // The items of a spec value: those of a list, or the single value;
    // trailing items that are neither integers nor doubles are dropped.
    // The items stay the value's (valid while it lives).
    static std::vector<const VARIANT*> ParseValues(const VARIANT& value);
    // The size or gap word of an integer (pixels, doubled on a double-size
    // display) or a double (a fraction).
    static int16_t EncodeItem(const VARIANT& item);

private:
    // A size or gap word in fixed point for the length.
    static int64_t Resolve(int16_t word, int32_t length);
    int64_t GapOf(int32_t index, int32_t length) const;

    std::vector<SPEC> specs_;
    int32_t unit_ = 0;
    int32_t length_ = 0;   // the length of the last layout
    uint16_t count_ = 1;
    bool reversed_ = false;
    bool noFlexible_ = false;
    bool dirty_ = true;
};
