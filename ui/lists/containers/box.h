// BOX: the container of the tags BOX and HBOX (horizontal) and VBOX
// (vertical). It lays its children out in one line along its main axis,
// each at its measured size: spare space goes to the children with a flex
// weight, missing space is taken from those that may shrink, and each
// child is aligned across the axis (start, centre, end, baseline or
// stretch). Absolute children keep their own place and take no space. The
// box reports a baseline, so boxes line up on text baselines. Main thread
// only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/common.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class KIND>
class PROPERTY_TABLE;

// The box's layout record of one child.
struct BOX_CHILD {
    static constexpr uint32_t STATIC = 0;
    static constexpr uint32_t ABSOLUTE = 1;

    DYNAMIC_OBJECT_REF child;
    // The child's place and size as laid out.
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    // -1: none.
    int16_t minW = -1;
    int16_t minH = -1;
    int16_t maxW = -1;
    int16_t maxH = -1;
    // -1: the child's own size.
    int16_t desiredW = -1;
    int16_t desiredH = -1;
    double flex = 0.0;
    uint32_t boxAlign = 3;   // 0 start, 1 centre, 2 end, 3 baseline, 4 stretch
    uint8_t canShrink = 1;
    uint32_t position = STATIC;
    // Text metrics of the last measure.
    int16_t ascent = -1;
    int16_t extent = -1;
    int16_t middle = -1;

    COMMON* Element() const { return static_cast<COMMON*>(child.Get()); }
};

class BOX : public COMMON {
public:
    static constexpr int32_t HORIZONTAL = 0;
    static constexpr int32_t VERTICAL = 1;
    enum PADDING_SIDE : int32_t { PADDING_LEFT, PADDING_TOP, PADDING_RIGHT, PADDING_BOTTOM };

    BOX(KVUI_LAYER* ownerLayer, int32_t orientation);
    ~BOX() override;

    // An element gets a record with the defaults, at the end.
    void OnChildAdded(COMMON* child) override;
    // {width, height, extent, ascent, middle} of the laid-out children
    // plus the paddings; a forced size (maxW, maxH not negative) replaces
    // the content's.
    void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) override;
    // Lays the children out, then the element base's synchronisation.
    void SyncGraphicNode() override;
    // A size change marks the layout dirty.
    void OnResized(int32_t dw, int32_t dh) override;
    const char* GetClassName() override { return "BOX"; }
    // ORIENTATION, the paddings, BASELINE and REVERSED.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // ORIENTATION, the paddings and REVERSED.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before COMMON.
    static const PROPERTY_TABLE<BOX>& Properties();
    // SET_CHILD_PROPERTY (child, property atom, value; no results) and
    // GET_CHILD_PROPERTY (child, property atom; one result, nil when not
    // found).
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    // True when the box or a static child is dirty or layout-dirty, or a
    // static child box needs its layout.
    virtual bool NeedsLayout();
    virtual void Layout();

    // The record's measure with the available size (-1 unbounded) and the
    // forced size (-1 none); a measure below the minimum is redone at it.
    void MeasureChild(BOX_CHILD& record, int32_t availableW, int32_t availableH, int32_t forcedW, int32_t forcedH);
    void MeasureChildren(int32_t availableW, int32_t availableH);
    void FinishCrossSize();
    // Shares the extra space by flex weight, in rounds while children
    // reach their maximum. Changed records are added to the set.
    void Grow(int32_t extra, std::vector<BOX_CHILD*>& changed);
    // Takes the deficit from the children that may shrink, in proportion
    // to their sizes, in rounds while children reach their minimum.
    void Shrink(int32_t deficit, std::vector<BOX_CHILD*>& changed);
    // Measures the changed children again at their new main size.
    void Remeasure(const std::vector<BOX_CHILD*>& changed, int32_t innerW, int32_t innerH);
    void PlaceCrossHorizontal();
    void PlaceCrossVertical();
    void PlaceMain(int32_t innerMain);
    // The offset of the baseline from the top for a box of that height.
    int32_t BaselineOffset(int32_t height);

    // SET_CHILD_PROPERTY and GET_CHILD_PROPERTY: false (out nil) for a
    // child without record or an unknown property. BOX_ALIGN reads as nil.
    bool SetChildProperty(const COMMON* child, uint32_t property, const VARIANT& value);
    bool GetChildProperty(const COMMON* child, uint32_t property, VARIANT& out);
    // Stores the position mode; a change of a visible child marks the
    // layout dirty.
    void SetChildPosition(BOX_CHILD& record, uint32_t position);

    // Each change marks the layout dirty.
    void SetPadding(PADDING_SIDE side, int32_t value);
    void SetOrientation(int32_t orientation);
    void SetReversed(bool on);

    int32_t GetOrientation() const { return orientation_; }
    bool IsReversed() const { return reversed_ != 0; }
    uint16_t GetPadding(PADDING_SIDE side) const { return padding_[side]; }
    BOX_CHILD* FindRecord(const COMMON* child);
    const std::vector<BOX_CHILD>& GetRecords() const { return records_; }
    // The line metrics of the last measure.
    int16_t GetAscent() const { return ascent_; }
    int16_t GetMiddle() const { return middle_; }
    int16_t GetCross() const { return cross_; }
    int16_t GetDescent() const { return descent_; }
    int16_t GetContentW() const { return contentSize_[0]; }
    int16_t GetContentH() const { return contentSize_[1]; }
    // {x, y, w, h} of the laid-out content.
    void GetContentLayout(int32_t rect[4]) const;

private:
    bool Horizontal() const { return orientation_ == HORIZONTAL; }
    int32_t MainSize(const BOX_CHILD& record) const { return Horizontal() ? record.width : record.height; }
    void SetMainSize(BOX_CHILD& record, int32_t size) const;
    int32_t MainMin(const BOX_CHILD& record) const { return Horizontal() ? record.minW : record.minH; }
    int32_t MainMax(const BOX_CHILD& record) const { return Horizontal() ? record.maxW : record.maxH; }
    int16_t& ContentMain() { return contentSize_[Horizontal() ? 0 : 1]; }
    // The baseline metrics of one measured child (MeasureChildren's rule).
    void AddCrossMetrics(const BOX_CHILD& record);

    std::vector<BOX_CHILD> records_;   // in the order of addition
    uint16_t padding_[4] = {0, 0, 0, 0};
    int16_t ascent_ = -1;
    int16_t middle_ = -1;
    int16_t cross_ = -1;
    int16_t descent_ = 0;
    int16_t contentSize_[2] = {0, 0};
    int16_t layout_[4] = {0, 0, 0, 0};
    int32_t orientation_ = HORIZONTAL;
    uint8_t reversed_ = 0;
};

// Enters the box's property names into the atom table (before the UI
// files are read).
void EnterBoxWords();
