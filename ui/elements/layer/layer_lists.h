// LAYER_LISTS: the running screen's two lists of UI layers. Every live
// layer is on the first, sorted by address; the shown layers are on the
// second, the highest z first and equal z by address from the highest
// down, the order in which the screen ticks them and input walks them.
// Layers keep both lists themselves. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class KVNODE;
class KVUI_LAYER;

class LAYER_LISTS {
public:
    // root: the scene node that new shown layers' graphic layers join
    // (borrowed, may be null).
    explicit LAYER_LISTS(KVNODE* root = nullptr) : root_(root) {}

    void AddLayer(KVUI_LAYER* layer);
    // Also takes it off the shown layers.
    void RemoveLayer(KVUI_LAYER* layer);
    // Inserts the layer at its place among the shown layers (nothing when
    // it is there); its graphic layer takes its z and, without a parent,
    // joins the root and is redrawn.
    void AddShownLayer(KVUI_LAYER* layer);
    // Stores the layer's new z and moves it to its new place.
    void ResortLayer(KVUI_LAYER* layer, int32_t z);
    // Found at its sorted place, else (its z changed while listed) by a
    // search of the whole list; nothing when it is not listed.
    void RemoveShownLayer(KVUI_LAYER* layer);
    void Clear();

    const std::vector<KVUI_LAYER*>& GetAll() const { return all_; }
    const std::vector<KVUI_LAYER*>& GetShown() const { return shown_; }

private:
    KVNODE* root_;
    std::vector<KVUI_LAYER*> all_;     // borrowed: layers remove themselves
    std::vector<KVUI_LAYER*> shown_;
};
