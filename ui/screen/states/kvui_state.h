// KVUI_STATE: a UI state (object kind 2), a named mode of the user
// interface: its handlers ("init", "done", "enter", "exit") and other
// attributes in the attribute cells, the layers it shows, the layers its
// bases must not show for it, the states it extends and the element that
// had the focus when it was left. The state manager moves between states
// with Activate, Deactivate, Enter and Exit (state_walk.cpp). Main thread
// only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/kvui_object.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>
#include <vector>

class KVUI_LAYER;
template <class KIND>
class PROPERTY_TABLE;

class KVUI_STATE : public KVUI_OBJECT {
public:
    static constexpr uint32_t KIND = 2;
    // Object-word bit: set between Activate and Deactivate.
    static constexpr uint32_t ACTIVE = 0x4000;

    // What AddLayerRefs does with the layers a value names.
    enum LAYER_MODE : int32_t { USE_LAYERS = 0, REMOVE_LAYERS = 1, SKIP_LAYERS = 2 };

    // A layer the state names: a layer object, or a name looked up in the
    // screen's global namespace when used.
    struct LAYER_REF {
        DYNAMIC_OBJECT_REF layer;
        uint32_t name = 0;
    };

    // One reference, held by the creator; unnamed, no layers, no bases.
    // With "debug"/"show_dbglayer" on, the debug layer is set up for the
    // state (state_debug_layer.h).
    KVUI_STATE();
    ~KVUI_STATE() override;

    // "extends" (an array of the bases), "isActive", "isEntered" and
    // "entered"; any other name is the own attribute, else the first base's
    // (depth first) that has it.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // "extends" replaces the bases while the state is not entered;
    // "useLayers" and "skipLayers" replace those lists; any other name is
    // stored as an attribute.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The names the two above answer before the attributes.
    static const PROPERTY_TABLE<KVUI_STATE>& Properties();
    // "useLayers" and "removeLayers" add or remove each argument's layers;
    // "DELETELASTFOCUS" forgets the remembered focus.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // "DELETELASTFOCUS" and "useLayers" CAN_CALL; "isActive", "isEntered"
    // and "entered" CAN_READ; a name the state or a base holds CAN_READ |
    // CAN_WRITE; any other CAN_WRITE.
    uint32_t QueryCapability(uint32_t member) override;

    // The own attribute, else the first base's in list order (each base's
    // bases depth first); every state is visited once, so bases that
    // extend each other end the search.
    bool FindAttribute(uint32_t atom, VARIANT& out);
    bool HasAttribute(uint32_t atom);

    // Leaves the state: the enter count down (not below 0), then the
    // "exit" handlers and the layers' notices of the state and its bases.
    void Exit();
    // Exchanges the attributes, layers and bases of a state and its
    // redefinition; enter count, skipped layers, last focus and the active
    // mark stay. In each new base list the other state replaces the state
    // itself, so a redefinition extending the old one keeps working.
    static void SwapDefinition(KVUI_STATE& a, KVUI_STATE& b);

    bool IsActive() const { return HasFlags(ACTIVE); }
    uint8_t GetEnterCount() const { return enterCount_; }
    void RaiseEnterCount() {
        if (enterCount_ < 0xFF) ++enterCount_;
    }
    void LowerEnterCount() {
        if (enterCount_ > 0) --enterCount_;
    }

    // Adds or removes the layers the value names: a text or name, a layer,
    // a plain object's members, a list's items.
    void AddLayerRefs(const VARIANT& value, LAYER_MODE mode);
    const std::vector<LAYER_REF>& GetLayers() const { return layers_; }
    const std::vector<LAYER_REF>& GetSkipLayers() const { return skipLayers_; }
    // The layer a reference denotes now, or null when it names none.
    static KVUI_LAYER* ResolveLayer(const LAYER_REF& ref);
    // True when both references denote the same layer.
    static bool SameLayer(const LAYER_REF& a, const LAYER_REF& b);

    // Replaces the bases by the states the value names (itself skipped);
    // nothing while the state is entered.
    void SetBases(const VARIANT& value);
    // A copy of the bases, each held, in declaration order.
    std::vector<DYNAMIC_OBJECT_REF> GetBases() const { return bases_; }
    // Drops every base.
    void ReleaseBases() { bases_.clear(); }

    // The handler attribute of that name (borrowed), or null.
    DYNAMIC_OBJECT* GetHandler(uint32_t atom);
    // Copies the base state's attributes, layers, skipped layers and bases.
    void CopySettingsFrom(KVUI_STATE& base);
    // Merges the other state's attributes, layers, skipped layers and bases
    // into this one.
    void MergeSettingsFrom(KVUI_STATE& other);

    DYNAMIC_OBJECT* GetLastFocus() const { return lastFocus_.Get(); }
    void SetLastFocus(DYNAMIC_OBJECT* element) { lastFocus_.Set(element); }

private:
    // The attribute of the state or of a base, depth first; `visiting`
    // keeps a loop of bases from recursing.
    bool FindAttribute(uint32_t atom, VARIANT& out, std::vector<const KVUI_STATE*>& visited);
    bool HasAttribute(uint32_t atom, std::vector<const KVUI_STATE*>& visited);
    void AddLayerRef(LAYER_REF ref, std::vector<LAYER_REF>& list);
    void RemoveLayerRef(const LAYER_REF& ref);
    void AddBaseFrom(const VARIANT& value);

    uint8_t enterCount_ = 0;
    std::vector<LAYER_REF> layers_;
    std::vector<DYNAMIC_OBJECT_REF> bases_;
    std::vector<LAYER_REF> skipLayers_;
    WEAK_OBJECT_REF lastFocus_;
};

// The state the value denotes: a state object, or a name (an atom, or a
// text that is already an atom) of a state in the global namespace; null
// otherwise.
KVUI_STATE* StateFromValue(const VARIANT& value);
