/*
 * Keeps the objects generated from one definition together with their attribute cells, parameters,
 * declared properties and bindings, and binds them to one item index at a time. Rebuild drops the
 * old bindings, then sets up parameters, declared properties and children in that order, inside a
 * GROUP_SCOPE_FRAME that answers names from the group. Bindings can be attached during the rebuild
 * or later by SubscribeBindings. An index of -1 means that nothing is bound; the children
 * themselves live on between rebuilds and go only with the group.
 */
#include "ui/lists/groups/element_group.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/slots.h"
#include "ui/description/parse_node.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/element_attribute_applier.h"
#include "ui/elements/layer/property_value.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/elements/ui_handler_atoms.h"

namespace {

// Names in rebuilds are resolved in the UI's root namespace.
KVUI_NAMESPACE* RootNamespace() { return GetGlobalUiNamespace(); }

// An element subscribes its own bindings; for an object of another kind they are found in the
// property binding registry, and without a registry nothing happens.
void SubscribeObject(DYNAMIC_OBJECT* object) {
    if (COMMON* element = ELEMENT_GROUP::AsElement(object)) {
        element->SubscribeBindings();
    } else if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) {
        bindings->SubscribeAll(object);
    }
}

uint32_t VisibleAtom() {
    static const uint32_t atom = GetGlobalAtomTable()->Intern("VISIBLE", false);
    return atom;
}

}  // namespace

// The creator owns the first reference. The group counts as shown but has index -1, so a first
// Rebuild for item 0 does the full work. Whether the definition has an ONSELECT handler is noted
// once, so that SetSelected need not search for it in groups without one.
ELEMENT_GROUP::ELEMENT_GROUP(const PARSE_NODE* definition, ELEMENT_GROUP_OWNER* owner)
    : bindings_(true),
      parameters_(true),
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

// The rebuild is left to the owner; the mark stays set until Rebuild clears it, and without an
// owner nothing happens.
void ELEMENT_GROUP::RelayoutAfterRestyle() {
    if ((state_ & REBUILD_NEEDED) != 0 && owner_ != nullptr) owner_->RebuildGroup(*this);
}

ELEMENT_GROUP::~ELEMENT_GROUP() {
    // Bindings go before the models they read and write, and the child objects go last.
    ReleaseChildren();
    cells_.Clear();
    // The bindings that write the declared values went with the children's.
    declared_.clear();
    // A dying parameter unhooks the bindings that watch it.
    parameters_.Clear();
    bindings_.Clear();
    DestroyChildren();
}

void ELEMENT_GROUP::Release() {
    if (--refCount_ == 0) delete this;
}

void ELEMENT_GROUP::AddChild(DYNAMIC_OBJECT* child, uint16_t flags, const ATTRIBUTE_CELL* cells, int32_t cellCount) {
    child->AddRef();
    // The cells of all children lie in one flat vector, and a child keeps only its count. Children
    // with 2, 0 and 3 cells start at 0, 2 and 2, so cells and children must be added in the same
    // order.
    const int32_t count = cells != nullptr && cellCount > 0 ? cellCount : 0;
    for (int32_t i = 0; i < count; ++i) cells_.AppendCopy(cells[i]);
    children_.push_back({child, flags, uint16_t(count)});
    // Style writes to the element go through this row from now on.
    if (COMMON* element = AsElement(child)) element->GetOrMakeAttachment().rowGroup = this;
}

void ELEMENT_GROUP::AddParameter(std::unique_ptr<GROUP_PARAMETER> parameter) {
    if (parameter == nullptr) return;
    // The vector owns the parameter only once Push has accepted it; after a refusal the unique_ptr
    // still deletes it.
    if (parameters_.Push(parameter.get()) >= 0) parameter.release();
}

GROUP_PARAMETER* ELEMENT_GROUP::FindParameter(uint32_t atom) const {
    for (int32_t i = 0; i < parameters_.GetCount(); ++i) {
        GROUP_PARAMETER* parameter = parameters_.Get(i);
        if (parameter != nullptr && parameter->GetAtom() == atom) return parameter;
    }
    return nullptr;
}

