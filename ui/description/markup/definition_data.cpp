/*
 * Turns dict, list and userlist nodes into data objects. CreateObjectFromNode chooses by tag; the
 * dict and list makers feed a NODE_DATA_ITERATOR to the new container, which takes its content
 * from the node's own cells and then from its children. A child that is neither a field nor an
 * item is itself made into an object, so nested definitions recurse through DescriptionItemValue.
 * Nothing is kept here between calls but the interned field atom.
 */
#include "ui/description/markup/definition_data.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/code_binding.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"

namespace {

uint32_t FieldAtom() {
    static const uint32_t atom = GetGlobalAtomTable()->Intern("field", false);
    return atom;
}

bool GivesItsCells(const PARSE_NODE& node) { return node.tag == FieldAtom() || node.tag == ATOM_ITEM; }

// The object the namespace finds for a name value, else false.
bool ResolveName(const VARIANT& value, KVUI_NAMESPACE* space, VARIANT& out) {
    if (space == nullptr || value.GetType() != VT_ATOM) return false;
    KVUI_NAMESPACE::RESOLVE_OPTIONS options;
    VARIANT found;
    // Accepts only a non-null object that was not resolved contextually; otherwise out stays
    // untouched and the caller falls back to the plain value.
    const bool resolved = space->ResolveValue(value.GetAtom(), found, &options) && !options.contextual &&
                          found.GetType() == VT_OBJECT && found.GetObject() != nullptr;
    if (resolved) out.Assign(found);
    found.Clear();
    return resolved;
}

// Compiled code bound in the namespace, else false.
bool BindCode(const VARIANT& value, KVUI_NAMESPACE* space, VARIANT& out) {
    if (space == nullptr || value.GetType() != VT_CODE || value.GetList() == nullptr) return false;
    BINDING_CONTEXT context;
    context.nameSpace = space;
    VARIANT_LIST* bound = BindCompiledCode(value.GetList(), context);
    // A refused binding leaves out untouched, so the caller copies the unbound code instead.
    if (bound == nullptr) return false;
    VARIANT code;
    code.Reset(VT_CODE);
    code.SetPayload(reinterpret_cast<uintptr_t>(bound));
    out.MoveAssign(code);
    return true;
}

// The node's own attributes, then its children's items (ListNodeIterator),
// keyed for a property object.
class NODE_DATA_ITERATOR : public MEMBER_ITERATOR {
public:
    NODE_DATA_ITERATOR(PARSE_NODE& node, const NODE_VALUE_OPTIONS& options)
        : node_(node), options_(options), children_(node, options) {}

    bool HasItem() override { return OnOwnCell() || children_.HasItem(); }
    void Key(uint32_t& atom) override {
        if (OnOwnCell()) {
            atom = node_.cells[cell_].atom;
        } else {
            children_.Key(atom);
        }
    }
    void Current(VARIANT& out) override {
        if (OnOwnCell()) {
            DESCRIPTION_ITEM item;
            item.cell = &node_.cells[cell_];
            DescriptionItemValue(item, options_, out);
        } else {
            children_.Current(out);
        }
    }
    bool Next() override {
        if (OnOwnCell()) {
            // Past the last own cell children_ needs no step, as it has stood on its first item
            // since construction: two own cells and a field with one cell give three items.
            ++cell_;
        } else {
            children_.Next();
        }
        return HasItem();
    }

private:
    bool OnOwnCell() const { return cell_ < node_.cellCount; }

    PARSE_NODE& node_;
    NODE_VALUE_OPTIONS options_;
    uint32_t cell_ = 0;
    ListNodeIterator children_;
};

NODE_VALUE_OPTIONS LoaderOptions(KVUI_NAMESPACE* space) {
    NODE_VALUE_OPTIONS options;
    options.space = space;
    // BIND_EXPRESSIONS is left out, so compiled code goes into dicts and lists unbound.
    options.flags = NODE_VALUE_OPTIONS::RESOLVE_NAMES;
    return options;
}

}  // namespace

