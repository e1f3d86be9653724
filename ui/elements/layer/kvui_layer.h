// KVUI_LAYER: the base of every UI layer, as far as its elements read it:
// the graphic layer that draws them (a sprite layer for most types), the
// show state, the default alignment byte, the relayout-pending mark that
// elements set when they change, the list of elements and sub-layers (one
// reference each, in insertion order), the namespace of its named elements
// and the text defaults (font record). The layer types complete it.
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/kvui_object.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_registries.h"
#include "ui/elements/weak_object_ref.h"

#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ELEMENT_GROUP;
class HANDLER_OWNER;
class KVLAYER;
class KVUI_NAMESPACE;
class LAYER_CACHE_ENTRY;
class LAYER_PROPERTY_VALUES;
class PROPERTY_VALUE;
class SPRITE_LAYER;
template <class KIND>
class PROPERTY_TABLE;
struct PARSE_NODE;
struct PROPERTY_TWEEN;

// The layer's text defaults; the set bits use the element's own-value bits.
struct LAYER_FONT_RECORD {
    static constexpr uint32_t HAS_COLOR = 0x100000;
    static constexpr uint32_t HAS_FONT = 0x200000;
    static constexpr uint32_t HAS_FONTSIZE = 0x400000;
    static constexpr uint32_t HAS_COLOR2 = 0x1000000;
    static constexpr uint32_t HAS_COLOR3 = 0x2000000;
    // Style bits.
    static constexpr uint32_t ITALIC = 0x100;
    static constexpr uint32_t BOLD = 0x200;

    uint32_t setBits = 0;
    uint16_t color = 0;
    uint16_t color2 = 0;
    uint16_t color3 = 0;
    uint32_t font = 0;
    int32_t fontSize = 0;
    uint32_t style = 0;
};

// The layer properties that tweens blend, keyed by their blend method's
// atom (BLENDALPHA, XBLEND, YBLEND, WBLEND, HBLEND).
enum class LAYER_TWEEN { NONE, ALPHA, X, Y, W, H };
uint32_t LayerTweenAtom(LAYER_TWEEN which);
LAYER_TWEEN LayerTweenOf(uint32_t atom);

// The drag insets of a DRAGABLE text: up to four numbers (left, top,
// right, bottom) separated by ", "; missing ones are 0. False, with the
// insets untouched, for a text that is not such a list.
bool ParseDragInsets(const char* text, int32_t length, int32_t insets[4]);

class KVUI_LAYER : public KVUI_OBJECT {
public:
    static constexpr uint32_t KIND = 1;
    // Show flags.
    static constexpr uint8_t RELAYOUT_PENDING = 0x1;
    static constexpr uint8_t SHOW_STATE_SHIFT = 1;
    static constexpr uint8_t SHOW_STATE_MASK = 0x6;
    static constexpr uint8_t LISTED = 0x8;
    static constexpr uint8_t LISTED_MASK = 0x18;
    // Layer flags.
    static constexpr uint8_t FULL_RELAYOUT = 0x1;
    static constexpr uint8_t TWEENS_RUNNING = 0x2;
    static constexpr uint8_t HAS_SUBLAYERS = 0x4;
    static constexpr uint8_t BLOCK_FOCUS = 0x8;
    static constexpr uint8_t DRAG_ENABLED = 0x10;
    static constexpr uint8_t DRAG_ENABLED_2 = 0x20;
    static constexpr uint8_t DRAG_MODE_SHIFT = 6;
    static constexpr uint8_t DRAG_MODE_MASK = 0xC0;
    // Drag modes.
    static constexpr uint32_t DRAG_NONE = 0;
    static constexpr uint32_t DRAG_MOVE = 1;
    static constexpr uint32_t DRAG_PAN = 2;
    // Show flags (continued).
    static constexpr uint8_t MODAL_SHIFT = 5;
    static constexpr uint8_t MODAL_MASK = 0x60;
    // Hidden-since before the first Hide.
    static constexpr uint32_t NEVER_HIDDEN = 0xFFFFFFFF;

    // graphic: the layer that draws the elements (may be null). Joins the
    // running screen's list of layers.
    explicit KVUI_LAYER(std::unique_ptr<KVLAYER> graphic);
    // Leaves the screen's lists, takes its cache entry back, deletes the
    // tweens, releases the children, then the property values.
    ~KVUI_LAYER() override;

    KVLAYER* GetGraphicLayer() const { return graphic_.get(); }
    // The description the layer was built from (borrowed), or null.
    PARSE_NODE* GetDescriptionNode() const { return description_; }
    void SetDescriptionNode(PARSE_NODE* node) { description_ = node; }
    // The graphic layer when it is a sprite layer, else null.
    SPRITE_LAYER* GetSpriteLayer() const;

