#include "ui/lists/groups/element_group.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/description/attribute_applier.h"
#include "ui/description/parse_node.h"
#include "ui/description/property_bindings.h"
#include "ui/elements/common.h"
#include "ui/elements/kvui_layer.h"
#include "ui/elements/ui_handler_atoms.h"

namespace {

COMMON* AsElement(DYNAMIC_OBJECT* object) {
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

uint32_t VisibleAtom() {
    static const uint32_t atom = GetGlobalAtomTable()->Intern("VISIBLE", false);
    return atom;
}

}  // namespace

ELEMENT_GROUP::ELEMENT_GROUP(const PARSE_NODE* definition, ELEMENT_GROUP_OWNER* owner)
    : bindings_(true),
      owner_(owner),
      definition_(definition),
      index_(-1),
      x_(0),
      y_(0),
      z_(0),
      state_(SHOWN),
      focusState_(0),
      refCount_(1) {
    const uint32_t onSelect = GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT);
    if (definition != nullptr && AttributeList_Find(definition->cells, int32_t(definition->cellCount), onSelect)) {
        state_ = uint16_t(state_ | HAS_ONSELECT);
    }
}

ELEMENT_GROUP::~ELEMENT_GROUP() {
    ReleaseChildren();
    bindings_.Clear();
    DestroyChildren();
}

void ELEMENT_GROUP::Release() {
    if (--refCount_ == 0) delete this;
}

void ELEMENT_GROUP::AddChild(DYNAMIC_OBJECT* child, uint16_t flags) {
    child->AddRef();
    children_.push_back({child, flags, 0});
}

void ELEMENT_GROUP::ReleaseChildren() {
    if (index_ == -1) return;
    for (const CHILD& child : children_) {
        if (KVUI_OBJECT* object = AsElement(child.object)) object->RemoveAllBindings();
    }
    // Bindings hang in their models' viewer lists until they are deleted.
    for (int32_t i = 0; i < bindings_.GetCount(); ++i) {
        if (VIEWER* binding = bindings_.Get(i)) binding->Detach();
    }
    bindings_.Clear();
    index_ = -1;
}

void ELEMENT_GROUP::DestroyChildren() {
    std::vector<CHILD> children;
    children.swap(children_);
    for (const CHILD& child : children) {
        if (COMMON* element = AsElement(child.object)) {
            if (KVUI_LAYER* layer = element->GetOwnerLayer()) {
                RemoveElementFromLayer(*layer, element);
            } else {
                element->RemoveAllBindings();
                element->ReleaseResources();
            }
        }
        child.object->Release();
    }
}

void ELEMENT_GROUP::SetShown(bool shown) {
    state_ = shown ? uint16_t(state_ | SHOWN) : uint16_t(state_ & ~SHOWN);
    for (const CHILD& child : children_) {
        COMMON* element = AsElement(child.object);
        if (element == nullptr) continue;
        if (shown) {
            PROPERTY_BINDINGS* bindings = FindPropertyBindings();
            if (VIEWER* visible = bindings != nullptr ? bindings->Find(element, VisibleAtom()) : nullptr) {
                visible->Update();
                continue;
            }
            if ((child.flags & CHILD_KEEPS_VISIBILITY) != 0) continue;
        }
        element->SetVisible(shown);
    }
}

void ELEMENT_GROUP::SetSelected(bool selected) {
    if (selected && (state_ & HAS_ONSELECT) != 0 && definition_ != nullptr) {
        const ATTRIBUTE_CELL* cell = AttributeList_Find(definition_->cells, int32_t(definition_->cellCount),
                                                        GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
        if (cell != nullptr && cell->value.IsCallableObject()) {
            DYNAMIC_OBJECT_REF handler(cell->value.GetObject());
            HANDLER_CALL_CONTEXT context(this, owner_ != nullptr ? owner_->GetOwnerElement() : nullptr, nullptr);
            VARIANT_ARRAY arguments;
            DYNAMIC_OBJECT::Invoke(handler.Get(), arguments, 1);
        }
    }
    // Walk a copy: a child's state change may reach the group.
    const std::vector<CHILD> children = children_;
    for (const CHILD& child : children) {
        COMMON* element = AsElement(child.object);
        if (element == nullptr) continue;
        const bool isSelected = (element->GetState() & ROW_SELECTED) != 0;
        if (isSelected == selected) continue;
        if (selected) {
            element->SetStateBits(ROW_SELECTED);
        } else {
            element->ClearStateBits(ROW_SELECTED);
        }
        element->OnCheckedChanged();
        element->DropFocusIfUnavailable();
    }
}

COMMON* ELEMENT_GROUP::FirstElement() const {
    for (const CHILD& child : children_) {
        if (COMMON* element = AsElement(child.object)) return element;
    }
    return nullptr;
}

KVUI_OBJECT* ELEMENT_GROUP::FindFirstElementLayer() {
    COMMON* element = FirstElement();
    return element != nullptr ? element->GetOwnerLayer() : nullptr;
}

DYNAMIC_OBJECT* ELEMENT_GROUP::GetContainerObject() {
    return owner_ != nullptr ? owner_->GetOwnerElement() : nullptr;
}

DYNAMIC_OBJECT* ELEMENT_GROUP::FindGenerated(uint32_t atom) {
    for (const CHILD& child : children_) {
        if (child.object->GetNameAtom() == atom) return child.object;
    }
    return nullptr;
}

bool ELEMENT_GROUP::GetValue(uint32_t atom, VARIANT& out) {
    return owner_ != nullptr && owner_->GetExtraProperty(*this, atom, out);
}
