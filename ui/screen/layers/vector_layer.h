// VECTOR_LAYER: the UI layer that holds interactive elements. It lays them
// out (the content extent is the lowest visible element's bottom), scrolls
// its content vertically through its scroll model (jump, linear,
// decelerating or sine motion of its animation player), pages, autopages
// and autoscrolls, routes pointer events to its elements and publishes its
// scroll state as sixteen named sub-models. Its graphic layer is a
// VECTOR_GRAPHIC_LAYER. Main thread only.
#pragma once

#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/layers/scroll_model.h"

#include <cstdint>
#include <memory>

class COMMON;
class MEMBER_TABLE;
class VARIANT_ARRAY;
class VECTOR_GRAPHIC_LAYER;
template <class KIND>
class PROPERTY_TABLE;
struct POINTER_EVENT;

class VECTOR_LAYER : public KVUI_LAYER {
public:
    // Vector flags.
    static constexpr uint8_t FIXED_EXTENT = 0x1;
    static constexpr uint8_t WRAP = 0x2;
    static constexpr uint8_t WINDOW_SHIFT = 0x4;
    static constexpr uint8_t ALIGN_SHIFT = 3;
    static constexpr uint8_t ALIGN_MASK = 0x38;
    static constexpr uint8_t PAGING_SHIFT = 6;
    static constexpr uint8_t PAGING_MASK = 0xC0;
    // SMOOTHPAGEING modes.
    static constexpr int32_t PAGING_JUMP = 0;
    static constexpr int32_t PAGING_LINEAR = 1;
    static constexpr int32_t PAGING_DECELERATING = 2;
    static constexpr int32_t PAGING_SINE = 3;
    // The wrap period with WINDOW_SHIFT.
    static constexpr int32_t WINDOW_PERIOD = 16384;
    static constexpr uint16_t DEFAULT_SCROLL_SPEED = 6;

    // timers: where the animation player's timer runs (borrowed).
    explicit VECTOR_LAYER(ANIMATION_TIMER_HOST& timers = MainThreadTimerHost());
    // Stops the player, releases the children, then destroys the player
    // and the scroll model.
    ~VECTOR_LAYER() override;

    VECTOR_GRAPHIC_LAYER& GetVectorGraphic() const;

    // --- Layer operations ---
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before KVUI_LAYER.
    static const PROPERTY_TABLE<VECTOR_LAYER>& Properties();
    // get_nodes_by_tag_name, nextpage, prevpage; others as any layer.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // The layer's sub-model node, kept by the current screen's "ui" node
    // until the layer dies; null without a current screen.
    IMODEL* GetModel() override;
    bool IsEnabled() override { return GetDisabledState() == 0; }
    // Elements are made in vector layers (createUIObject).
    bool HoldsElements(uint32_t /*type*/) const override { return true; }
    bool TakesPartInFocus() const override { return true; }
    // Every element not kept drops what it rendered, the sprites go.
    void DropRendered() override;
    // Scrolls to the minimum, then the sub-layers follow.
    void OnEnter() override;
    // The sub-layers first, then the player stops.
    void OnLeave() override;
    void Relayout() override;
    // Target phase, not dragging: a disabled layer drops the event; else a
    // drag-over event goes to the elements under the point (the base does
    // not see it), any other event targets the layer and goes to the base.
    // Otherwise the base handles it.
    void HandleEvent(UI_EVENT& event) override;
    bool GetVerticalWrap(int32_t* offset, bool* fixed) const override;
    const char* GetClassName() const { return "VECTOR"; }

