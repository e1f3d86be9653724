// ALIGNER: the element of the tag ALIGNER. It lines its controlled
// elements up side by side in one row, separated by gaps, and aligns the
// row inside its own width (left, centre or right, mirrored for
// right-to-left languages unless L2R is set). While it distributes (it has
// a width and its controls have none), the controls take their natural
// widths and, when the row is too wide, share the width in proportion to
// them. It lays out only once ALIGN was given, and again in every frame.
// DIRDISTALIGNER (tag DIRDISTALIGNER) shares everything but the layout: it
// puts its second control right after its first. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/common.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class KIND>
class PROPERTY_TABLE;

class ALIGNER : public COMMON {
public:
    // No controls, no gaps, distributing; the element takes no focus.
    explicit ALIGNER(KVUI_LAYER* ownerLayer);
    ~ALIGNER() override;

    // An element becomes the last control; one with its own width stops
    // the distributing.
    void OnChildAdded(COMMON* child) override;
    // Marks the aligner dirty: it lays out again in every frame.
    void Animate(int32_t steps) override;
    bool IsArranger() override { return true; }
    // Nothing to rebuild: the layout runs in SyncGraphicNode.
    bool Rebuild() override { return IsVisible(); }
    // Layout.
    void SyncGraphicNode() override;
    const char* GetClassName() override { return "ALIGNER"; }
    // L2R, R2L_INVERT, ALIGN, VALIGN, PADDING and CONTROL.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties SetProperty answers before COMMON.
    static const PROPERTY_TABLE<ALIGNER>& Properties();

    void Layout();

    // ALIGN: the horizontal code (0 start, 1 centre, 2 end); from now on
    // the aligner lays out. Marks it dirty.
    void SetAlignment(int32_t mode);
    // VALIGN. Marks it dirty.
    void SetVerticalAlignment(int32_t mode);
    // PADDING: an integer or a list of integers, each doubled on a
    // double-size display; replaces the gaps. Other values clear them.
    void SetPadding(const VARIANT& value);
    // CONTROL: the controls become these elements, distributing again.
    void SetControls(const std::vector<COMMON*>& controls);
    // CONTROL's value: an element or a list; what is not an element is
    // skipped.
    void SetControls(const VARIANT& value);
    // L2R: no mirroring for right-to-left languages.
    void SetLeftToRight(bool on) { leftToRight_ = on ? 1 : 0; }
    // R2L_INVERT: kept only while the language is right to left; a change
    // marks the aligner dirty.
    void SetInvertForRightToLeft(bool on);

    // The gap after the control at that place in the row: beyond the list
    // the last gap repeats; 0 without gaps.
    int32_t GapAfter(int32_t index) const;
    bool IsDistributing() const { return distribute_ != 0; }
    bool IsAlignGiven() const { return alignGiven_ != 0; }
    bool IsInvertedForRightToLeft() const { return invertR2L_ != 0; }
    int32_t GetControlCount() const { return int32_t(controls_.size()); }
    COMMON* GetControl(int32_t index) const { return static_cast<COMMON*>(controls_[size_t(index)].Get()); }
    const std::vector<int32_t>& GetGaps() const { return gaps_; }
    // The row as last laid out: its x and width.
    int32_t GetRowX() const { return rowX_; }
    int32_t GetRowWidth() const { return rowWidth_; }

private:
    // The controls in the order of the row (backwards when inverted),
    // each held while the layout runs.
    std::vector<DYNAMIC_OBJECT_REF> RowOrder() const;

    std::vector<DYNAMIC_OBJECT_REF> controls_;
    std::vector<int32_t> gaps_;
    int32_t rowX_ = 0;
    int32_t rowWidth_ = 0;
    uint8_t alignGiven_ = 0;
    uint8_t distribute_ = 1;
    uint8_t invertR2L_ = 0;
    uint8_t leftToRight_ = 0;
};

// Enters the aligner's property names into the atom table (before the UI
// files are read).
void EnterAlignerWords();

class DIRDISTALIGNER : public ALIGNER {
public:
    explicit DIRDISTALIGNER(KVUI_LAYER* ownerLayer) : ALIGNER(ownerLayer) {}

    // With exactly two controls: the second starts after the first and its
    // first gap; otherwise nothing.
    void SyncGraphicNode() override;
};
