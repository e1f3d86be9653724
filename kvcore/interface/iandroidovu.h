// IANDROIDOVU: the bridge to the Android side of the device. Its real
// implementation lives outside the kernel; the kernel registers a null one
// ("ANDROIDOVU_NULL") that any other implementation outranks. The
// operations of its objects are addressed by number (1..OPERATION_COUNT).
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ANDROIDOVU_OBJECT {
public:
    static constexpr int32_t OPERATION_COUNT = 15;
    virtual ~ANDROIDOVU_OBJECT() = default;
    virtual intptr_t Invoke(int32_t operation, intptr_t first, intptr_t second) = 0;
};

// A reference-counted object; Release deletes it at the last reference.
class ANDROIDOVU_SHARED {
public:
    virtual ~ANDROIDOVU_SHARED() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual intptr_t Invoke(int32_t operation, intptr_t first) = 0;
    // 1 when the object serves nothing.
    virtual int32_t IsNull() = 0;
    // With `owned` set, keeps `data` (from AllocMemory) and frees it with
    // the object.
    virtual void SetData(void* data, bool owned) = 0;
};

class IANDROIDOVU : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A new object; the caller deletes it.
    virtual ANDROIDOVU_OBJECT* CreateObject() = 0;
    // Destroys `old` when given, then stores a new object with one
    // reference in *out.
    virtual void CreateSharedObject(ANDROIDOVU_SHARED** out, ANDROIDOVU_SHARED* old) = 0;
    virtual intptr_t Query(intptr_t first) = 0;
    virtual intptr_t Pass1(intptr_t first, intptr_t second) = 0;
    virtual intptr_t Pass2(intptr_t first, intptr_t second) = 0;
};
