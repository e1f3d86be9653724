/*
 * Implements a UI state as a script object with attributes, lists of layers to use and to skip,
 * and base states whose attributes it inherits. Script values pass through ForEachItem, which
 * unpacks lists and plain objects, before each item becomes a layer reference or a base. A layer
 * may be kept by name and is looked up only when needed, whereas a base is resolved at once and
 * must already exist. Attribute reads search the state and then its bases; writes stay on the
 * state itself.
 */
#include "ui/screen/states/kvui_state.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/screen/object_value.h"
#include "ui/screen/states/state_atoms.h"
#include "ui/screen/states/state_debug_layer.h"
#include "ui/screen/states/state_walk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr uint32_t LAYER_KIND = 1;
// Other objects share this kind, for instance the Settings node, and are unpacked member by member
// as well.
constexpr uint32_t PLAIN_OBJECT_KIND = 6;

// The atom of a text value, interned when new.
uint32_t TextAtom(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    return GetGlobalAtomTable()->GetId(text, int32_t(std::strlen(text)), true, false);
}

// Calls the visitor with each item a value stands for: a list's items, a
// plain object's members, else the value itself.
template <typename VISIT>
void ForEachItem(const VARIANT& value, VISIT visit) {
    if (value.GetType() == VT_LIST) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) visit(list->GetItems()[i]);
        return;
    }
    DYNAMIC_OBJECT* object = ObjectOf(value);
    if (object != nullptr && object->GetKind() == PLAIN_OBJECT_KIND) {
        // The iterator is owned here. Each item is a local value cleared after the visit, so a
        // visitor must copy what it wants to keep.
        std::unique_ptr<MEMBER_ITERATOR> members(object->CreateIterator());
        if (members == nullptr) return;
        while (members->HasItem()) {
            VARIANT item;
            members->Current(item);
            visit(item);
            item.Clear();
            members->Next();
        }
        return;
    }
    visit(value);
}

}  // namespace

// Takes a state object, or an atom or text naming one in the global UI namespace. An object of
// another kind gives null.
KVUI_STATE* StateFromValue(const VARIANT& value) {
    DYNAMIC_OBJECT* object = ObjectOf(value);
    if (object == nullptr) {
        uint32_t atom = 0;
        if (value.GetType() == VT_ATOM) {
            atom = value.GetAtom();
        } else if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
            // A name never interned names no state.
            atom = GetGlobalAtomTable()->Find(value.GetText());
        }
        KVUI_NAMESPACE* global = GetGlobalUiNamespace();
        if (atom == 0 || global == nullptr) return nullptr;
        object = global->Resolve(atom, false);
    }
    if (object == nullptr || object->GetKind() != KVUI_STATE::KIND) return nullptr;
    return static_cast<KVUI_STATE*>(object);
}

KVUI_STATE::KVUI_STATE() : KVUI_OBJECT(KIND) { ArrangeStateDebugLayer(*this); }

KVUI_STATE::~KVUI_STATE() = default;

bool KVUI_STATE::GetProperty(uint32_t member, VARIANT& out) {
    // A property of the table takes precedence over an attribute of the same name.
    return Properties().Get(*this, member, out) || FindAttribute(member, out);
}

bool KVUI_STATE::FindAttribute(uint32_t atom, VARIANT& out) {
    // One list is shared by the whole recursion and starts empty for each search.
    std::vector<const KVUI_STATE*> visited;
    return FindAttribute(atom, out, visited);
}

bool KVUI_STATE::HasAttribute(uint32_t atom) {
    std::vector<const KVUI_STATE*> visited;
    return HasAttribute(atom, visited);
}

bool KVUI_STATE::FindAttribute(uint32_t atom, VARIANT& out, std::vector<const KVUI_STATE*>& visited) {
    // Ends cycles: if A extends B and B extends A, a search from A visits A and B, meets A again
    // and stops.
    if (std::find(visited.begin(), visited.end(), this) != visited.end()) return false;
    if (const VARIANT* own = FindAttr(atom)) {
        out.Assign(*own);
        return true;
    }
    visited.push_back(this);
    // Depth first, in list order: with bases B and C, where B extends D, the search goes this
    // state, B, D, C.
    for (const DYNAMIC_OBJECT_REF& base : bases_) {
        if (static_cast<KVUI_STATE*>(base.Get())->FindAttribute(atom, out, visited)) return true;
    }
    return false;
}

// Follows the same path as FindAttribute without copying a value. Keep the two in step, or
// QueryCapability would disagree with what a read finds.
bool KVUI_STATE::HasAttribute(uint32_t atom, std::vector<const KVUI_STATE*>& visited) {
    if (std::find(visited.begin(), visited.end(), this) != visited.end()) return false;
    if (FindAttr(atom) != nullptr) return true;
    visited.push_back(this);
    for (const DYNAMIC_OBJECT_REF& base : bases_) {
        if (static_cast<KVUI_STATE*>(base.Get())->HasAttribute(atom, visited)) return true;
    }
    return false;
}