// Binds the group to an item index. With the same index, a shown group, no force and no rebuild
// mark, the present bindings are kept and at most subscribed. Otherwise everything is bound anew;
// run decides whether the new bindings are attached at once or wait for SubscribeBindings.
void ELEMENT_GROUP::Rebuild(int32_t index, bool force, bool run) {
    if (index == index_ && !force && (state_ & SHOWN) != 0 && (state_ & REBUILD_NEEDED) == 0) {
        if (run) SubscribeBindings();
        return;
    }
    // Cleared before the build, so a mark set while building survives for the next call.
    state_ = uint16_t(state_ & ~REBUILD_NEEDED);
    ReleaseChildren();
    index_ = index;
    // Holds a reference to the group for the length of the build and answers the names its
    // definitions use. Without it a release during the build could delete the group under this
    // method.
    GROUP_SCOPE_FRAME frame(*this);
    KVUI_NAMESPACE* rootSpace = RootNamespace();
    BuildParameters(rootSpace, run);
    BuildDeclaredProperties(rootSpace, run);
    BuildChildren(rootSpace, run);
    state_ = uint16_t(state_ | SHOWN);
}

// Parameters come first in a rebuild because declared properties and children may read them by
// name. A bound parameter gets a binding, any other takes its definition's value directly; one
// without a definition is left as it is.
void ELEMENT_GROUP::BuildParameters(KVUI_NAMESPACE* rootSpace, bool run) {
    for (int32_t i = 0; i < parameters_.GetCount(); ++i) {
        GROUP_PARAMETER* parameter = parameters_.Get(i);
        if (parameter == nullptr || parameter->GetDefinition() == nullptr) continue;
        if (parameter->IsBound()) {
            std::unique_ptr<VIEWER> binding = parameter->CreateBinding(rootSpace);
            VIEWER* raw = binding.get();
            // Ownership passes to the vector only when Push succeeds; a binding that was refused
            // is deleted here and not attached.
            if (raw != nullptr && bindings_.Push(raw) >= 0) {
                binding.release();
                if (run) raw->Attach();
            }
        } else {
            parameter->AssignDefinition();
        }
        if (run) parameter->EvaluateExpression(rootSpace);
    }
}

// Adds a property with an optional setter built from the SETTER and INIT_VALUE attributes; a
// missing attribute is passed on as an empty value. The value cell is borrowed and read again on
// each full rebuild, so it must outlive the group's use of it. The returned pointer stays valid
// when the vector grows, since the model is held by pointer. Name 0 gives null.
PROPERTY_VALUE* ELEMENT_GROUP::AddDeclaredProperty(uint32_t name, const ATTRIBUTE_CELL* valueCell,
                                                   const PARSE_NODE& node) {
    if (name == 0) return nullptr;
    auto model = std::make_unique<PROPERTY_VALUE>(name);
    static const uint32_t setterAtom = GetGlobalAtomTable()->Intern("SETTER", false);
    static const uint32_t initValueAtom = GetGlobalAtomTable()->Intern("INIT_VALUE", false);
    const VARIANT none;
    const ATTRIBUTE_CELL* setter = AttributeList_Find(node.cells, int32_t(node.cellCount), setterAtom);
    const ATTRIBUTE_CELL* initValue = AttributeList_Find(node.cells, int32_t(node.cellCount), initValueAtom);
    KVUI_OBJECT* target = owner_ != nullptr ? owner_->GetOwnerElement() : nullptr;
    std::unique_ptr<PROPERTY_SETTER> record = BuildSetterBinding(setter != nullptr ? setter->value : none,
                                                                 initValue != nullptr ? initValue->value : none, target);
    if (record != nullptr) model->SetSetter(std::move(record));
    declared_.push_back({std::move(model), valueCell});
    return declared_.back().model.get();
}

// When a name was declared twice, the first declaration answers.
PROPERTY_VALUE* ELEMENT_GROUP::FindDeclaredProperty(uint32_t atom) const {
    for (const DECLARED_MEMBER& member : declared_) {
        if (member.model->GetAtom() == atom) return member.model.get();
    }
    return nullptr;
}

void ELEMENT_GROUP::BuildDeclaredProperties(KVUI_NAMESPACE* rootSpace, bool run) {
    KVUI_OBJECT* target = owner_ != nullptr ? owner_->GetOwnerElement() : nullptr;
    for (const DECLARED_MEMBER& member : declared_) {
        // Without a value cell the property keeps what it holds across rebuilds.
        if (member.valueCell == nullptr) continue;
        const VARIANT& value = member.valueCell->value;
        const uint8_t type = value.GetType();
        // Plain values are assigned at once. Model paths, models and code need a binding that
        // writes into the property, and that needs the owner's element as target; without one the
        // property is skipped.
        if (type != VT_MODEL_PATH && type != VT_MODEL && type != VT_CODE) {
            member.model->Assign(value);
            continue;
        }
        if (target == nullptr) continue;
        std::unique_ptr<VIEWER> binding =
            CreateBindingForValue(value, target, member.model->GetAtom(), rootSpace, false);
        VIEWER* raw = binding.get();
        if (raw != nullptr && bindings_.Push(raw) >= 0) {
            binding.release();
            if (run) raw->Attach();
        }
    }
}

