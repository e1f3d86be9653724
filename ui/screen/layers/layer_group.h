// LAYER_GROUP: layers placed together at one x, each at its own gap from
// it: one page of a menu layer's strip, its base group and the pages of
// its saved strips. Shared (std::shared_ptr); the last owner shifts the
// layers' z back by what the group shifted and lets them go.
// Positions are screen pixels of the layers' graphic layers.
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVUI_LAYER;

// The alignment of one base-group layer: offset * 8 + mode, left and right.
struct LAYER_ALIGNMENT {
    int16_t left = 0;
    int16_t right = 2;
};

class LAYER_GROUP {
public:
    explicit LAYER_GROUP(int32_t x = 0) : x_(x) {}
    ~LAYER_GROUP();
    LAYER_GROUP(const LAYER_GROUP&) = delete;
    LAYER_GROUP& operator=(const LAYER_GROUP&) = delete;

    // Appends the layer (one reference) and widens the group to at least
    // gap + the layer's width.
    void Add(KVUI_LAYER* layer, int32_t gap);
    int32_t GetCount() const { return int32_t(layers_.size()); }
    KVUI_LAYER* GetLayer(int32_t index) const;
    bool HasLayer(const DYNAMIC_OBJECT* layer) const;
    // True for a layer of the group or an object one of them contains.
    bool Contains(const DYNAMIC_OBJECT* object) const;

    int32_t GetX() const { return x_; }
    void SetX(int32_t x) { x_ = int16_t(x); }
    int32_t GetWidth() const { return width_; }
    void SetWidth(int32_t width) { width_ = uint16_t(width); }
    int32_t GetRight() const { return x_ + width_; }
    bool IsSelected() const { return selected_; }
    bool IsActive() const { return active_; }

    // Moves every layer's graphic layer by dx (y unchanged) and the group.
    void Move(int32_t dx);
    void MoveTo(int32_t x) { Move(x - x_); }
    // Places layer i at x + gaps[i] and the group at x.
    void Place(int32_t x, const std::vector<int32_t>& gaps);
    // The layers' graphic offsets from the group's x.
    std::vector<int32_t> GetGaps() const;

    // Lowest and highest z of the layers (0, 0 when empty).
    void GetZRange(int32_t* low, int32_t* high) const;
    // Highest - lowest + 2; 0 for an empty group.
    int32_t GetZSpan() const;
    // Shifts every layer's z by d (remembered for the release).
    void ShiftZ(int32_t d);
    // Shifts so that the lowest z becomes z.
    void SetLowestZ(int32_t z);
    // Every focus-taking layer records z as its menu order.
    void SetMenuOrder(int32_t z);

    // Marks the group selected and runs ONSELECT, choosing and focusing its
    // best element unless the focus highlight is off or already inside.
    void Select();
    // Clears the mark (ONDESELECT), tells the layers they were left and
    // takes the selection look off their elements while the focus shows.
    void Deselect();
    // Generated elements released, deselected, ONDONE, inactive.
    void Hide();
    // Sets the flag (clearing also deselects); each layer's
    // OnActiveChanged.
    void SetActive(bool active);
    // ONINIT on the layers; with notify each layer is entered.
    void Init(bool notify);
    // Runs the handler attribute on every layer that has one.
    void RunHandlers(uint32_t atom);
    // Stretches the layers between a and b by their alignments.
    void Align(int32_t a, int32_t b, const std::vector<LAYER_ALIGNMENT>& alignments);

private:
    std::vector<DYNAMIC_OBJECT_REF> layers_;
    int32_t zOffset_ = 0;
    int16_t x_ = 0;
    uint16_t width_ = 0;
    bool selected_ = false;
    bool active_ = false;
};

using LAYER_GROUP_PTR = std::shared_ptr<LAYER_GROUP>;
