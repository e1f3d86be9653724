// EVENT_LISTENER_REGISTRY: the listeners of UI objects, what
// add_event_listener and remove_event_listener of scripts and native code
// register. Each object has an array of entries in registration order; an
// entry's key is the event kind, with CAPTURE set for a listener of the
// capture phase (the key CAPTURE or 0 alone: every event of that phase).
// The handler is a script function (one reference held) or a native
// listener the registry owns.
//
// The registry holds no reference on the objects it serves: an object's
// array goes when the object dies, so a new object at the same address
// starts without listeners. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct UI_EVENT;
class LISTENER_HOOK;

// A listener in native code.
class NATIVE_EVENT_LISTENER {
public:
    virtual ~NATIVE_EVENT_LISTENER() = default;
    virtual void Call(UI_EVENT& event) = 0;
    // True when the listener is the one the key names (for removal).
    virtual bool Matches(const void* key) const = 0;
};

class LISTENER_ENTRY {
public:
    LISTENER_ENTRY(uint32_t key, uint64_t serial, DYNAMIC_OBJECT* function)
        : key_(key), serial_(serial), function_(function) {}
    LISTENER_ENTRY(uint32_t key, uint64_t serial, std::unique_ptr<NATIVE_EVENT_LISTENER> native)
        : key_(key), serial_(serial), native_(std::move(native)) {}

    uint32_t GetKey() const { return key_; }
    // Rises with each registration: an array is in serial order.
    uint64_t GetSerial() const { return serial_; }
    DYNAMIC_OBJECT* GetFunction() const { return function_.Get(); }
    NATIVE_EVENT_LISTENER* GetNative() const { return native_.get(); }

private:
    uint32_t key_;
    uint64_t serial_;
    DYNAMIC_OBJECT_REF function_;
    // Shared only so that a listener removed while it runs lives to the end
    // of its call.
    std::shared_ptr<NATIVE_EVENT_LISTENER> native_;
};

class EVENT_LISTENER_REGISTRY {
public:
    static constexpr uint32_t CAPTURE = 0x80000000u;
    using LISTENER_ARRAY = std::vector<LISTENER_ENTRY>;

    // Starts hearing of the deaths of listened objects.
    EVENT_LISTENER_REGISTRY();
    // Stops hearing; releases every handler.
    ~EVENT_LISTENER_REGISTRY();
    EVENT_LISTENER_REGISTRY(const EVENT_LISTENER_REGISTRY&) = delete;
    EVENT_LISTENER_REGISTRY& operator=(const EVENT_LISTENER_REGISTRY&) = delete;

    // Appends a script function (a reference is taken) or a native listener
    // (taken over) for the kind.
    void Add(DYNAMIC_OBJECT* object, uint32_t kind, DYNAMIC_OBJECT* function, bool capture);
    void Add(DYNAMIC_OBJECT* object, uint32_t kind, std::unique_ptr<NATIVE_EVENT_LISTENER> native, bool capture);
    // Walks the object's array from the last entry: with kind 0 and no
    // capture every entry is a candidate, else those keyed kind (with
    // CAPTURE for capture). A script candidate goes when `function` is
    // given and equal by value, a native one when it matches `nativeKey`.
    // Answers how many went.
    int32_t Remove(DYNAMIC_OBJECT* object, uint32_t kind, const void* nativeKey, DYNAMIC_OBJECT* function, bool capture);
    // Runs the object's listeners of the phase for the event, first
    // registered first, with the object as SELF: natives get the event,
    // script functions the script object `eventObject`. The array is read
    // again after each listener: one added meanwhile runs in this walk, one
    // removed does not, and removing a listener never makes the walk skip
    // or repeat another.
    void Run(DYNAMIC_OBJECT* object, bool capture, UI_EVENT& event, DYNAMIC_OBJECT* eventObject);

    // Releases every handler of the array and empties it.
    static void ClearArray(LISTENER_ARRAY& array);
    // Drops every array.
    void Clear();

    // The object's array, or null.
    const LISTENER_ARRAY* Find(const DYNAMIC_OBJECT* object) const;
    size_t GetObjectCount() const { return arrays_.size(); }

    // The object died: its array goes.
    void ObjectDied(const DYNAMIC_OBJECT* object);

private:
    LISTENER_ARRAY& ArrayOf(DYNAMIC_OBJECT* object);

    std::map<const DYNAMIC_OBJECT*, LISTENER_ARRAY> arrays_;
    uint64_t nextSerial_ = 1;
};