uint32_t KVUI_STATE::QueryCapability(uint32_t member) {
    const STATE_ATOMS& atoms = GetStateAtoms();
    if (member == atoms.deleteLastFocus || member == atoms.useLayers) return CAN_CALL;
    if (member == atoms.isActive || member == atoms.isEntered || member == atoms.entered) return CAN_READ;
    // A member that is not found is still writable, because SetProperty stores it as a new
    // attribute.
    return HasAttribute(member) ? CAN_READ | CAN_WRITE : CAN_WRITE;
}

void KVUI_STATE::Exit() { ExitStateWalk(*this); }

void KVUI_STATE::SwapDefinition(KVUI_STATE& a, KVUI_STATE& b) {
    if (&a == &b) return;
    a.SwapAttributes(b);
    a.layers_.swap(b.layers_);
    a.bases_.swap(b.bases_);
    // A list taken over from the other state may name its new owner. If b extended a, a now holds
    // that list with itself in it; the entry is pointed at b, so that neither state becomes its
    // own base.
    for (DYNAMIC_OBJECT_REF& base : a.bases_) {
        if (base.Get() == &a) base.Assign(&b);
    }
    for (DYNAMIC_OBJECT_REF& base : b.bases_) {
        if (base.Get() == &b) base.Assign(&a);
    }
}

bool KVUI_STATE::SetProperty(uint32_t member, const VARIANT& value) {
    // What the table does not take is stored as an attribute, so the answer is true for every
    // write.
    if (!Properties().Set(*this, member, value)) SetAttr(member, value);
    return true;
}

const PROPERTY_TABLE<KVUI_STATE>& KVUI_STATE::Properties() {
    using S = KVUI_STATE;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // Serves both names below, so "isEntered" gives the count itself, not just 0 or 1.
    constexpr auto getEntered = [](S& e, VARIANT& out) { out.SetInt(e.enterCount_); };
    static const PROPERTY<S> entries[] = {
        // An array of the bases.
        {"extends", 0, T::LIST,
         [](S& e, VARIANT& out) {
             // Each read makes a new array, so changing it does not alter bases_. The creator's
             // reference is released once the value holds the array.
             auto* list = new ARRAY_OBJECT();
             for (const DYNAMIC_OBJECT_REF& base : e.bases_) list->GetItems().AddObject(base.Get());
             out.SetObject(list);
             list->Release();
         },
         [](S& e, uint32_t, V v) {
             e.SetBases(v);
             return true;
         },
         nullptr},
        {"useLayers", 0, T::LIST, nullptr,
         [](S& e, uint32_t, V v) {
             // Assigning replaces the list, whereas calling useLayers as a method adds to it.
             e.layers_.clear();
             e.AddLayerRefs(v, USE_LAYERS);
             return true;
         },
         nullptr},
        {"skipLayers", 0, T::LIST, nullptr,
         [](S& e, uint32_t, V v) {
             e.skipLayers_.clear();
             e.AddLayerRefs(v, SKIP_LAYERS);
             return true;
         },
         nullptr},
        {"isActive", 0, T::BOOL, [](S& e, VARIANT& out) { out.SetInt(e.IsActive() ? 1 : 0); }, nullptr, nullptr},
        {"isEntered", 0, T::INT, getEntered, nullptr, nullptr},
        {"entered", 0, T::INT, getEntered, nullptr, nullptr},
    };
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

int32_t KVUI_STATE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const STATE_ATOMS& atoms = GetStateAtoms();
    if (member == atoms.useLayers || member == atoms.removeLayers) {
        const LAYER_MODE mode = member == atoms.useLayers ? USE_LAYERS : REMOVE_LAYERS;
        // Each argument may itself be a list or a plain object. A call without arguments changes
        // nothing and still counts as handled.
        for (int32_t i = 0; i < frame.count; ++i) AddLayerRefs(frame.GetArg(i), mode);
        return 0;
    }
    if (member == atoms.deleteLastFocus) {
        lastFocus_.Set(nullptr);
        return 0;
    }
    return NO_SUCH_METHOD;
}

// Turns each item into a reference that holds either a name or a layer object. Names are not
// resolved here, so a state can name a layer that does not exist yet.
void KVUI_STATE::AddLayerRefs(const VARIANT& value, LAYER_MODE mode) {
    ForEachItem(value, [this, mode](const VARIANT& item) {
        LAYER_REF ref;
        if (item.GetType() == VT_TEXT) {
            ref.name = TextAtom(item.GetText());
        } else if (item.GetType() == VT_ATOM) {
            ref.name = item.GetAtom();
        } else if (DYNAMIC_OBJECT* object = ObjectOf(item)) {
            if (object->GetKind() == PLAIN_OBJECT_KIND) {
                // A plain object among the items is unpacked in the same mode, so nested groups
                // end up in one flat list.
                AddLayerRefs(item, mode);
                return;
            }
            if (object->GetKind() != LAYER_KIND) return;
            ref.layer.Assign(object);
        }
        // Empty texts and items of unsupported types set neither field and are dropped.
        if (ref.name == 0 && ref.layer.Get() == nullptr) return;
        if (mode == REMOVE_LAYERS) {
            RemoveLayerRef(ref);
        } else {
            AddLayerRef(std::move(ref), mode == USE_LAYERS ? layers_ : skipLayers_);
        }
    });
}

