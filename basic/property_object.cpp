/*
 * Implements a script dictionary whose entries live in one map ordered by atom. Scripts read
 * through GetProp, write through SetProperty, remove or clear through CallMethod, and walk the
 * entries with an iterator that indexes the live map. SetProp and SetAll are the route on which a
 * hook can take over an overwrite; SetProperty goes straight to the map.
 */
#include "basic/property_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"

namespace {

// Walks the entries in ascending atom order; holds a reference to the
// dictionary.
class PROPERTY_ITERATOR : public MEMBER_ITERATOR {
public:
    explicit PROPERTY_ITERATOR(PROPERTY_OBJECT* object) : ref_(object), object_(object), position_(0) {}

    // The count is read afresh on every call, so changes during a walk shift it: removing the
    // entry at index 1 moves the next one into its place, and Next then steps past that one.
    bool HasItem() override { return position_ < object_->GetMap().GetCount(); }
    void Key(uint32_t& atom) override { atom = HasItem() ? object_->GetMap().GetEntry(position_).id : 0; }
    void Current(VARIANT& out) override {
        VARIANT copy;
        if (HasItem()) copy.InitCopy(object_->GetMap().GetEntry(position_).value);
        out.MoveAssign(copy);
    }
    bool Next() override {
        if (HasItem()) ++position_;
        return HasItem();
    }

private:
    // Keeps the dictionary alive for as long as the iterator; object_ is the same object under the
    // type that gives access to the map.
    DYNAMIC_OBJECT_REF ref_;
    PROPERTY_OBJECT* object_;
    int32_t position_;
};

}  // namespace

// The reserved members are answered before the map is asked, so a value stored under one of their
// atoms is not returned here, although iteration still yields it.
bool PROPERTY_OBJECT::GetProp(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_META_LEN:
        out.SetInt(map_.GetCount());
        return true;
    case ATOM_PRIVATE_CONTAINER_TAG:
        out.SetInt(CONTAINER_TAG);
        return true;
    case ATOM_PRIVATE_DICTIONARY_SELF:
        out.SetRawPointer(this);
        return true;
    default:
        return map_.GetCopy(member, out);
    }
}

bool PROPERTY_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    map_.Set(member, value);
    return true;
}

uint32_t PROPERTY_OBJECT::MemberNamedBy(const VARIANT& argument) {
    switch (argument.GetType()) {
    case VT_ATOM:
        return argument.GetAtom();
    case VT_TEXT:
        return GetGlobalAtomTable()->Intern(argument.GetText(), true);
    case VT_INT:
        return ATOM_TABLE::NumberToAtom(argument.GetInt());
    default:
        return 0;
    }
}

int32_t PROPERTY_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_REMOVE:
        // Each argument's slot receives the value it names: the arguments
        // become the results.
        for (int32_t i = 0; i < frame.count; ++i) {
            VARIANT& argument = frame.GetArg(i);
            // Must be worked out before Take, which overwrites the argument the name comes from.
            const uint32_t id = MemberNamedBy(argument);
            if (id == 0 || !map_.Take(id, &argument)) argument.SetNil();
        }
        // One result per argument: removing a present and an absent member answers 2, with nil in
        // the second slot.
        return frame.count;
    case ATOM_CLEAR:
        map_.Clear();
        return 0;
    default:
        return NO_SUCH_METHOD;
    }
}

MEMBER_ITERATOR* PROPERTY_OBJECT::CreateIterator() { return new PROPERTY_ITERATOR(this); }

uint32_t PROPERTY_OBJECT::QueryCapability(uint32_t member) {
    switch (member) {
    case ATOM_META_LEN:
        return CAN_READ;
    case ATOM_REMOVE:
    case ATOM_CLEAR:
        return CAN_WRITE | CAN_CALL;
    default:
        // Any other member can be written even while absent, but is readable only once it has an
        // entry.
        return CAN_WRITE | (map_.GetValue(member) != nullptr ? CAN_READ : 0);
    }
}

void PROPERTY_OBJECT::SetProp(uint32_t member, const VARIANT& value, PROPERTY_SET_HOOK* hook) {
    // The search result doubles as the insertion point, which keeps the map in order. A new member
    // never reaches the hook.
    const VARIANT_MAP::POSITION position = map_.Find(member);
    if (!position.found) {
        map_.InsertAt(position.index, member, value);
        return;
    }
    VARIANT* stored = map_.GetValue(member);
    if (hook != nullptr && hook->AssignEntry(member, *stored, value) != 0) return;
    stored->Assign(value);
}

void PROPERTY_OBJECT::SetAll(MEMBER_ITERATOR* iterator, PROPERTY_SET_HOOK* hook) {
    if (iterator == nullptr) return;
    // Starts with HasItem because Next advances first and would skip the opening item.
    for (bool more = iterator->HasItem(); more; more = iterator->Next()) {
        uint32_t key = 0;
        iterator->Key(key);
        if (key == 0) continue;
        VARIANT value;
        iterator->Current(value);
        SetProp(key, value, hook);
        value.Clear();
    }
}
