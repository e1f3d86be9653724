// MENU_LAYER: the layer of the types MENU and COMPOSITE. It arranges other
// layers as a horizontal strip of pages (LAYER_GROUPs): scripts open a
// sub-menu beside the page that asked for it, insert, replace and remove
// pages, go back, fold old pages behind a back page when the strip grows
// wider than MAXLENGTH, select pages with the focus and save and restore
// the strip. Its own sub-layers form the base group, stretched under the
// active pages. Every change is a transition of the pages: MENU slides
// them at BLENDSPEED 200, COMPOSITE (speed 0) applies changes at once.
// Main thread only.
#pragma once

#include "basic/variant_array.h"
#include "databind/value_models.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/animation/menu_transition.h"
#include "ui/screen/layers/layer_group.h"
#include "ui/screen/saved_layer_sets.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class COMMON;
class IMODEL;
class MEMBER_TABLE;
class NATIVE_EVENT_LISTENER;
class VARIANT;
template <class KIND>
class PROPERTY_TABLE;

// One page of the strip.
struct MENU_PAGE_ENTRY {
    static constexpr uint32_t EXTERNAL = 1;
    static constexpr uint32_t COVERED = 2;
    static constexpr uint32_t BACK = 4;
    static constexpr uint32_t FOLDED_BACK = 8;

    LAYER_GROUP_PTR group;
    int32_t x = 0;
    int16_t zBase = 0;
    uint32_t flags = 0;

    bool IsBack() const { return (flags & BACK) != 0; }
    bool IsExternal() const { return (flags & EXTERNAL) != 0; }
    bool IsNormal() const { return !IsBack(); }
    int32_t Right() const { return x + group->GetWidth(); }
};

// A saved strip: its entries, the previous page and one spec per entry.
struct MENU_SNAPSHOT : SAVED_LAYERS {
    std::vector<MENU_PAGE_ENTRY> entries;
    LAYER_GROUP_PTR previous;
    std::vector<std::unique_ptr<MENU_PAGE_SPEC>> specs;
};

class MENU_LAYER : public KVUI_LAYER {
public:
    static constexpr int32_t NO_LIMIT = 2147483647;
    static constexpr uint16_t MENU_SPEED = 200;
    // Advance states.
    static constexpr int32_t IDLE = 0;
    static constexpr int32_t ADVANCING = 1;
    static constexpr int32_t FINISHING = 2;

    using STRIP = std::vector<MENU_PAGE_ENTRY>;

    // composite: speed 0 (COMPOSITE) instead of MENU's 200.
    explicit MENU_LAYER(bool composite);
    ~MENU_LAYER() override;

    // --- Layer operations ---
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before KVUI_LAYER.
    static const PROPERTY_TABLE<MENU_LAYER>& Properties();
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    IMODEL* GetModel() override;
    bool IsEnabled() override { return true; }
    void Show() override;
    void Hide() override;
    void SetZ(int32_t z) override;
    void GetZRange(int32_t* low, int32_t* high) const override;
    bool Contains(const DYNAMIC_OBJECT* object) const override;
    void CollectLayers(LAYER_SET& group) override;
    // A sub-layer joins the base group.
    void AddChild(DYNAMIC_OBJECT* object) override;
    bool AdvanceTweens(bool finish) override { return AdvanceTransitions(finish); }

    // --- The strip ---
    const STRIP& GetStrip() const { return strip_; }
    const LAYER_GROUP_PTR& GetPreviousPage() const { return previous_; }
    const LAYER_GROUP_PTR& GetBaseGroup() const { return base_; }
    // The entry a page reference names (layer, index among the normal
    // pages, -1), or strip size for none.
    size_t FindPage(const VARIANT& value) const;
    size_t FindFollowingPage(const VARIANT& value) const;
    // A page from a page description, or null.
    std::unique_ptr<MENU_PAGE_SPEC> BuildPage(const VARIANT* values, int32_t count);
    // A layer made from the template for this menu, or a free earlier one.
    KVUI_LAYER* GetTemplateInstance(uint32_t templateAtom, IMODEL* model);
    void ReplaceRange(std::unique_ptr<MENU_PAGE_SPEC> spec, size_t first, size_t last);
    // alwaysActivate: the back page is activated at its insertion even in a
    // hidden COMPOSITE (folding).
    void InsertBackPage(size_t at, std::unique_ptr<MENU_PAGE_SPEC> spec, bool alwaysActivate = false);
    void Relayout() override;
    void RemovePagesFrom(size_t first);
    void RemoveRange(size_t first, size_t last);
    void PrevMenu();
    void SelectPrevious(const VARIANT* element);
    void SaveLayers(const char* name);
    void RestoreLayers(const char* name);
    void DropState(const char* name) { saved_.Drop(name); }
    const SAVED_LAYER_SETS& GetSavedStrips() const { return saved_; }
    void UpdateModels();
    // Stores a base-group layer's alignment specs.
    void SetAlignment(KVUI_LAYER* layer, int16_t left, int16_t right);
    const std::vector<LAYER_ALIGNMENT>& GetAlignments() const { return alignments_; }

    // --- Transitions ---
    void QueueTransition(std::unique_ptr<MENU_TRANSITION> transition);
    void KickTransitions();
    bool AdvanceTransitions(bool finish);
    size_t GetQueuedCount() const { return queue_.size(); }
    const MENU_TRANSITION* GetPlaying() const { return queue_.empty() ? nullptr : queue_.front().get(); }
    int32_t GetAdvanceState() const { return advanceState_; }