// Duplicates are kept: a layer added twice stands in the list twice, and RemoveLayerRef takes out
// both.
void KVUI_STATE::AddLayerRef(LAYER_REF ref, std::vector<LAYER_REF>& list) { list.push_back(std::move(ref)); }

void KVUI_STATE::RemoveLayerRef(const LAYER_REF& ref) {
    // Runs from the end, so erasing an entry does not shift those still to be checked. Only
    // layers_ is searched, not skipLayers_.
    for (size_t i = layers_.size(); i-- > 0;) {
        if (SameLayer(layers_[i], ref)) layers_.erase(layers_.begin() + std::ptrdiff_t(i));
    }
}

// A held object wins over a name. A name is resolved anew on each call, so the result can change
// as layers come and go, and callers must expect null.
KVUI_LAYER* KVUI_STATE::ResolveLayer(const LAYER_REF& ref) {
    DYNAMIC_OBJECT* object = ref.layer.Get();
    if (object == nullptr && ref.name != 0) {
        KVUI_NAMESPACE* global = GetGlobalUiNamespace();
        object = global != nullptr ? global->Resolve(ref.name, false) : nullptr;
    }
    if (object == nullptr || object->GetKind() != LAYER_KIND) return nullptr;
    return static_cast<KVUI_LAYER*>(object);
}

bool KVUI_STATE::SameLayer(const LAYER_REF& a, const LAYER_REF& b) {
    if (a.layer.Get() != nullptr && a.layer.Get() == b.layer.Get()) return true;
    if (a.name != 0 && a.name == b.name) return true;
    // One side by object, the other by name: the name must denote that
    // very layer.
    const LAYER_REF& byObject = a.layer.Get() != nullptr ? a : b;
    const LAYER_REF& byName = a.layer.Get() != nullptr ? b : a;
    if (byObject.layer.Get() == nullptr || byName.name == 0) return false;
    if (byObject.layer.Get()->GetNameAtom() != byName.name) return false;
    // Equal names are not enough, since the global namespace may give a different object for that
    // name.
    return ResolveLayer(byName) == byObject.layer.Get();
}

void KVUI_STATE::SetBases(const VARIANT& value) {
    // The bases are fixed while the state is entered; the new value is then ignored, though the
    // property write still reports success.
    if (enterCount_ > 0) return;
    // The old bases go first, so a value that names no state leaves none.
    bases_.clear();
    ForEachItem(value, [this](const VARIANT& item) { AddBaseFrom(item); });
}

void KVUI_STATE::AddBaseFrom(const VARIANT& value) {
    KVUI_STATE* base = StateFromValue(value);
    // Only direct self-reference is refused here. Longer cycles can form, and the visited list
    // stops them during attribute lookup.
    if (base == nullptr || base == this) return;
    bases_.emplace_back(base);
}

DYNAMIC_OBJECT* KVUI_STATE::GetHandler(uint32_t atom) { return GetObjectAttr(atom); }

// Attributes are laid over the existing ones, so those the base lacks survive, while both layer
// lists and the bases are replaced. The base must be another state, because bases_ is cleared
// before its list is read.
void KVUI_STATE::CopySettingsFrom(KVUI_STATE& base) {
    for (int32_t i = 0; i < base.GetAttrCount(); ++i) {
        const uint32_t atom = base.GetAttrAtom(i);
        SetAttr(atom, *base.FindAttr(atom));
    }
    layers_ = base.layers_;
    skipLayers_ = base.skipLayers_;
    bases_.clear();
    for (const DYNAMIC_OBJECT_REF& held : base.bases_) {
        if (held.Get() != this) bases_.push_back(held);
    }
}

// Adds to what is there: for an attribute both have, the other's value wins, and its layers follow
// the existing ones, repeats included. The other must be a different state, since these lists grow
// while its lists are read.
void KVUI_STATE::MergeSettingsFrom(KVUI_STATE& other) {
    for (int32_t i = 0; i < other.GetAttrCount(); ++i) {
        const uint32_t atom = other.GetAttrAtom(i);
        SetAttr(atom, *other.FindAttr(atom));
    }
    for (const LAYER_REF& ref : other.layers_) layers_.push_back(ref);
    for (const LAYER_REF& ref : other.skipLayers_) skipLayers_.push_back(ref);
    for (const DYNAMIC_OBJECT_REF& held : other.bases_) {
        if (held.Get() == this) continue;
        // Bases are not repeated: B, C merged with C, D gives B, C, D.
        const bool known = std::any_of(bases_.begin(), bases_.end(),
                                       [&held](const DYNAMIC_OBJECT_REF& mine) { return mine.Get() == held.Get(); });
        if (!known) bases_.push_back(held);
    }
}
