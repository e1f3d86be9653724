// DYNAMICELEMENT: shows the template named by its ELEMENT_TEMPLATE over the
// models named by its MODEL and rebuilds itself when either changes. MODEL
// is a list separated by spaces: a bare path is the main model, a
// "name=path" item a named model; the template reaches them through "*"
// ("*.name..." a named model, any other "*." member the main model). A
// MODEL list value {text, index} also sets the item index. Changes take
// effect at the element's next layout pass (SyncGraphicNode); hiding the
// element only hides and unsubscribes its group. Main thread only.
#pragma once

#include "ui/lists/members/binding.h"

#include <cstdint>
#include <functional>
#include <memory>

class DYNAMIC_MODEL_NODE;

class DYNAMICELEMENT : public BINDING {
public:
    // Makes a template's group for the element; tests put their own in.
    typedef std::function<ELEMENT_GROUP*(DYNAMICELEMENT& element, uint32_t templateAtom)> GROUP_MAKER;

    explicit DYNAMICELEMENT(KVUI_LAYER* ownerLayer);
    // Deletes both model nodes.
    ~DYNAMICELEMENT() override;

    uint32_t GetTemplate() const { return template_; }
    // The node in use and the one the latest MODEL built (null: none).
    DYNAMIC_MODEL_NODE* GetModelNode() const { return modelNode_.get(); }
    DYNAMIC_MODEL_NODE* GetPendingModelNode() const { return pendingNode_.get(); }
    int32_t GetItemIndex() const { return itemIndex_; }
    bool IsRebuildPending() const { return rebuildPending_; }
    bool IsModelChanged() const { return modelChanged_; }
    void SetGroupMaker(GROUP_MAKER maker) { groupMaker_ = std::move(maker); }

    // ELEMENT_TEMPLATE and MODEL; other names go to the element base.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // Own bindings; the group is subscribed with the model node as "*"
    // and shown as the element is.
    void SubscribeBindings() override;
    // As any binding element, then both model nodes go.
    void RemoveAllBindings() override;
    // The layout pass: takes the pending model node into use, builds the
    // group when there is none or a rebuild waits, and refreshes it when
    // anything changed.
    void SyncGraphicNode() override;
    void DropFocusIfUnavailable() override;
    const char* GetClassName() override { return "DYNAMICELEMENT"; }

    // --- As the group's owner ---
    // The body interface: the main and named models of the node in use
    // go into the instantiation's naming context; without a node the
    // context stays as the template table prepared it.
    void GetIndexData(int32_t index, DYNAMIC_MODEL_NODE& node, VARIANT& item) override;

    // Makes the template's group for the element's layer and the element
    // and keeps it: the members take the element's phase, the group and
    // its members move to the element's position, and the element is
    // marked for relayout. Nothing without a template or when the template
    // makes no group.
    void Instantiate();

private:
    void SetTemplate(const VARIANT& value);
    void SetModel(const VARIANT& value);

    uint32_t template_ = 0;
    std::unique_ptr<DYNAMIC_MODEL_NODE> modelNode_;
    std::unique_ptr<DYNAMIC_MODEL_NODE> pendingNode_;
    int32_t itemIndex_ = 0;
    bool rebuildPending_ = false;
    bool modelChanged_ = false;
    GROUP_MAKER groupMaker_;
};
