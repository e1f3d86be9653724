// SERVICE_REF: holds one reference to a service, acquired from the
// process-wide repository by the interface's holder (T::NAME()) and given
// back with the same holder.
//
//     SERVICE_REF<IFILESYS> fileSystem;
//     if (fileSystem.Acquire()) fileSystem->...;
//     // released by Release() or the destructor
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

// The pair behind SERVICE_REF, through the process-wide repository: a new
// reference or null (also without a repository); giving one back (null is
// ignored).
SERVICE_OBJECT* AcquireServiceRef(const INTERFACE_NAME& holder);
// As AcquireServiceRef, but only an instance that exists already: never
// creates one.
SERVICE_OBJECT* AcquireExistingServiceRef(const INTERFACE_NAME& holder);
void ReleaseServiceRef(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance);
// Whether some module registered an implementation of the interface: for
// optional services, whose absence a plain acquire would report.
bool IsServiceImplemented(const INTERFACE_NAME& holder);

template <typename T>
class SERVICE_REF {
public:
    SERVICE_REF() = default;
    ~SERVICE_REF() { Release(); }
    SERVICE_REF(const SERVICE_REF&) = delete;
    SERVICE_REF& operator=(const SERVICE_REF&) = delete;

    // Drops a held reference, then acquires a new one. True when held, as
    // Get() tells afterwards.
    bool Acquire() {
        Release();
        service_ = static_cast<T*>(AcquireServiceRef(T::NAME()));
        return service_ != nullptr;
    }
    // As Acquire, but only an instance that exists already: never creates
    // one (for code that must not bring a service back, as at shutdown).
    bool AcquireExisting() {
        Release();
        service_ = static_cast<T*>(AcquireExistingServiceRef(T::NAME()));
        return service_ != nullptr;
    }
    void Release() {
        if (service_) {
            ReleaseServiceRef(T::NAME(), service_);
            service_ = nullptr;
        }
    }

    T* Get() const { return service_; }
    T* operator->() const { return service_; }
    explicit operator bool() const { return service_ != nullptr; }

private:
    T* service_ = nullptr;
};
