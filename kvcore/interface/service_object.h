// The base of every service and of every factory, and the factory a
// service implementation registers.
#pragma once

class SERVICE_OBJECT {
public:
    SERVICE_OBJECT() = default;
    virtual ~SERVICE_OBJECT();
    SERVICE_OBJECT(const SERVICE_OBJECT&) = delete;
    SERVICE_OBJECT& operator=(const SERVICE_OBJECT&) = delete;

    // Called right before the object is destroyed; answers the object. A
    // service that must shut down before its destruction does it here.
    virtual SERVICE_OBJECT* Self();
    // Deletes the object (in the code that created it).
    virtual void Destroy();
};

// One static object per implementation: makes its instances.
class IMPL_FACTORY : public SERVICE_OBJECT {
public:
    // A new instance, or null when it cannot be made.
    virtual SERVICE_OBJECT* Create() = 0;
    // Nonzero when the implementation can be used on this device now.
    virtual int IsAvailable();
};