    // The 2-bit show state: 0 hidden, 1 shown.
    uint32_t ShowState() const { return (showFlags_ & SHOW_STATE_MASK) >> SHOW_STATE_SHIFT; }
    void SetShowState(uint32_t state);
    bool IsRelayoutPending() const { return (showFlags_ & RELAYOUT_PENDING) != 0; }
    void SetRelayoutPending() { showFlags_ |= RELAYOUT_PENDING; }
    void ClearRelayoutPending() { showFlags_ &= uint8_t(~RELAYOUT_PENDING); }

    // Bits 3-4 give new elements their ALIGN.
    uint8_t GetDefaultAlignment() const { return defaultAlignment_; }
    void SetDefaultAlignment(uint8_t value) { defaultAlignment_ = value; }

    // --- Script interface (coordinates in logical pixels: halved from
    // and doubled into display pixels on a double-size display) ---
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The names the layer takes and answers, before its declared values,
    // its named children and the base class.
    static const PROPERTY_TABLE<KVUI_LAYER>& Properties();
    // The place and size, answered while the layer has its graphic layer.
    static const PROPERTY_TABLE<KVUI_LAYER>& PlacedProperties();
    // SHOW, HIDE, POS, SIZE, the blends, DROPMODEL.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // GET is a method, ISVISIBLE and ISENABLED are readable; nothing else
    // is declared (every layer type answers so).
    uint32_t QueryCapability(uint32_t member) override;
    // Stops a running tween of the property at the display value, then
    // moves or resizes the graphic layer.
    void SetGeometry(LAYER_TWEEN which, int32_t displayValue);
    // {left, top, right, bottom} in display pixels; all 0: none.
    const int16_t* GetDragBounds() const { return dragBounds_; }
    bool IsDragEnabled() const { return (layerFlags_ & (DRAG_ENABLED | DRAG_ENABLED_2)) != 0; }
    bool IsBlockingFocus() const { return (layerFlags_ & BLOCK_FOCUS) != 0; }
    uint32_t GetModalState() const { return (showFlags_ & MODAL_MASK) >> MODAL_SHIFT; }

    // --- Enabling and dragging (kvui_layer_drag.cpp) ---
    // 0 enabled, 1 disabled (set by the types that take ENABLE and
    // DISABLE). A disabled layer neither drags nor starts a drag.
    uint32_t GetDisabledState() const { return disableFlags_ & 0x3u; }
    void SetDisabledState(uint32_t state) { disableFlags_ = uint8_t((disableFlags_ & ~0x3u) | (state & 0x3u)); }
    uint32_t GetDragMode() const { return (layerFlags_ & DRAG_MODE_MASK) >> DRAG_MODE_SHIFT; }
    bool HasDragBounds() const;
    // Enabled with drag bounds, else as any UI object.
    bool WantsEvent(const UI_EVENT& event) override;
    // In the bubbling phase an enabled layer follows the pointer while it
    // drags (moving within its drag bounds, or panning its content), a
    // press on a layer with drag bounds starts moving it; then the event's
    // handler runs; a press on a drag-enabled layer makes it the drag
    // candidate.
    void HandleEvent(UI_EVENT& event) override;
    // The one drag start that all layers share (display pixels).
    static void GetDragStart(int32_t* x, int32_t* y);

    // --- Bindings: a VISIBLE or VISIBLEMODEL binding decides visibility ---
    // The layer's own bindings, its property values (INIT_VALUE stored
    // first) and the bindings of every child that is not a layer.
    void SubscribeBindings() override;
    void UnsubscribeBindings() override;
    void SetBinding(std::unique_ptr<VIEWER> binding, uint32_t property) override;
    void RemoveBinding(uint32_t property) override;
    void RemoveAllBindings() override;

    // --- Property values (PROPERTY nodes), in declaration order ---
    // Declares the value of the node's name (VALUE, SETTER, INIT_VALUE);
    // null for an unnamed node.
    PROPERTY_VALUE* DeclarePropertyValue(const PARSE_NODE& node, KVUI_NAMESPACE* scope);
    // The first value of that name, or null.
    PROPERTY_VALUE* FindPropertyValue(uint32_t atom) const;
    IMODEL* GetPropertyValueModel(uint32_t atom) override;

