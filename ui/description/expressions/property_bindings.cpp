#include "ui/description/expressions/property_bindings.h"

#include "basic/dynamic_object.h"
#include "basic/hash_primes.h"
#include "basic/listener_table.h"

#include <cstdlib>

namespace {

// The registry's entry among the global death observers: deletes the
// bindings of a dying object that has any.
class BINDINGS_DEATH_HOOK : public LISTENER_HOOK {
public:
    explicit BINDINGS_DEATH_HOOK(PROPERTY_BINDINGS* registry) : registry_(registry) {}
    void ObjectDied(DYNAMIC_OBJECT* object) override {
        if (object->HasFlags(PROPERTY_BINDINGS::HAS_BINDINGS)) registry_->RemoveElement(object);
    }
    bool Matches(const void* argument) override { return argument == registry_; }

private:
    PROPERTY_BINDINGS* registry_;
};

PROPERTY_BINDINGS* g_propertyBindings = nullptr;

}  // namespace

PROPERTY_BINDINGS::PROPERTY_BINDINGS() {
    entries_.rehash(NextHashPrime(INITIAL_BUCKETS));
    GetListenerTable()->AddObserver(new BINDINGS_DEATH_HOOK(this));
}

PROPERTY_BINDINGS::~PROPERTY_BINDINGS() {
    Clear();
    if (LISTENER_TABLE* table = FindListenerTable()) table->RemoveObservers(this);
}

bool PROPERTY_BINDINGS::IsMarked(const DYNAMIC_OBJECT* object) {
    return object != nullptr && object->HasFlags(HAS_BINDINGS);
}

PROPERTY_BINDINGS::NODE_LIST* PROPERTY_BINDINGS::FindList(const DYNAMIC_OBJECT* object) {
    if (!IsMarked(object)) return nullptr;
    auto it = entries_.find(object);
    return it != entries_.end() ? &it->second : nullptr;
}

void PROPERTY_BINDINGS::Set(DYNAMIC_OBJECT* object, std::unique_ptr<VIEWER> binding, uint32_t property) {
    if (object == nullptr || binding == nullptr) return;
    LISTENER_TABLE::MarkListened(object);
    NODE_LIST& list = entries_[object];
    for (NODE& node : list) {
        if (node.property != property) continue;
        if (node.binding == binding) {
            binding.release();   // already registered here: nothing to replace
            return;
        }
        // The old binding goes after the new one took its place, so that
        // nothing it does while it dies finds it registered.
        std::unique_ptr<VIEWER> old = std::move(node.binding);
        node.binding = std::move(binding);
        old.reset();
        return;
    }
    list.push_back(NODE{property, std::move(binding)});
}

VIEWER* PROPERTY_BINDINGS::Find(const DYNAMIC_OBJECT* object, uint32_t property) const {
    if (!IsMarked(object)) return nullptr;
    auto it = entries_.find(object);
    if (it == entries_.end()) return nullptr;
    for (const NODE& node : it->second) {
        if (node.property == property) return node.binding.get();
    }
    return nullptr;
}

void PROPERTY_BINDINGS::Remove(const DYNAMIC_OBJECT* object, uint32_t property) {
    NODE_LIST* list = FindList(object);
    if (list == nullptr) return;
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].property != property) continue;
        std::unique_ptr<VIEWER> old = std::move((*list)[i].binding);
        list->erase(list->begin() + std::ptrdiff_t(i));
        if (list->empty()) entries_.erase(object);
        old.reset();
        return;
    }
}

void PROPERTY_BINDINGS::RemoveElement(const DYNAMIC_OBJECT* object) {
    auto it = entries_.find(object);
    if (it == entries_.end()) return;
    // Out of the table first: a binding that dies finds nothing of its
    // object's entry left to change.
    NODE_LIST list = std::move(it->second);
    entries_.erase(it);
    for (NODE& node : list) node.binding.reset();
}

void PROPERTY_BINDINGS::SwitchAll(const DYNAMIC_OBJECT* object, bool subscribe) {
    // An update may replace or remove bindings of the same object: the
    // list is looked up again for every step.
    for (size_t i = 0;; ++i) {
        NODE_LIST* list = FindList(object);
        if (list == nullptr || i >= list->size()) return;
        VIEWER* binding = (*list)[i].binding.get();
        if (subscribe) {
            binding->Attach();
        } else {
            binding->Detach();
        }
    }
}

void PROPERTY_BINDINGS::SubscribeAll(const DYNAMIC_OBJECT* object) { SwitchAll(object, true); }

void PROPERTY_BINDINGS::UnsubscribeAll(const DYNAMIC_OBJECT* object) { SwitchAll(object, false); }

void PROPERTY_BINDINGS::UpdateAll(const DYNAMIC_OBJECT* object) {
    for (size_t i = 0;; ++i) {
        NODE_LIST* list = FindList(object);
        if (list == nullptr || i >= list->size()) return;
        (*list)[i].binding->Update();
    }
}

void PROPERTY_BINDINGS::Clear() {
    while (!entries_.empty()) RemoveElement(entries_.begin()->first);
}

size_t PROPERTY_BINDINGS::GetBindingCount(const DYNAMIC_OBJECT* object) const {
    auto it = entries_.find(object);
    return it != entries_.end() ? it->second.size() : 0;
}

void DeletePropertyBindingsAtEnd() { DeletePropertyBindings(); }

PROPERTY_BINDINGS* GetPropertyBindings() {
    if (g_propertyBindings == nullptr) {
        g_propertyBindings = new PROPERTY_BINDINGS();
        // Registered once, after the death-observer table the registry
        // uses, so that the program's end deletes a registry left over
        // before that table goes.
        static const bool endHandler = std::atexit(DeletePropertyBindingsAtEnd) == 0;
        (void)endHandler;
    }
    return g_propertyBindings;
}

PROPERTY_BINDINGS* FindPropertyBindings() { return g_propertyBindings; }

bool DeletePropertyBindings() {
    if (g_propertyBindings == nullptr) return false;
    PROPERTY_BINDINGS* registry = g_propertyBindings;
    g_propertyBindings = nullptr;
    delete registry;
    return true;
}

VIEWER* GetPropertyBinding(const DYNAMIC_OBJECT* object, uint32_t property) {
    return GetPropertyBindings()->Find(object, property);
}
