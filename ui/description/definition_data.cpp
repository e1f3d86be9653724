/*
 * Builds data objects from parsed description trees. The enumerator's constructor flattens a
 * definition into two parallel arrays, keys and values, and the container being filled then pulls
 * the pairs through the iterator interface. A nested definition becomes an object of its own while
 * its parent is being flattened, so the constructor and CreateDataObjectFromDefinition call each
 * other down the tree.
 */
#include "ui/description/definition_data.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/description_atoms.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/parse_node.h"

namespace {

uint32_t FieldAtom() {
    static const uint32_t atom = GetGlobalAtomTable()->Intern("field", false);
    return atom;
}

// The object the namespace finds for a name value, else the value itself.
void ResolveInto(const VARIANT& value, KVUI_NAMESPACE* space, VARIANT& out) {
    if (space != nullptr && value.GetType() == VT_ATOM) {
        KVUI_NAMESPACE::RESOLVE_OPTIONS options;
        VARIANT found;
        // A contextual result is passed over even when it is an object, and so is a result that is
        // no object; in both cases the name itself is stored.
        if (space->ResolveValue(value.GetAtom(), found, &options) && !options.contextual &&
            found.GetType() == VT_OBJECT && found.GetObject() != nullptr) {
            out.Assign(found);
            found.Clear();
            return;
        }
        found.Clear();
    }
    out.Assign(value);
}

}  // namespace

DEFINITION_ENUMERATOR::DEFINITION_ENUMERATOR(PARSE_NODE& definition, KVUI_NAMESPACE* space, bool listMode) {
    AddCells(definition, space);
    for (PARSE_NODE* child = definition.FirstChild(); child != nullptr; child = child->NextSibling()) {
        // These children add their pairs to this level instead of forming a nested object.
        if (child->tag == FieldAtom() || child->tag == ATOM_ITEM) {
            AddCells(*child, space);
            continue;
        }
        // One key and one value are added per child, even when no object was made, because
        // position_ indexes both arrays.
        keys_.push_back(listMode ? uint32_t(ATOM_ITEM) : child->name);
        DYNAMIC_OBJECT_REF made = CreateDataObjectFromDefinition(*child, space);
        values_.AddObject(made.Get());
    }
}

void DEFINITION_ENUMERATOR::AddCells(const PARSE_NODE& node, KVUI_NAMESPACE* space) {
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        keys_.push_back(node.cells[i].atom);
        ResolveInto(node.cells[i].value, space, *values_.AddEmpty());
    }
}

void DEFINITION_ENUMERATOR::Current(VARIANT& out) {
    if (!HasItem()) {
        out.SetNil();
        return;
    }
    out.Assign(values_[int32_t(position_)]);
}

bool DEFINITION_ENUMERATOR::Next() {
    // The first pair is current before any call. The position stops at the key count: with two
    // keys, successive calls return true, false and false again.
    if (position_ < keys_.size()) ++position_;
    return HasItem();
}

DYNAMIC_OBJECT_REF CreateDictFromDefinition(PARSE_NODE& definition, KVUI_NAMESPACE* space) {
    auto* dict = new PROPERTY_OBJECT();
    DEFINITION_ENUMERATOR pairs(definition, space, false);
    dict->SetAll(&pairs, nullptr);
    DYNAMIC_OBJECT_REF held(dict);
    // The holder must take its reference before this release, which would otherwise drop the last
    // one and destroy the object.
    dict->Release();   // the holder's reference is the only one
    return held;
}

DYNAMIC_OBJECT_REF CreateDataObjectFromDefinition(PARSE_NODE& definition, KVUI_NAMESPACE* space) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    if (definition.tag == atoms.userlist) {
        SERVICE_REF<IUSERLISTMODEL> lists;
        if (!lists.Acquire()) return DYNAMIC_OBJECT_REF();
        return lists->CreateUserList(definition);
    }
    DYNAMIC_OBJECT* made = nullptr;
    if (definition.tag == atoms.dict) {
        return CreateDictFromDefinition(definition, space);
    } else if (definition.tag == atoms.list) {
        auto* list = new ARRAY_OBJECT();
        DEFINITION_ENUMERATOR items(definition, space, true);
        list->AppendFrom(&items);
        made = list;
    } else {
        return DYNAMIC_OBJECT_REF();
    }
    DYNAMIC_OBJECT_REF held(made);
    made->Release();   // the holder's reference is the only one
    return held;
}
