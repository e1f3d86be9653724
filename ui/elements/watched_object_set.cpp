#include "ui/elements/watched_object_set.h"

#include "basic/dynamic_object.h"
#include "basic/listener_table.h"

// Owned by the listener table; it belongs to its set.
class WATCHED_OBJECT_SET::DEATH_OBSERVER final : public LISTENER_HOOK {
public:
    explicit DEATH_OBSERVER(WATCHED_OBJECT_SET& set) : set_(set) {}
    void ObjectDied(DYNAMIC_OBJECT* object) override { set_.Forget(object); }
    bool Matches(const void* argument) override { return argument == &set_; }

private:
    WATCHED_OBJECT_SET& set_;
};

WATCHED_OBJECT_SET::WATCHED_OBJECT_SET() {
    // Room for the first hundred objects without a rehash.
    addresses_.reserve(100);
    GetListenerTable()->AddObserver(new DEATH_OBSERVER(*this));
}

WATCHED_OBJECT_SET::~WATCHED_OBJECT_SET() {
    if (LISTENER_TABLE* table = FindListenerTable()) table->RemoveObservers(this);
    addresses_.clear();
}

void WATCHED_OBJECT_SET::Add(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    LISTENER_TABLE::MarkListened(object);
    addresses_.insert(object);
}
