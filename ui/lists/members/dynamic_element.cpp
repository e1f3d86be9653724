/*
 * Records writes to the template and model properties as waiting state and does the work later, in
 * the layout pass. SetModel parses its text into pendingNode_, SetTemplate sets rebuildPending_,
 * and SyncGraphicNode swaps the nodes, replaces the group through Instantiate and refreshes it. A
 * model node has to outlive the group that uses it, which fixes the order of steps in the
 * destructor and in SyncGraphicNode. DropFocusIfUnavailable handles a change of visibility, and
 * carries out waiting changes at once if there are any.
 */
#include "ui/lists/members/dynamic_element.h"

#include "basic/kvstring.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/model_path.h"
#include "databind/slots.h"
#include "ui/description/markup/css_link.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/lists/groups/dynamic_model_node.h"
#include "ui/lists/groups/group_rebuilds.h"
#include "ui/screen/kvui_screen.h"

#include <cstring>
#include <string>

namespace {

// Interned on first use and kept, so SetProperty compares plain numbers.
uint32_t TemplateAtom() {
    static const uint32_t atom = InternStatic("ELEMENT_TEMPLATE");
    return atom;
}

uint32_t ModelAtom() {
    static const uint32_t atom = InternStatic("MODEL");
    return atom;
}

bool IsText(const VARIANT& value) { return value.GetType() == VT_TEXT || value.GetType() == VT_WTEXT; }

// The model at the path, or null when none is there (no placeholder).
IMODEL* ExistingModel(const std::string& path) {
    MODEL_PATH_REGISTRY* registry = GetModelPathRegistry();
    if (path.empty() || registry == nullptr || !registry->IsAvailable()) return nullptr;
    if (!registry->ModelExists(MODEL_KIND_GENERIC, path.data(), int32_t(path.size()))) return nullptr;
    return FindModelByPath(path.c_str(), MODEL_KIND_GENERIC, 0);
}

// Fills the node from "a=p1 p2 b=p3": a bare path is the main model, a
// name and a path joined by the first '=' a named model. Paths that name
// no model are skipped.
void ParseModelList(const std::string& text, DYNAMIC_MODEL_NODE& node) {
    // Traced with "p1  b=p2 ": the first item ends at 2 and sets the main model; the spaces are
    // skipped to 4, and "b=p2" ends at 8 and sets the named model b. The trailing space leaves at
    // and end both at 9, so no item is made and the loop ends.
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) {
            const std::string item = text.substr(at, end - at);
            const size_t equals = item.find('=');
            const std::string path = equals == std::string::npos ? item : item.substr(equals + 1);
            IMODEL* model = ExistingModel(path);
            if (model != nullptr) {
                if (equals == std::string::npos) {
                    node.SetMainModel(model);
                } else {
                    node.SetNamedModel(CSTRING::ConstructFromChars(item.data(), int32_t(equals)), model);
                }
            }
        }
        at = end;
    }
}

}  // namespace

DYNAMICELEMENT::DYNAMICELEMENT(KVUI_LAYER* ownerLayer) : BINDING(ownerLayer) {}

// The base destructor also releases the group, but it runs only after this class's members are
// destroyed, which would be too late for the nodes.
DYNAMICELEMENT::~DYNAMICELEMENT() {
    // The group's bindings may watch the nodes: the group goes first.
    SetGroup(nullptr);
    pendingNode_.reset();
    modelNode_.reset();
}

bool DYNAMICELEMENT::SetProperty(uint32_t member, const VARIANT& value) {
    if (member == TemplateAtom()) {
        SetTemplate(value);
    } else if (member == ModelAtom()) {
        SetModel(value);
    } else {
        COMMON::SetProperty(member, value);
    }
    return true;
}

void DYNAMICELEMENT::SetTemplate(const VARIANT& value) {
    // A value that is neither atom nor text leaves 0, which stands for no template.
    uint32_t atom = 0;
    if (value.GetType() == VT_ATOM) {
        atom = value.GetAtom();
    } else if (IsText(value)) {
        CSTRING name;
        value.ToString(name);
        atom = GetGlobalAtomTable()->GetId(name.GetText(), name.GetLength(), true, false);
    }
    if (atom == template_) return;
    template_ = atom;
    KVUI_LAYER* layer = GetOwnerLayer();
    // While shown, the old group stays until the layout pass replaces it. Otherwise it is dropped
    // at once, and the next layout pass builds one because there is none.
    if (IsVisible() && layer != nullptr && layer->IsVisible()) {
        rebuildPending_ = true;
        MarkLayoutDirty();
    } else {
        SetGroup(nullptr);
    }
}