    // --- Showing ---
    bool IsVisible() override { return ShowState() != 0; }
    // OnActiveChanged.
    void SetVisible(bool visible) override { OnActiveChanged(visible); }
    // Shows the layer: listed on the screen, graphic layer visible,
    // bindings subscribed, ONSHOW run; then the sub-layers follow.
    // Nothing when shown.
    virtual void Show();
    // Hides the layer: its elements hidden and unsubscribed, off the
    // screen's list, ONHIDE run, running tweens finished; then the
    // sub-layers follow. Nothing when hidden.
    virtual void Hide();
    // From states, SHOW and HIDE and the parent layer. A layer whose
    // visibility is bound to a model only (un)subscribes its bindings.
    virtual void OnActiveChanged(bool active);
    // The first element child that marks a map exclusion area updates it.
    virtual void OnShownChanged();
    // 0 while shown, the tick of hiding, NEVER_HIDDEN before the first.
    uint32_t GetHiddenSince() const { return hiddenSince_; }
    bool IsListed() const { return (showFlags_ & LISTED) != 0; }
    uint8_t GetLayerFlags() const { return layerFlags_; }
    void ClearFullRelayout() { layerFlags_ &= uint8_t(~FULL_RELAYOUT); }

    // --- Operations the layer types answer ---
    // Only VECTOR layers hold elements that take part in focus and in the
    // pointer search.
    virtual bool TakesPartInFocus() const { return false; }
    // DISABLE layers swallow every event handed to them.
    virtual bool SwallowsEvents() const { return false; }
    // The layer's state was entered or left: passed on to the sub-layers.
    virtual void OnEnter();
    virtual void OnLeave();

    // --- Per-frame step ---
    // Marks the cache entry used, advances running tweens once per elapsed
    // tick plus once (finished at once with UI effects off; ONANIMDONE in
    // the frame after the last step), then the elements of a shown layer
    // step.
    void Tick(const TIMER_PAYLOAD& frame) override;

    // --- Rendering ---
    // Lays the content out again; nothing in the base.
    virtual void Relayout() {}
    // The cache freed what the layer rendered: the entry is forgotten.
    virtual void DropRendered();
    // A new cache entry for what the layer rendered (nothing when it has
    // one or there is no cache).
    void AddCacheEntry();
    // Takes the entry out of the cache and deletes it.
    void RemoveCacheEntry();
    // While a frame renders: the entry leaves the cache but the layer keeps
    // it, so the cache neither sees nor frees it.
    void ParkCacheEntry();
    // After a frame: a parked entry goes back to the cache, or a new one is
    // made when the layer has none.
    void RestoreCacheEntry();
    // True while the cache holds an entry of the layer (not when parked).
    bool HasCacheEntry() const { return cacheEntry_ != nullptr && !cacheEntryParked_; }

    // --- Tweens, one per animated property, sorted by atom ---
    // Null when absent and not created.
    PROPERTY_TWEEN* FindOrCreateTween(uint32_t property, bool create);
    // Advances every tween one step (all remaining ones with finish) and
    // applies the running ones to the graphic layer; true when any did.
    virtual bool AdvanceTweens(bool finish);
    void MarkTweensRunning() { layerFlags_ |= TWEENS_RUNNING; }
    void ClearTweensRunning() { layerFlags_ &= uint8_t(~TWEENS_RUNNING); }
    bool AreTweensRunning() const { return (layerFlags_ & TWEENS_RUNNING) != 0; }

    // --- Children: elements and sub-layers, one reference each ---
    // Takes over one reference of the object. A sub-layer gets this layer
    // as parent; an object already listed is not added again (its
    // reference is dropped). A layer without z goes below everything here; a sub-layer
    // marks the layer and its graphic layer joins this one's.
    virtual void AddChild(DYNAMIC_OBJECT* object);
    // True for a layer type that holds elements (new ones are made in it
    // by type); the base holds none.
    virtual bool HoldsElements(uint32_t type) const {
        (void)type;
        return false;
    }
    // Drops every child, the last first, until none is left: its bindings
    // go, an element gives back its resources, a named element leaves the
    // layer's namespace.
    void ReleaseChildren();
    // Appends the layer, then every sub-layer's collection, to the group.
    virtual void CollectLayers(LAYER_SET& group);
    // Moves every sub-layer's graphic layer by the distance the layer's own
    // graphic layer moved (for the types that move it themselves).
    void MoveSublayers(int32_t dx, int32_t dy);
    // True for the layer, a child, or an object that a sub-layer contains.
    virtual bool Contains(const DYNAMIC_OBJECT* object) const;
    bool HasSubLayers() const { return (layerFlags_ & HAS_SUBLAYERS) != 0; }
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    DYNAMIC_OBJECT* GetChild(int32_t index) const { return children_[size_t(index)].Get(); }
    int32_t IndexOfChild(const DYNAMIC_OBJECT* object) const;
    // Takes the object out of the list; the caller receives its reference.
    // False when it is not listed.
    bool DetachChild(DYNAMIC_OBJECT* object);

