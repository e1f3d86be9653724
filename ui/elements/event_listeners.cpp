/*
 * Keeps an array of handlers for each object address, in serial order, and runs those that fit an
 * event. A hook in the global listener table brings back the deaths of objects marked as listened,
 * and the dead object's array is then dropped. Handlers may call into the registry while they run
 * or are released, so the walk searches afresh at each step and handlers are moved out of the
 * containers before they are let go.
 */
#include "ui/elements/event_listeners.h"

#include "basic/listener_table.h"
#include "basic/variant_array.h"
#include "ui/description/self_frame.h"
#include "ui/elements/ui_event.h"

#include <utility>

namespace {

// The registry's entry among the global death observers.
class LISTENERS_DEATH_HOOK : public LISTENER_HOOK {
public:
    explicit LISTENERS_DEATH_HOOK(EVENT_LISTENER_REGISTRY* registry) : registry_(registry) {}
    void ObjectDied(DYNAMIC_OBJECT* object) override { registry_->ObjectDied(object); }
    // Lets the registry's destructor name its hook by passing itself, as it keeps no pointer to
    // the hook.
    bool Matches(const void* argument) override { return argument == registry_; }

private:
    EVENT_LISTENER_REGISTRY* registry_;
};

}  // namespace

EVENT_LISTENER_REGISTRY::EVENT_LISTENER_REGISTRY() {
    GetListenerTable()->AddObserver(new LISTENERS_DEATH_HOOK(this));
}

EVENT_LISTENER_REGISTRY::~EVENT_LISTENER_REGISTRY() {
    // The hook is withdrawn before the handlers are released, so that a death caused by their
    // release is not reported to a registry being destroyed.
    if (LISTENER_TABLE* table = FindListenerTable()) table->RemoveObservers(this);
    Clear();
}

EVENT_LISTENER_REGISTRY::LISTENER_ARRAY& EVENT_LISTENER_REGISTRY::ArrayOf(DYNAMIC_OBJECT* object) {
    // Listened, so that its death reaches the registry.
    LISTENER_TABLE::MarkListened(object);
    return arrays_[object];
}

void EVENT_LISTENER_REGISTRY::Add(DYNAMIC_OBJECT* object, uint32_t kind, DYNAMIC_OBJECT* function, bool capture) {
    if (object == nullptr || function == nullptr) return;
    // Kind 5 with capture is stored as 0x80000005; kind 0 with capture is CAPTURE alone, which Run
    // accepts for any event of that phase.
    ArrayOf(object).emplace_back(kind | (capture ? CAPTURE : 0), nextSerial_++, function);
}

void EVENT_LISTENER_REGISTRY::Add(DYNAMIC_OBJECT* object, uint32_t kind, std::unique_ptr<NATIVE_EVENT_LISTENER> native,
                                  bool capture) {
    // Ownership has already passed to the parameter, so a listener refused here is destroyed on
    // return.
    if (object == nullptr || native == nullptr) return;
    ArrayOf(object).emplace_back(kind | (capture ? CAPTURE : 0), nextSerial_++, std::move(native));
}

int32_t EVENT_LISTENER_REGISTRY::Remove(DYNAMIC_OBJECT* object, uint32_t kind, const void* nativeKey,
                                        DYNAMIC_OBJECT* function, bool capture) {
    auto found = arrays_.find(object);
    if (found == arrays_.end()) return 0;
    // Kind 0 without capture reaches both phases. Kind 0 with capture is narrower: it matches just
    // the entries whose key is exactly CAPTURE.
    const bool every = kind == 0 && !capture;
    const uint32_t key = kind | (capture ? CAPTURE : 0);
    // Released after the walk: a release may reach back into the registry.
    std::vector<LISTENER_ENTRY> removed;
    LISTENER_ARRAY& array = found->second;
    // Going backwards, an erase shifts only entries already visited, so none is skipped.
    for (size_t index = array.size(); index-- > 0;) {
        const LISTENER_ENTRY& entry = array[index];
        if (!every && entry.GetKey() != key) continue;
        bool goes = false;
        if (entry.GetFunction() != nullptr) {
            goes = function != nullptr && DYNAMIC_OBJECT::ValueEquals(entry.GetFunction(), function);
        } else if (entry.GetNative() != nullptr) {
            goes = entry.GetNative()->Matches(nativeKey);
        }
        if (!goes) continue;
        removed.push_back(std::move(array[index]));
        array.erase(array.begin() + std::ptrdiff_t(index));
    }
    // An emptied array stays in the map, and GetObjectCount goes on counting its object until the
    // object dies or Clear runs.
    return int32_t(removed.size());
}

void EVENT_LISTENER_REGISTRY::Run(DYNAMIC_OBJECT* object, bool capture, UI_EVENT& event, DYNAMIC_OBJECT* eventObject) {
    if (arrays_.find(object) == arrays_.end()) return;
    const uint32_t phaseKey = capture ? CAPTURE : 0;
    const uint32_t eventKey = event.type | phaseKey;
    SELF_FRAME frame(object);
    // The array is looked up again at every step, and the walk goes on
    // after the serial last run: a listener may add or remove listeners,
    // or end the object.
    uint64_t lastRun = 0;
    for (;;) {
        auto found = arrays_.find(object);
        if (found == arrays_.end()) break;
        const LISTENER_ARRAY& array = found->second;
        // With serials 4, 7, 9 and 7 just run, lastRun is 7. If that listener removed 4 and 7, the
        // array is {9} and index 0 is next; a remembered position would have passed over 9.
        size_t index = 0;
        while (index < array.size() && array[index].GetSerial() <= lastRun) ++index;
        if (index >= array.size()) break;
        // A copy: the entry may be removed while it runs.
        const LISTENER_ENTRY entry = array[index];
        // Set before the key is tested: otherwise an entry that does not fit would be found again
        // at each step and the loop would not end.
        lastRun = entry.GetSerial();
        if (entry.GetKey() != phaseKey && entry.GetKey() != eventKey) continue;
        if (NATIVE_EVENT_LISTENER* native = entry.GetNative()) {
            native->Call(event);
        } else if (DYNAMIC_OBJECT* function = entry.GetFunction()) {
            VARIANT_ARRAY arguments;
            arguments.AddObject(eventObject);
            DYNAMIC_OBJECT::Invoke(function, arguments, 0);
        }
    }
}

void EVENT_LISTENER_REGISTRY::ClearArray(LISTENER_ARRAY& array) {
    // The handlers die with the local at the end of the body, when the caller's array is already
    // empty for any code their release runs.
    LISTENER_ARRAY released = std::move(array);
    array.clear();
}

void EVENT_LISTENER_REGISTRY::Clear() {
    std::map<const DYNAMIC_OBJECT*, LISTENER_ARRAY> released = std::move(arrays_);
    arrays_.clear();
}

// The pointer survives additions for other objects, but not the object's death or Clear.
const EVENT_LISTENER_REGISTRY::LISTENER_ARRAY* EVENT_LISTENER_REGISTRY::Find(const DYNAMIC_OBJECT* object) const {
    auto found = arrays_.find(object);
    return found != arrays_.end() ? &found->second : nullptr;
}

// The address serves only as a map key and is not dereferenced. The array leaves the map before
// its handlers are released.
void EVENT_LISTENER_REGISTRY::ObjectDied(const DYNAMIC_OBJECT* object) {
    auto found = arrays_.find(object);
    if (found == arrays_.end()) return;
    LISTENER_ARRAY released = std::move(found->second);
    arrays_.erase(found);
}