    // --- Settings ---
    uint16_t GetSpeed() const { return speed_; }
    void SetSpeed(uint16_t speed) { speed_ = speed; }
    int32_t GetMaxLength() const { return maxLength_; }
    bool IsRightAligned() const { return right_; }
    bool GetSelectPreviousCloses() const { return selectPreviousCloses_ != 0; }
    // Keeps the value's low 8 bits as the flag byte.
    void SetSelectPreviousCloses(int32_t closes) { selectPreviousCloses_ = uint8_t(closes & 0xFF); }
    uint32_t GetTypeAtom() const { return typeAtom_; }
    const VARIANT_ARRAY& GetBackTemplate() const { return backTemplate_; }

    // --- Models ---
    INT_VALUE_MODEL& GetLastLayerIndexModel() { return lastLayerIndex_; }
    INT_VALUE_MODEL& GetFocusLayerModel() { return focusLayer_; }
    INT_VALUE_MODEL& GetMaxMenusModel() { return maxMenus_; }
    BOOL_VALUE_MODEL& GetHasExternalModel() { return hasExternal_; }
    BOOL_VALUE_MODEL& GetHasInvisibleModel() { return hasInvisible_; }
    BOOL_VALUE_MODEL& GetHasAnimationModel() { return hasAnimation_; }
    static MEMBER_TABLE& GetMemberTable();
    // The commands of the model view.
    void TargetPosCommand(const VARIANT_SLOT& page, int32_t& x);
    void LayerWidthCommand(const VARIANT_SLOT& page, int32_t& width);
    void SimulateRawKeyCommand(const VARIANT_SLOT& page, const int32_t& key, VARIANT_SLOT& pressed);
    // The element of the page found that takes focus and whose RAWKEY is
    // the key, pressed; null when none.
    COMMON* SimulateRawKey(const VARIANT& page, int32_t key);
    // "focuslayer" for the element (null: -1).
    void UpdateFocusLayer(COMMON* focused);

    // Tests and the schedule's stand-ins.
    void SetScheduleController(ISCHEDULE_CONTROLLER* controller) { controllerOverride_ = controller; }

    // Layer edges and the start x of the strip (screen pixels).
    int32_t LeftEdge() const;
    int32_t RightEdge() const;
    int32_t StartX() const;

private:
    struct TEMPLATE_INSTANCE;
    class FOCUS_LISTENER;
    class GRAPHIC_LAYER;

    // The menu's graphic layer moved by dx: the base group and every page
    // go with it.
    void FollowGraphic(int32_t dx);

    ISCHEDULE_CONTROLLER* Controller();
    bool IsShown() const { return ShowState() != 0; }
    // The new page is activated at its insertion when the menu shows or
    // its speed is not 0.
    bool ActivateNew() const { return IsShown() || speed_ != 0; }
    // The page built from the back template, or null.
    std::unique_ptr<MENU_PAGE_SPEC> BuildBackPage();
    // Recomputes the z bases from entry `from` on; z steps go to t.
    void RecomputeZBases(size_t from, MENU_TRANSITION* t);
    int32_t ZBaseAfter(size_t index) const;
    // After a change: selects the new page or the last one when none is
    // selected, updates the models and starts the transitions.
    void AfterChange(MENU_PAGE_SPEC* added);
    size_t FindEntry(const DYNAMIC_OBJECT* object) const;
    bool SpecHoldsEntry(const MENU_PAGE_SPEC& spec, size_t index) const;
    void Place(MENU_TRANSITION& t, MENU_PAGE_ENTRY& entry, int32_t x);
    int32_t EndX() const;
    void AlignBase(int32_t minX);
    void ClearStrip();
    int32_t MethodOpenMenu(CALL_ARGS& frame, int32_t from, size_t at);
    int32_t MethodInsert(CALL_ARGS& frame, bool external);
    int32_t MethodReplaceRange(CALL_ARGS& frame);
    int32_t MethodHide(CALL_ARGS& frame);
    int32_t MethodShowBackLayer(CALL_ARGS& frame, int32_t from);
    int32_t MethodSelectNext(CALL_ARGS& frame);
    int32_t MethodDeselect();
    int32_t MethodAlign(CALL_ARGS& frame);
    int32_t MethodWidth(CALL_ARGS& frame);
    int32_t MethodSetPreviousPage(CALL_ARGS& frame);
    const char* KeyArgument(CALL_ARGS& frame) const;

    SERVICE_REF<ISCHEDULE_CONTROLLER> controller_;
    ISCHEDULE_CONTROLLER* controllerOverride_ = nullptr;
    std::map<uint32_t, std::vector<std::unique_ptr<TEMPLATE_INSTANCE>>> instances_;
    std::map<uint32_t, int32_t> instancesMade_;
    STRIP strip_;
    LAYER_GROUP_PTR previous_;
    LAYER_GROUP_PTR base_;
    std::vector<LAYER_ALIGNMENT> alignments_;
    uint32_t typeAtom_;
    int32_t advanceState_ = IDLE;
    int32_t maxLength_ = NO_LIMIT;
    uint16_t speed_;
    int16_t cellW_ = -1;
    int16_t cellH_ = -1;
    bool right_ = false;
    uint8_t selectPreviousCloses_ = 0;
    bool hidePending_ = false;
    bool listening_ = false;
    std::deque<std::unique_ptr<MENU_TRANSITION>> queue_;
    SAVED_LAYER_SETS saved_;
    INT_VALUE_MODEL lastLayerIndex_;
    INT_VALUE_MODEL focusLayer_;
    INT_VALUE_MODEL maxMenus_;
    BOOL_VALUE_MODEL hasExternal_;
    BOOL_VALUE_MODEL hasInvisible_;
    BOOL_VALUE_MODEL hasAnimation_;
    VARIANT_ARRAY backTemplate_;
};