    // --- Scrolling ---
    SCROLL_MODEL& GetScrollModel() { return scroll_; }
    // Jumps, or starts the player's step of the SMOOTHPAGEING mode toward
    // the target (see the .cpp for the target rules).
    void ScrollTo(int32_t target, bool jump);
    // Mode 0 off, 1 forward, 2 backward; any other counts as 0.
    void SetAutopage(int32_t mode);
    int32_t GetAutopage() const { return autopage_; }
    // speed <= 0 stops; else a sine step over what is left to the maximum
    // at 50 / speed ms per pixel after delay * 50 ms.
    void Autoscroll(int32_t speed, int32_t delay);
    // The scroll model's callback: the content offset follows the value.
    void ApplyScroll();
    // One page (the layer's height) forward or back, unless autopaging.
    void NextPage();
    void PrevPage();
    // The commands "on_scroll_up" and "on_scroll_down": unless autopaging,
    // one page (true) or to the minimum / maximum (false), smoothly.
    void OnScrollUp(const bool& page);
    void OnScrollDown(const bool& page);
    // The command "autoscroll".
    void AutoscrollCommand(const int32_t& speed, const int32_t& delay) { Autoscroll(speed, delay); }
    // The player, made on first use.
    ANIMATION_PLAYER& GetOrMakePlayer();
    ANIMATION_PLAYER* GetPlayer() const { return player_.get(); }
    void StopPlayer();

    // --- Fields ---
    uint8_t GetVectorFlags() const { return vectorFlags_; }
    void SetVectorFlags(uint8_t flags) { vectorFlags_ = flags; }
    int32_t GetPagingMode() const { return (vectorFlags_ & PAGING_MASK) >> PAGING_SHIFT; }
    // "manual_scroll_linear": true in the decelerating mode. Setting it
    // true selects that mode and keeps the other flags; false changes
    // nothing.
    bool IsManualScrollLinear() const { return GetPagingMode() == PAGING_DECELERATING; }
    void SetManualScrollLinear(bool on);
    uint16_t GetScrollSpeed() const { return scrollSpeed_; }
    void SetScrollSpeed(uint16_t speed) { scrollSpeed_ = speed; }
    int16_t GetAcceleration() const { return acceleration_; }
    int16_t GetFocusUse() const { return focusUse_; }
    // The z base of the menu page the layer stands in; 0 while it is in
    // none (a menu page then never hands its elements the focus).
    int16_t GetMenuOrder() const { return menuOrder_; }
    void SetMenuOrder(int32_t z) { menuOrder_ = int16_t(z); }
    int32_t GetContentExtent() const { return contentExtent_; }
    void SetContentExtent(int32_t extent) { contentExtent_ = extent; }
    // The wrap period: 16384 with WINDOW_SHIFT, else the content extent.
    int32_t GetWrapPeriod() const;
    bool Wraps() const { return (vectorFlags_ & WRAP) != 0; }
    // The layer's rectangle in display pixels.
    int32_t GetLayerX() const;
    int32_t GetLayerY() const;
    int32_t GetLayerHeight() const;

    // The member names of the sub-model node, built once.
    static MEMBER_TABLE& GetMemberTable();

private:
    // The player's listener.
    static void OnPlayerEvent(VECTOR_LAYER* layer, int32_t state, int32_t delta, uint8_t parameter);
    // One page up (-1) or down (+1) unless autopaging.
    void Page(int32_t direction);
    // Drag-over: the drop-target tracking for every element under the
    // point, walked on by index when the handlers change the elements.
    void DeliverDragOver(POINTER_EVENT& event);

    SERVICE_REF<ISCHEDULE_CONTROLLER> scheduler_;
    ANIMATION_TIMER_HOST& timers_;
    int16_t focusUse_ = 1;
    int16_t menuOrder_ = 0;
    uint8_t vectorFlags_ = 0xC0;
    uint8_t autopage_ = 0;
    SCROLL_MODEL scroll_;
    uint16_t scrollSpeed_ = DEFAULT_SCROLL_SPEED;
    int16_t acceleration_ = 0;
    int32_t contentExtent_ = 0;
    std::unique_ptr<ANIMATION_PLAYER> player_;

};

// The screen y of an element of the vector layer, with the content offset
// and the wrap applied.
int32_t VectorElementScreenY(const VECTOR_LAYER& layer, const COMMON& element);

// Appends every object under the container (a sub-layer's children before
// the sub-layer itself, in child order) whose tag is the atom and whose
// parent is the scope or lies under it.
void CollectByTag(const KVUI_LAYER& container, uint32_t tag, const DYNAMIC_OBJECT* scope, VARIANT_ARRAY& list);
