/*
 * Implements the table of persistent variables that scripts see, on top of a dictionary of atoms
 * and values. Variables and nested tables sit in it as object values, so VariableOfValue and
 * FromValue tell them from plain saved values by type. Saving and taking off watchers go through
 * the storage pointer, which the storage clears here and in nested tables before it goes; after
 * that the table still reads and assigns but no longer saves.
 */
#include "ui/lists/persist/persistent_table_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/value_object.h"
#include "basic/variant_array.h"
#include "ui/description/expressions/value_stream.h"
#include "ui/lists/persist/persistent_vars.h"

#include <memory>

namespace {

// "save" is a fixed word: scripts look method names up without making new
// ones, so the name must be known before the first script asks for it.
STATIC_ATOM g_persistentAtoms[] = {
    {"save", 872},
    {nullptr, 0},
};
STATIC_ATOM_TABLE g_persistentAtomList = {nullptr, g_persistentAtoms};

// Registers the atom list during static initialisation, through the constructor of a global.
struct PERSISTENT_ATOM_REGISTRATION {
    PERSISTENT_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_persistentAtomList); }
} g_persistentAtomRegistration;

}  // namespace

VALUE_OBJECT* VariableOfValue(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT || value.GetObject() == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = value.GetObject();
    // Variables are the value objects of kind 3.
    return object->GetKind() == 3 ? dynamic_cast<VALUE_OBJECT*>(object) : nullptr;
}

PERSISTENT_TABLE_OBJECT* PERSISTENT_TABLE_OBJECT::FromValue(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT || value.GetObject() == nullptr) return nullptr;
    return dynamic_cast<PERSISTENT_TABLE_OBJECT*>(value.GetObject());
}

PERSISTENT_TABLE_OBJECT::~PERSISTENT_TABLE_OBJECT() {
    // After DetachStorage there is no watcher left to take off: the storage has already left the
    // variables it watched.
    if (storage_ == nullptr) return;
    const VARIANT_MAP& map = GetMap();
    for (int32_t i = 0; i < map.GetCount(); ++i) {
        // Nested tables are not walked here; each one detaches its own variables when its last
        // reference goes.
        if (VALUE_OBJECT* variable = VariableOfValue(map.GetEntry(i).value)) storage_->DetachWatcher(variable);
    }
}

void PERSISTENT_TABLE_OBJECT::DetachStorage() {
    storage_ = nullptr;
    const VARIANT_MAP& map = GetMap();
    for (int32_t i = 0; i < map.GetCount(); ++i) {
        if (PERSISTENT_TABLE_OBJECT* nested = FromValue(map.GetEntry(i).value)) nested->DetachStorage();
    }
}

bool PERSISTENT_TABLE_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (member == TYPE_QUERY) {
        out.SetRawPointer(this);
        return true;
    }
    return GetProp(member, out);
}

bool PERSISTENT_TABLE_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    if (VALUE_OBJECT* variable = GetVariable(member)) variable->GetValue().Assign(value);
    return true;
}

VALUE_OBJECT* PERSISTENT_TABLE_OBJECT::GetVariable(uint32_t member) const {
    const VARIANT* stored = GetMap().GetValue(member);
    return stored != nullptr ? VariableOfValue(*stored) : nullptr;
}

PERSISTENT_TABLE_OBJECT* PERSISTENT_TABLE_OBJECT::GetTable(uint32_t member) const {
    const VARIANT* stored = GetMap().GetValue(member);
    return stored != nullptr ? FromValue(*stored) : nullptr;
}

void PERSISTENT_TABLE_OBJECT::PutVariable(uint32_t member, VALUE_OBJECT* variable) {
    // `held` is a temporary reference that Clear drops again at the end; the table's entry keeps
    // its own.
    VARIANT held;
    held.SetObject(variable);
    // A stored plain value is replaced, not assigned through a hook.
    if (VARIANT* stored = GetMap().GetValue(member)) {
        stored->Assign(held);
    } else {
        SetProp(member, held, nullptr);
    }
    held.Clear();
}

int32_t PERSISTENT_TABLE_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    // The atom is looked up once, on the first call, and reused afterwards.
    static const uint32_t save = GetGlobalAtomTable()->Intern("save", false);
    if (member == ATOM_META_SERIALIZE) return Serialize(frame);
    if (member == save) return CallSave(frame);
    return PROPERTY_OBJECT::CallMethod(member, frame);
}

int32_t PERSISTENT_TABLE_OBJECT::Serialize(CALL_ARGS& frame) {
    // -7 stays the answer when the call brings no writer, unless FromCallArgument sets another
    // code.
    int32_t result = -7;
    VALUE_STREAM_WRITER* writer = VALUE_STREAM_WRITER::FromCallArgument(frame, result);
    if (writer == nullptr) return result;
    // Written as a handle by the writer instead.
    if (writer->WritesReferences()) return NO_SUCH_METHOD;
    BIT_STREAM& stream = writer->GetStream();
    // The 8-bit tag and the 24-bit class code make up 32 bits; on loading, the storage's
    // ReadClassObject checks that code and then reads the entries that follow.
    stream.WriteBits(VST_CLASS_OBJECT, 8);
    stream.WriteBits(CLASS_CODE, 24);
    writer->WriteAtomSequence(std::unique_ptr<MEMBER_ITERATOR>(CreateIterator()),
                              static_cast<uint32_t>(GetMap().GetCount()), true);
    return 0;
}

int32_t PERSISTENT_TABLE_OBJECT::CallSave(CALL_ARGS& frame) {
    bool force = false;
    if (frame.stack != nullptr && frame.count >= 1) {
        const VARIANT& first = frame.GetArg(0);
        // An argument of another type, or none, means an unforced save: save(1) writes even an
        // unchanged table, save(0) and save() only a dirty one.
        force = first.GetType() == VT_INT && first.GetInt() != 0;
    }
    const bool saved = storage_ != nullptr && storage_->Save(force);
    if (frame.stack != nullptr) {
        // The arguments make way for one int, the result; the method returns 1 whether that int is
        // 1 or 0.
        frame.stack->EraseIndices(frame.first, frame.first + frame.count);
        frame.stack->AddEmpty()->SetInt(saved ? 1 : 0);
    }
    return 1;
}