// A value of another type, an empty list or a list not starting with text changes nothing. The
// list {"a=p1", 3} sets index 3; the text "a=p1" alone sets the index back to 0.
void DYNAMICELEMENT::SetModel(const VARIANT& value) {
    CSTRING text;
    int32_t index = 0;
    if (IsText(value)) {
        value.ToString(text);
    } else if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        if (list->count == 0 || !IsText(list->GetItems()[0])) return;
        list->GetItems()[0].ToString(text);
        if (list->count > 1 && list->GetItems()[1].GetType() == VT_INT) index = list->GetItems()[1].GetInt();
    } else {
        return;
    }
    auto node = std::make_unique<DYNAMIC_MODEL_NODE>();
    ParseModelList(std::string(text.GetText(), size_t(text.GetLength())), *node);
    // The node in use is not touched here. A second MODEL before the layout pass replaces the
    // first one's pending node, and a text that names no existing model still yields a node, an
    // empty one.
    pendingNode_ = std::move(node);
    itemIndex_ = index;
    modelChanged_ = true;
    MarkLayoutDirty();
}

void DYNAMICELEMENT::Instantiate() {
    if (template_ == 0) return;
    ELEMENT_GROUP* group = nullptr;
    // A maker that is set replaces the lookup through the screen entirely, so no screen is needed
    // then.
    if (groupMaker_) {
        group = groupMaker_(*this, template_);
    } else {
        KVUI_SCREEN* screen = GetCurrentScreen();
        CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
        KVUI_LAYER* layer = GetOwnerLayer();
        if (link != nullptr && layer != nullptr) group = link->InstantiateElementTemplate(template_, layer, this, this);
    }
    // The group held so far stays in this case. SyncGraphicNode has already dropped it before
    // calling, so there the element ends up without one and the next layout pass tries again.
    if (group == nullptr) return;
    // The template's elements stand relative to the element: taking the
    // group moves them there.
    SetGroup(group);
    // The new members take the element's phase.
    if (phase != 0) UpdatePhase();
    MarkLayoutDirty();
}

void DYNAMICELEMENT::SyncGraphicNode() {
    bool changed = modelChanged_;
    // The replaced node lives until the group no longer uses it as "*".
    std::unique_ptr<DYNAMIC_MODEL_NODE> replaced;
    if (modelChanged_) {
        // The nodes are swapped before Instantiate runs, because GetIndexData hands out the models
        // of modelNode_ and would otherwise supply the old ones.
        replaced = std::move(modelNode_);
        modelNode_ = std::move(pendingNode_);
        modelChanged_ = false;
    }
    if (GetGroup() == nullptr || rebuildPending_) {
        SetGroup(nullptr);
        Instantiate();
        // Cleared even when no group came out; the missing group alone is enough to bring the next
        // pass in here.
        rebuildPending_ = false;
        changed = true;
    }
    if (ELEMENT_GROUP* group = GetGroup(); group != nullptr && changed) {
        RefreshElementGroup(*this, group, modelNode_.get(), 0, false);
        MarkLayoutDirty();
    }
    replaced.reset();
    COMMON::SyncGraphicNode();
}

void DYNAMICELEMENT::SubscribeBindings() {
    // Goes past BINDING's version, whose plain Rebuild call carries no model node.
    KVUI_OBJECT::SubscribeBindings();
    if (ELEMENT_GROUP* group = GetGroup()) RefreshElementGroup(*this, group, modelNode_.get(), 0, true);
}

void DYNAMICELEMENT::RemoveAllBindings() {
    // The base releases the group's children first, while the nodes they may use still exist.
    BINDING::RemoveAllBindings();
    modelNode_.reset();
    pendingNode_.reset();
    // Left true, it would make the next pass take over a pending node that is gone.
    modelChanged_ = false;
}

void DYNAMICELEMENT::DropFocusIfUnavailable() {
    ELEMENT_GROUP* group = GetGroup();
    const bool visible = IsVisible();
    if (group != nullptr && ((group->GetState() & ELEMENT_GROUP::SHOWN) != 0) != visible) {
        // With a change waiting, showing the present group would show outdated content, so the
        // layout work is done now.
        if (rebuildPending_ || modelChanged_) {
            SyncGraphicNode();
        } else {
            group->SetShown(visible);
            if (visible) {
                RefreshElementGroup(*this, group, modelNode_.get(), 0, true);
            } else {
                // The children are kept, so showing the element again needs a refresh but no new
                // instantiation.
                UnsubscribeBindings();
            }
        }
    }
    // Skips BINDING's version, which would release the children of a hidden group.
    COMMON::DropFocusIfUnavailable();
}

void DYNAMICELEMENT::GetIndexData(int32_t /*index*/, DYNAMIC_MODEL_NODE& node, VARIANT& /*item*/) {
    if (modelNode_ != nullptr) node.CopyFrom(*modelNode_);
}
