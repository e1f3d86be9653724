// PROPERTY_TABLE: the properties an element kind answers, declared as one
// static table of (name, type, getter, setter, change reaction) that the
// kind's SetProperty and GetProperty read. A name is a STATIC_ATOM pair: a
// name the UI language numbers keeps its fixed id, any other is interned
// by name. The table finds its entries by atom; a name it does not hold,
// or an entry without the asked accessor, is left to the base class.
//
//     bool SLIDER::SetProperty(uint32_t member, const VARIANT& value) {
//         return Properties().Set(*this, member, value) || TEXT::SetProperty(member, value);
//     }
//
// The atoms are resolved on first use and again when the global atom
// table is a new one (told by its address). Main thread only.
#pragma once

#include "basic/atom_table.h"
#include "basic/variant.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

// What a property takes; the setter does the conversion.
enum class PROPERTY_TYPE : uint8_t {
    FLAG,      // any value (or none) switches something on
    BOOL,      // a truth value
    INT,       // an integer
    TEXT,      // a narrow or wide text
    IMAGE,     // a sprite or image name
    MODEL,     // a model path or a model
    OBJECT,    // a script object or a name resolved to one
    HANDLER,   // a script handler
    LIST,      // a list of values
};

// A switch property's value: no value means on, else the value's truth.
inline bool SwitchedOn(const VARIANT& value) { return value.GetType() == VT_NIL || value.ToBool(); }

// A number property's value: 64-bit ints and doubles as they are, texts
// through their numeric reading, any other type 0.
inline double NumberOf(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_INT:
    case VT_INT64:
    case VT_DOUBLE:
    case VT_TEXT:
    case VT_WTEXT: return value.AsDouble();
    default: return 0.0;
    }
}

// A name outside a property table (a method, a binding's key), resolved
// the way the table resolves its names.
class NAMED_ATOM {
public:
    explicit constexpr NAMED_ATOM(const char* name, uint32_t fixedId = 0) : name_(name), fixedId_(fixedId) {}

    uint32_t Get() const {
        ATOM_TABLE* table = GetGlobalAtomTable();
        if (table != resolvedFor_) {
            STATIC_ATOM pair{name_, fixedId_};
            id_ = table->InternCounted(pair, false);
            resolvedFor_ = table;
        }
        return id_;
    }

private:
    const char* name_;
    uint32_t fixedId_;
    mutable ATOM_TABLE* resolvedFor_ = nullptr;
    mutable uint32_t id_ = 0;
};

// Names a script must know before their first use (method names): each
// atom table has them entered once, with the first property a kind is given
// or asked for.
class NAMED_ATOM_SET {
public:
    NAMED_ATOM_SET(std::initializer_list<const NAMED_ATOM*> names) : names_(names) {}

    void Enter() const {
        ATOM_TABLE* table = GetGlobalAtomTable();
        if (table == enteredFor_) return;
        for (const NAMED_ATOM* name : names_) (void)name->Get();
        enteredFor_ = table;
    }

private:
    std::vector<const NAMED_ATOM*> names_;
    mutable ATOM_TABLE* enteredFor_ = nullptr;
};

template <class KIND>
struct PROPERTY {
    const char* name;
    uint32_t fixedId;   // the id the UI language gives the name, 0 for none
    PROPERTY_TYPE type;
    // Answers the value; null: the base class answers.
    void (*get)(KIND& element, VARIANT& out);
    // Takes the value; false hands the property to the base class. Null:
    // the base class takes it.
    bool (*set)(KIND& element, uint32_t member, const VARIANT& value);
    // Runs after a set the entry took; may be null.
    void (*changed)(KIND& element);
};

template <class KIND>
class PROPERTY_TABLE {
public:
    template <size_t N>
    explicit PROPERTY_TABLE(const PROPERTY<KIND> (&entries)[N]) : entries_(entries), count_(N) {}
    PROPERTY_TABLE(const PROPERTY_TABLE&) = delete;
    PROPERTY_TABLE& operator=(const PROPERTY_TABLE&) = delete;

    // True when the table took the value (its setter ran, then its change
    // reaction); false leaves it to the base class.
    bool Set(KIND& element, uint32_t member, const VARIANT& value) const {
        const PROPERTY<KIND>* entry = Find(member);
        if (entry == nullptr || entry->set == nullptr || !entry->set(element, member, value)) return false;
        if (entry->changed != nullptr) entry->changed(element);
        return true;
    }
    // True when the table answered.
    bool Get(KIND& element, uint32_t member, VARIANT& out) const {
        const PROPERTY<KIND>* entry = Find(member);
        if (entry == nullptr || entry->get == nullptr) return false;
        entry->get(element, out);
        return true;
    }

    // The entry of an atom, or null.
    const PROPERTY<KIND>* Find(uint32_t member) const {
        if (member == 0) return nullptr;
        Resolve();
        const auto at = std::lower_bound(index_.begin(), index_.end(), std::make_pair(member, size_t(0)));
        return at != index_.end() && at->first == member ? &entries_[at->second] : nullptr;
    }
    // The atom of an entry's name in the present atom table.
    uint32_t AtomOf(size_t index) const {
        Resolve();
        return atoms_[index];
    }
    // The atom of the entry of that name (the exact text, case kept), or 0
    // when the table holds none: code and tests name a property through
    // the table instead of writing its name a second time.
    uint32_t AtomNamed(const char* name) const {
        if (name == nullptr) return 0;
        for (size_t i = 0; i < count_; ++i) {
            if (std::strcmp(entries_[i].name, name) == 0) return AtomOf(i);
        }
        return 0;
    }
    // Enters every name into the atom table, so that a UI file read
    // afterwards knows them as attribute names.
    void Link() const { Resolve(); }

    size_t GetCount() const { return count_; }
    const PROPERTY<KIND>& At(size_t index) const { return entries_[index]; }

private:
    void Resolve() const {
        ATOM_TABLE* table = GetGlobalAtomTable();
        if (table == resolvedFor_) return;
        atoms_.assign(count_, 0);
        index_.clear();
        for (size_t i = 0; i < count_; ++i) {
            STATIC_ATOM pair{entries_[i].name, entries_[i].fixedId};
            atoms_[i] = table->InternCounted(pair, false);
            index_.emplace_back(atoms_[i], i);
        }
        std::sort(index_.begin(), index_.end());
        resolvedFor_ = table;
    }

    const PROPERTY<KIND>* entries_;
    size_t count_;
    mutable ATOM_TABLE* resolvedFor_ = nullptr;
    mutable std::vector<uint32_t> atoms_;                     // by entry
    mutable std::vector<std::pair<uint32_t, size_t>> index_;  // (atom, entry), sorted
};