    // The element a sub-layer was described in (weak: null once it died).
    DYNAMIC_OBJECT* GetContainerElement() const { return container_.Get(); }
    void SetContainerElement(DYNAMIC_OBJECT* element) { container_.Set(element); }

    // The namespace the layer's named elements live in, or null. The layer
    // does not keep it alive: a layer that outlives it (held by a script
    // or a service) sees null from then on.
    KVUI_NAMESPACE* GetNamespace() const;
    void SetNamespace(KVUI_NAMESPACE* space);

    // The text defaults, or null before the first.
    LAYER_FONT_RECORD* GetFontRecord() const { return font_.get(); }
    LAYER_FONT_RECORD& GetOrMakeFontRecord();

    // Vertical wrapping of the layer's content: false in the base; the
    // wrapping types answer their wrap offset and fixed-wrap flag.
    virtual bool GetVerticalWrap(int32_t* offset, bool* fixed) const;

    // The first child that is a layer, or null.
    KVUI_OBJECT* GetFirstSubLayer() override;

    // The element group a layer made from a template was built with, or
    // null. The layer takes over the caller's reference (`uses` is the
    // same group as a handler owner) and gives it back when another group
    // replaces it or the layer goes, before its children go.
    void SetElementGroup(ELEMENT_GROUP* group, HANDLER_OWNER* uses);
    ELEMENT_GROUP* GetElementGroup() const { return group_; }

    // Layer z: 0 means not set.
    int32_t GetZ() const { return z_; }
    // Stores z (re-sorting a listed layer), moves every sub-layer by the
    // same difference and gives the graphic layer the z order.
    virtual void SetZ(int32_t z);
    // Stores z only; for the screen's lists.
    void StoreZ(int32_t z) { z_ = z; }
    // The range of z the layer and its sub-layers cover.
    virtual void GetZRange(int32_t* low, int32_t* high) const;

    // Runs the handler with the layer as SELF and as LAYER.
    int32_t RunHandler(DYNAMIC_OBJECT* handler, VARIANT_ARRAY& arguments, int32_t* result = nullptr) override;

protected:
    // Runs the handler attribute with no arguments; false without one.
    bool RunHandlerAttr(uint32_t atom);

private:
    // Starts the blend of the method (BLENDALPHA ... HBLEND2) over the
    // arguments [from,] to [, duration [, curve]].
    void StartBlend(LAYER_TWEEN which, bool noHoldBack, CALL_ARGS& frame);
    void SetDragBounds(const VARIANT& value);
    void SetDragMode(uint32_t mode);
    // TAKEOVER_DRAG([element or 1]).
    void TakeOverDrag(CALL_ARGS& frame);
    // createUIObject(tag [, name]): the new element as the result.
    int32_t CreateUiObject(CALL_ARGS& frame);
    // The content offset follows the pointer's travel from the press.
    void Pan(const UI_POINTER& pointer);
    // Calls the function on every child that is a layer.
    template <typename FUNCTION>
    void ForEachSubLayer(FUNCTION function) const;

    std::vector<std::pair<uint32_t, std::unique_ptr<PROPERTY_TWEEN>>> tweens_;
    std::unique_ptr<LAYER_PROPERTY_VALUES> propertyValues_;
    SERVICE_REF<ISCHEDULE_CONTROLLER> scheduler_;
    std::unique_ptr<KVLAYER> graphic_;
    PARSE_NODE* description_ = nullptr;   // borrowed
    std::vector<DYNAMIC_OBJECT_REF> children_;
    WEAK_OBJECT_REF container_;
    WEAK_OBJECT_REF namespace_;
    std::unique_ptr<LAYER_FONT_RECORD> font_;
    int32_t z_ = 0;
    uint32_t hiddenSince_ = NEVER_HIDDEN;
    ELEMENT_GROUP* group_ = nullptr;     // one reference, given back through groupUses_
    HANDLER_OWNER* groupUses_ = nullptr;
    LAYER_CACHE_ENTRY* cacheEntry_ = nullptr;   // owned by the cache while there
    bool cacheEntryParked_ = false;             // then the layer owns the entry
    int16_t dragBounds_[4] = {0, 0, 0, 0};
    uint8_t layerFlags_ = 0;
    uint8_t showFlags_ = 0;
    uint8_t disableFlags_ = 0;
    uint8_t defaultAlignment_ = 0;
};