void ELEMENT_GROUP::BuildChildren(KVUI_NAMESPACE* rootSpace, bool run) {
    int32_t first = 0;
    // Walk by index: applying may reach the group.
    for (size_t i = 0; i < children_.size(); ++i) {
        // Copied, because a reference would dangle if the vector grew while attributes are
        // applied.
        const CHILD child = children_[i];
        const int32_t count = child.attributeCount;
        // A child whose cells would run past the stored ones gets no attributes, but the start
        // index still moves on for the next child.
        if (count > 0 && first + count <= cells_.GetCount()) {
            COMMON* element = AsElement(child.object);
            if (element != nullptr) {
                ELEMENT_ATTRIBUTE_APPLIER applier(rootSpace, element);
                ApplyAttributeList(applier, cells_.GetCells() + first, count);
            } else {
                ATTRIBUTE_APPLIER applier(rootSpace, child.object);
                ApplyAttributeList(applier, cells_.GetCells() + first, count);
            }
        }
        first += count;
        // Undoes an earlier SetShown(false), unless the child's visibility is its own affair.
        if ((child.flags & CHILD_KEEPS_VISIBILITY) == 0) {
            if (COMMON* element = AsElement(child.object)) element->SetVisible(true);
        }
        if (run) SubscribeObject(child.object);
    }
}

// Rebuilds for the item already bound, if the group has bindings of its own. Whether the new ones
// run is taken from the first binding, and must be read before Rebuild deletes it.
void ELEMENT_GROUP::RebuildSameIndex() {
    if (bindings_.GetCount() == 0) return;
    VIEWER* first = bindings_.Get(0);
    const bool run = first != nullptr && first->IsAttached();
    Rebuild(index_, true, run);
}

// Expressions are evaluated before the bindings attach, so that these start from current parameter
// values. The children follow last.
void ELEMENT_GROUP::SubscribeBindings() {
    KVUI_NAMESPACE* rootSpace = nullptr;
    bool rootLookedUp = false;
    for (int32_t i = 0; i < parameters_.GetCount(); ++i) {
        GROUP_PARAMETER* parameter = parameters_.Get(i);
        if (parameter == nullptr || parameter->GetExpression() == nullptr) continue;
        // Looked up at the first parameter with an expression; the flag keeps a null result from
        // being looked up again.
        if (!rootLookedUp) {
            rootSpace = RootNamespace();
            rootLookedUp = true;
        }
        parameter->EvaluateExpression(rootSpace);
    }
    for (int32_t i = 0; i < bindings_.GetCount(); ++i) {
        if (VIEWER* binding = bindings_.Get(i)) binding->Attach();
    }
    for (size_t i = 0; i < children_.size(); ++i) SubscribeObject(children_[i].object);
}

// Stops updates but keeps the bindings, so SubscribeBindings can resume them without a rebuild.
// ReleaseChildren, by contrast, deletes them.
void ELEMENT_GROUP::UnsubscribeBindings() {
    for (size_t i = 0; i < children_.size(); ++i) {
        DYNAMIC_OBJECT* object = children_[i].object;
        if (COMMON* element = AsElement(object)) {
            element->UnsubscribeBindings();
        } else if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) {
            bindings->UnsubscribeAll(object);
        }
    }
    for (int32_t i = 0; i < bindings_.GetCount(); ++i) {
        if (VIEWER* binding = bindings_.Get(i)) binding->Detach();
    }
}