void DescriptionItemValue(const DESCRIPTION_ITEM& item, const NODE_VALUE_OPTIONS& options, VARIANT& out) {
    if (item.child != nullptr) {
        // Only the namespace is passed down: a nested dict or list is filled with LoaderOptions,
        // whatever flags stand here.
        CreateObjectValueFromNode(*item.child, options.space, out);
        return;
    }
    if (item.cell == nullptr) {
        out.SetNil();
        return;
    }
    const VARIANT& value = item.cell->value;
    // The two attempts exclude each other, one taking only atoms and the other only code; when
    // neither succeeds the value is copied.
    if ((options.flags & NODE_VALUE_OPTIONS::RESOLVE_NAMES) != 0 && ResolveName(value, options.space, out)) return;
    if ((options.flags & NODE_VALUE_OPTIONS::BIND_EXPRESSIONS) != 0 && BindCode(value, options.space, out)) return;
    out.Assign(value);
}

ListNodeIterator::ListNodeIterator(PARSE_NODE& node, const NODE_VALUE_OPTIONS& options)
    : node_(&node), options_(options) {
    // Stands on the first item at once, so HasItem is valid before any outside call of Next.
    Next();
}

void ListNodeIterator::Key(uint32_t& atom) {
    if (item_.cell != nullptr) {
        atom = item_.cell->atom;
    } else {
        atom = item_.child != nullptr ? item_.child->name : 0;
    }
}

bool ListNodeIterator::Next() {
    // Stays in the same child while it has another cell; with three cells, cell_ goes 0, 1, 2 and
    // the next call moves to a sibling.
    if (child_ != nullptr && GivesItsCells(*child_) && cell_ + 1 < child_->cellCount) {
        item_.cell = &child_->cells[++cell_];
        return true;
    }
    // Cleared first, so that HasItem turns false when the children run out.
    item_ = DESCRIPTION_ITEM();
    while (true) {
        if (!started_) {
            child_ = node_->FirstChild();
            started_ = true;
        } else if (child_ != nullptr) {
            child_ = child_->NextSibling();
        }
        // Later calls end here too: started_ stays set and child_ null.
        if (child_ == nullptr) return false;
        if (!GivesItsCells(*child_)) {
            item_.child = child_;
            return true;
        }
        // A field or item without cells is passed over by going round the loop again.
        if (child_->cellCount != 0) {
            cell_ = 0;
            item_.cell = &child_->cells[0];
            return true;
        }
    }
}

DYNAMIC_OBJECT_REF CreateDictObject(PARSE_NODE& node, KVUI_NAMESPACE* space) {
    auto* dict = new PROPERTY_OBJECT();
    NODE_DATA_ITERATOR pairs(node, LoaderOptions(space));
    dict->SetAll(&pairs, nullptr);
    DYNAMIC_OBJECT_REF held(dict);
    dict->Release();   // the holder's reference is the only one
    return held;
}

DYNAMIC_OBJECT_REF CreateListObject(PARSE_NODE& node, KVUI_NAMESPACE* space) {
    auto* list = new ARRAY_OBJECT();
    NODE_DATA_ITERATOR items(node, LoaderOptions(space));
    list->AppendFrom(&items);
    DYNAMIC_OBJECT_REF held(list);
    list->Release();   // the holder's reference is the only one
    return held;
}

DYNAMIC_OBJECT_REF CreateObjectFromNode(PARSE_NODE& node, KVUI_NAMESPACE* space) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    if (node.tag == atoms.userlist) {
        SERVICE_REF<IUSERLISTMODEL> lists;
        // Without the service the node makes no object, just as an unknown tag does.
        if (!lists.Acquire()) return DYNAMIC_OBJECT_REF();
        return lists->CreateUserList(node);
    }
    if (node.tag == atoms.dict) return CreateDictObject(node, space);
    if (node.tag == atoms.list) return CreateListObject(node, space);
    return DYNAMIC_OBJECT_REF();
}

void CreateObjectValueFromNode(PARSE_NODE& node, KVUI_NAMESPACE* space, VARIANT& out) {
    DYNAMIC_OBJECT_REF made = CreateObjectFromNode(node, space);
    out.SetObject(made.Get());
}
