// STATE_LAYER_GROUP: the layers a state shows and hides around two of its
// handlers. On shows the layers, then runs the "on" handler; Off runs the
// "off" handler, then hides the layers. A layer the exclusion set holds
// is left as it is. The variant decides what showing and hiding do. Main
// thread only.
#pragma once

#include "ui/screen/states/kvui_state.h"

#include <cstdint>
#include <vector>

class KVUI_LAYER;

class STATE_LAYER_GROUP {
public:
    using LAYER_LIST = std::vector<KVUI_STATE::LAYER_REF>;

    // Handler only: the layers are walked but neither shown nor hidden.
    STATE_LAYER_GROUP(LAYER_LIST layers, uint32_t onHandler, uint32_t offHandler);
    virtual ~STATE_LAYER_GROUP();

    // Every layer not excluded gets ShowLayer, then the "on" handler runs.
    virtual void On(KVUI_STATE& state, const LAYER_LIST& excluded);
    // The "off" handler runs, then every layer not excluded gets HideLayer.
    virtual void Off(KVUI_STATE& state, const LAYER_LIST& excluded);
    virtual void ShowLayer(KVUI_LAYER& layer);
    virtual void HideLayer(KVUI_LAYER& layer);

    const LAYER_LIST& GetLayers() const { return layers_; }
    // True when the exclusion set holds the layer.
    static bool Excludes(const LAYER_LIST& excluded, const KVUI_STATE::LAYER_REF& ref);
    // Calls the state's handler attribute of that name without arguments
    // when it holds an object.
    static void RunHandler(KVUI_STATE& state, uint32_t atom);

private:
    // Each pair that the set does not hold and that denotes a layer now
    // (its object, else its name through the global namespace).
    void Walk(const LAYER_LIST& excluded, bool show);

    LAYER_LIST layers_;
    uint32_t onHandler_;
    uint32_t offHandler_;
};

// Shows each layer on entry through its set-visible; hides nothing.
class SHOW_ON_ENTRY_LAYER_GROUP : public STATE_LAYER_GROUP {
public:
    using STATE_LAYER_GROUP::STATE_LAYER_GROUP;
    void ShowLayer(KVUI_LAYER& layer) override;
};

// Shows the layers on entry and hides them on leaving, the way states
// switch layers (a layer whose visibility is bound to a model only
// follows its binding).
class SHOW_HIDE_LAYER_GROUP : public STATE_LAYER_GROUP {
public:
    using STATE_LAYER_GROUP::STATE_LAYER_GROUP;
    void ShowLayer(KVUI_LAYER& layer) override;
    void HideLayer(KVUI_LAYER& layer) override;
};