// Despite its name this keeps the children and removes only their bindings and the group's own.
// Index -1 makes a second call do nothing.
void ELEMENT_GROUP::ReleaseChildren() {
    if (index_ == -1) return;
    for (const CHILD& child : children_) {
        if (KVUI_OBJECT* object = AsElement(child.object)) {
            object->RemoveAllBindings();
        } else if (PROPERTY_BINDINGS* registry = FindPropertyBindings()) {
            // A variable's bindings are the registry's alone.
            registry->RemoveElement(child.object);
        }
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
    // The list is emptied first, so a call that comes back into the group during the teardown
    // finds no half-destroyed children.
    children.swap(children_);
    for (const CHILD& child : children) {
        if (COMMON* element = AsElement(child.object)) {
            ELEMENT_ATTACHMENT* attachment = element->GetAttachment();
            // The link is cut only if it still points here, since another group may have taken the
            // element over.
            if (attachment != nullptr && attachment->rowGroup == this) attachment->rowGroup = nullptr;
            // An element in a layer is taken out through the layer; one without a layer gives up
            // its bindings and resources here. Either way the reference from AddChild goes last.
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

// Hiding makes each child element invisible, whatever its flags. Showing first asks for a binding
// on VISIBLE and lets it decide, then leaves a child that keeps its own visibility alone, and
// makes the rest visible. A child whose VISIBLE binding gives false thus stays hidden in a shown
// group.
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
    // The handler runs on each call with true, even if the children are selected already, and
    // before their state changes. The reference and the call context live until the call has
    // returned.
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
        // Only a real change sends the notification and the focus check.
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

// Moves only elements marked as group members, passing the group's own position along with the new
// size and the size differences.
void ELEMENT_GROUP::ApplyLayerAnchors(int32_t width, int32_t height, int32_t dw, int32_t dh) {
    // Walk a copy: a moved child may reach the group.
    const std::vector<CHILD> children = children_;
    for (const CHILD& child : children) {
        COMMON* element = AsElement(child.object);
        if (element != nullptr && (element->GetDisplay() & COMMON::GROUP_MEMBER) != 0) {
            element->ApplyAnchors(x_, y_, width, height, dw, dh);
        }
    }
}

COMMON* ELEMENT_GROUP::FirstElement() const {
    for (const CHILD& child : children_) {
        if (COMMON* element = AsElement(child.object)) return element;
    }
    return nullptr;
}

// Starts from an empty list, so false always means that out is empty.
bool ELEMENT_GROUP::CollectFocusCandidates(std::vector<COMMON*>& out) const {
    out.clear();
    for (const CHILD& child : children_) {
        COMMON* element = AsElement(child.object);
        if (element != nullptr && element->UsesFocus() && element->CanTakeFocus()) out.push_back(element);
    }
    return !out.empty();
}

// The gate between elements and other generated objects such as variables: a null or an object of
// another kind gives null, and callers then skip the element-only work.
COMMON* ELEMENT_GROUP::AsElement(DYNAMIC_OBJECT* object) {
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

KVUI_OBJECT* ELEMENT_GROUP::FindFirstElementLayer() {
    COMMON* element = FirstElement();
    return element != nullptr ? element->GetOwnerLayer() : nullptr;
}

DYNAMIC_OBJECT* ELEMENT_GROUP::GetContainerObject() {
    return owner_ != nullptr ? owner_->GetOwnerElement() : nullptr;
}

// Covers variables as well as elements; with equal names the first child added wins.
DYNAMIC_OBJECT* ELEMENT_GROUP::FindGenerated(uint32_t atom) {
    for (const CHILD& child : children_) {
        if (child.object->GetNameAtom() == atom) return child.object;
    }
    return nullptr;
}

// Parameters hide declared properties of the same name, and both hide the owner's extra
// properties. The result points to the model itself, not to its current value, and is left
// untouched when it already does.
bool ELEMENT_GROUP::GetValue(uint32_t atom, VARIANT& out) {
    if (GROUP_PARAMETER* parameter = FindParameter(atom)) {
        if (!(out.GetType() == VT_MODEL && out.GetModel() == parameter)) out.SetPointer(parameter);
        return true;
    }
    if (PROPERTY_VALUE* declared = FindDeclaredProperty(atom)) {
        if (!(out.GetType() == VT_MODEL && out.GetModel() == declared)) out.SetPointer(declared);
        return true;
    }
    return owner_ != nullptr && owner_->GetExtraProperty(*this, atom, out);
}

GROUP_SCOPE_FRAME::GROUP_SCOPE_FRAME(ELEMENT_GROUP& group)
    : group_(group),
      names_(&group, group.GetOwner() != nullptr ? group.GetOwner()->GetOwnerElement() : nullptr, nullptr) {
    group_.AddRef();
}

GROUP_SCOPE_FRAME::~GROUP_SCOPE_FRAME() { group_.Release(); }

// From here on the frame answers only from this list: object names no longer resolve, and the
// group's parameters and declared properties are out of reach.
void GROUP_SCOPE_FRAME::SwitchToModelMap(std::vector<std::pair<uint32_t, IMODEL*>> models) {
    models_ = std::move(models);
    modelMapOnly_ = true;
}

DYNAMIC_OBJECT* GROUP_SCOPE_FRAME::ResolveName(uint32_t atom) {
    return modelMapOnly_ ? nullptr : names_.Resolve(atom);
}

bool GROUP_SCOPE_FRAME::GetValue(uint32_t atom, VARIANT& out) {
    if (!modelMapOnly_) return group_.GetValue(atom, out);
    for (const auto& entry : models_) {
        // A null model does not end the search, so a later entry with the same atom can still
        // answer.
        if (entry.first != atom || entry.second == nullptr) continue;
        if (!(out.GetType() == VT_MODEL && out.GetModel() == entry.second)) out.SetPointer(entry.second);
        return true;
    }
    return false;
}
