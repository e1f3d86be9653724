// SLIDER: a value selector between two arrow sprites. The choices come from
// VALUE ("label|value|label|value..."); the current choice lives in a UI
// variable (VAR), a value model (VALUEMODEL) or an index model
// (INDEXMODEL). The slider always shows what its target holds and writes
// the user's choice back. The left arrow is the element's own sprite (SPR,
// BMP), the right one SPR2 / BMP2; their frames are 0 normal, 1 pressed or
// focused, 2 unavailable. In speed mode (TYPE "SPEED") the variable's
// number is shown with "km/h" or "mph". Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "ui/elements/text/text_element.h"

#include <cstdint>
#include <memory>
#include <vector>

class IMODEL;
template <class KIND>
class PROPERTY_TABLE;
class VALUE_OBJECT;

// One choice: the label shown and the value written to the target.
struct SLIDER_ITEM {
    WSTRING label;
    int32_t number = 0;
    WSTRING text;
    bool isNumber = false;
};

class SLIDER : public TEXT {
public:
    // Slider flags.
    static constexpr uint8_t ACTIVATED = 0x01;
    static constexpr uint8_t MUSTENABLE = 0x02;
    static constexpr uint8_t NONCYCLIC = 0x08;
    static constexpr int32_t TYPE_SPEED = 1;
    static constexpr int32_t STEP_BACK = 1;
    static constexpr int32_t STEP_FORWARD = 2;

    explicit SLIDER(KVUI_LAYER* ownerLayer);
    // Takes the right arrow out of its layer, releases the variable and
    // frees the items.
    ~SLIDER() override;

    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties SetProperty takes before TEXT.
    static const PROPERTY_TABLE<SLIDER>& Properties();
    // A press is wanted on either arrow; other events when there is a
    // handler for them.
    bool WantsEvent(const UI_EVENT& event) override;
    // The bindings, then the value and index models are forgotten.
    void RemoveAllBindings() override;
    int32_t OnPointerDown(int32_t x, int32_t y) override;
    int32_t OnPointerMove(int32_t x, int32_t y) override;
    int32_t OnPointerCancel(int32_t x, int32_t y) override;
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    int32_t OnKeyDown(uint32_t key, uint32_t rawKey) override;
    int32_t OnKeyUp(uint32_t key, uint32_t rawKey) override;
    const char* GetClassName() override;
    void ReleaseResources() override;
    void DropRendered() override;
    // Shows the current label, sizes the element from its arrows and lays
    // the text out between them.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;
    void CollectGraphicNodes(PTRARRAY& nodes) override;
    bool Rebuild() override { return false; }
    // In speed mode an empty text becomes "<variable> km/h" (or "mph").
    void SetText(const WSTRING& text) override;

    // Direction 1 steps back, 2 forward, wrapping around; answers 0 (and
    // does nothing) without items.
    int32_t Step(int32_t direction);
    // The item the target holds: 0 when none matches or without items.
    int32_t GetCurrentIndex();
    // Writes the item's value to the target (an index outside the items
    // does nothing) and marks the element dirty.
    void WriteCurrentIndex(int32_t index);
    // The model viewer's reaction to a change of the target.
    void OnTargetChanged();
    // A bound model died.
    void ForgetModel(IMODEL* model);

    // The arrow frame shown (right: the right arrow).
    int32_t ArrowFrame(bool right);
    // 1 on the left arrow, 2 on the right arrow, 0 elsewhere (layer
    // coordinates).
    int32_t ArrowAt(int32_t x, int32_t y);

    const std::vector<SLIDER_ITEM>& GetItems() const { return items_; }
    LAYER_SPRITE* GetRightSprite() const { return rightSprite_.get(); }
    IMODEL* GetValueModel() const { return valueModel_; }
    IMODEL* GetIndexModel() const { return indexModel_; }
    VALUE_OBJECT* GetVariable() const;

    int16_t spriteOffsetX = 0;
    int16_t spriteOffsetY = 0;
    int32_t lastStep = 0;
    int32_t speedUnit = 1;
    int32_t sliderType = 0;
    uint8_t sliderFlags = 0;

private:
    void SetItems(const VARIANT& value);
    void FreeItems() { items_.clear(); }
    void SetVariable(const VARIANT& value);
    void SetValueModel(const VARIANT& value);
    void SetIndexModel(const VARIANT& value);
    void SetRightSprite(const char* name);
    // A viewer of the model under VALUEMODEL (or INDEXMODEL); null removes
    // that binding.
    void BindTarget(IMODEL* model, uint32_t property);
    void WriteBackWhenItems();
    // The item's value against the variable's value.
    static bool ItemMatches(const SLIDER_ITEM& item, const VARIANT& value);
    void PlaceArrow(LAYER_SPRITE& arrow, int32_t frame, int32_t px, int32_t py);
    void AddToLayer(LAYER_SPRITE& sprite, int32_t px, int32_t py, int32_t level);
    bool ActsOnPointer();

    std::vector<SLIDER_ITEM> items_;
    IMODEL* valueModel_ = nullptr;   // borrowed; forgotten when it dies
    IMODEL* indexModel_ = nullptr;   // borrowed; forgotten when it dies
    std::unique_ptr<LAYER_SPRITE> rightSprite_;
    DYNAMIC_OBJECT_REF variable_;
};

DYNAMIC_OBJECT* CreateSliderElement(KVUI_LAYER& layer, uint32_t type);
// Enters the slider's attribute names into the atom table, so that a UI
// file read before the first SLIDER is made keeps them.
void EnterSliderAtoms();
