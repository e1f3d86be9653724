// EVENT_OBJECT: the script-level event (kind 6): callable listeners called
// in registration order when it is triggered, propagation control and a
// default handler for cancellable events, and free extra properties.
//
// Methods: "__call" and "trigger" fire the event; "register",
// "unregister", "pause", "resume", "prevent_default", "stop_propagation".
// Properties: "CANCELLABLE"/"CANCELABLE", "DEFAULT" (the default handler),
// the private self member, and any other member as an extra property.
// A trigger from inside a trigger does nothing; listeners see a snapshot
// of the listener list taken when the trigger started.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant_map.h"

#include <cstdint>

class EVENT_OBJECT : public DYNAMIC_OBJECT {
public:
    explicit EVENT_OBJECT(bool cancellable);
    // Clears the properties, releases every listener and the default
    // handler.
    ~EVENT_OBJECT() override;

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    uint32_t QueryCapability(uint32_t member) override;

    // The registration number of a callable object not registered yet
    // (by object or "__WHICH" value), else 0.
    int32_t Register(DYNAMIC_OBJECT* listener);
    // Calls each enabled listener, then the default handler unless it was
    // prevented, each with the event object followed by copies of
    // arguments [first, first + count) of the stack. 0 when the event was
    // already firing, else 1.
    int32_t Fire(const VARIANT_ARRAY& stack, int32_t first, int32_t count);

    bool IsCancellable() const { return cancellable_ != 0; }
    bool IsFiring() const { return firing_ != 0; }
    int32_t GetListenerCount() const { return listenerCount_; }
    DYNAMIC_OBJECT* GetDefaultHandler() const { return defaultHandler_.Get(); }

private:
    struct LISTENER {
        int32_t number;
        DYNAMIC_OBJECT* listener;   // one reference
        int32_t enabled;
    };

    // The index of the listener a number or an object names, or -1; false
    // when the argument is neither an int nor a callable object.
    bool FindListener(const VARIANT& argument, int32_t& index) const;
    int32_t UpdateListener(uint32_t member, CALL_ARGS& frame);
    void RemoveListenerAt(int32_t index);
    // Calls the handler with the event object and copies of the values.
    void CallHandler(DYNAMIC_OBJECT* handler, const VARIANT_ARRAY& arguments);

    DYNAMIC_OBJECT_REF defaultHandler_;
    int32_t nextNumber_;
    LISTENER* listeners_;
    int32_t listenerCount_;
    int32_t listenerCapacity_;
    uint8_t cancellable_;
    uint8_t firing_;
    uint8_t propagationStopped_;
    uint8_t defaultPrevented_;
    VARIANT_MAP properties_;
};
