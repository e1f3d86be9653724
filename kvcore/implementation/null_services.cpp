// The null services the kernel registers (class 3) for interfaces whose
// real implementation lives elsewhere: every operation answers a neutral
// value.
#include <atomic>

#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "kvcore/interface/iandroidovu.h"
#include "kvcore/interface/idebug_functions.h"

DEFINE_INTERFACE_NAME(IANDROIDOVU)
DEFINE_INTERFACE_NAME(IDEBUG_FUNCTIONS)

namespace {

// Operations 1 to 12 give back their first argument, 13 to 15 give 0.
class NULL_ANDROIDOVU_OBJECT : public ANDROIDOVU_OBJECT {
public:
    intptr_t Invoke(int32_t operation, intptr_t first, intptr_t) override {
        return operation >= 1 && operation <= 12 ? first : 0;
    }
};

// Counts its own references and deletes itself with the last one, so it must be created with new
// and not be touched after the final Release.
class NULL_ANDROIDOVU_SHARED : public ANDROIDOVU_SHARED {
public:
    ~NULL_ANDROIDOVU_SHARED() override { FreeMemory(data_); }
    void AddRef() override { ++references_; }
    void Release() override {
        // The decrement and the test use one atomic result, so just one of several releasing
        // threads sees 0 and deletes.
        if (--references_ == 0) delete this;
    }
    intptr_t Invoke(int32_t, intptr_t) override { return 0; }
    int32_t IsNull() override { return 1; }
    void SetData(void* data, bool owned) override {
        // Data the caller keeps is not stored, and the buffer held so far stays. Being given the
        // held pointer again must also change nothing, since freeing it would leave data_ pointing
        // at released memory. Data handed over as owned has to suit FreeMemory.
        if (!owned || data == data_) return;
        FreeMemory(data_);
        data_ = data;
    }

private:
    std::atomic<int32_t> references_{1};
    void* data_ = nullptr;
};

class ANDROIDOVU_NULL : public IANDROIDOVU {
public:
    ANDROIDOVU_OBJECT* CreateObject() override { return new NULL_ANDROIDOVU_OBJECT(); }
    void CreateSharedObject(ANDROIDOVU_SHARED** out, ANDROIDOVU_SHARED* old) override {
        // The old object loses one reference even when no new one is wanted. The new object starts
        // with a count of 1, which belongs to the caller.
        if (old) old->Release();
        if (out) *out = new NULL_ANDROIDOVU_SHARED();
    }
    intptr_t Query(intptr_t) override { return 0; }
    intptr_t Pass1(intptr_t first, intptr_t) override { return first; }
    intptr_t Pass2(intptr_t first, intptr_t) override { return first; }
};

class EMPTY_DEBUG_FUNCTIONS : public IDEBUG_FUNCTIONS {
public:
    intptr_t Prepare(intptr_t first) override { return first; }
    void Consume(intptr_t, intptr_t, SERVICE_OBJECT* object) override {
        // The call takes over the object, so the caller must not use it afterwards.
        if (object) object->Destroy();
    }
    intptr_t Query(intptr_t) override { return 0; }
    intptr_t Pass1(intptr_t first, intptr_t) override { return first; }
    intptr_t Pass2(intptr_t first, intptr_t) override { return first; }
};

template <typename SERVICE>
class NULL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SERVICE(); }
    int IsAvailable() override { return 1; }
};

// Defined before the registrations that take their addresses: objects of one source file are
// constructed in order, so each factory exists when it is registered.
NULL_FACTORY<ANDROIDOVU_NULL> g_androidFactory;
NULL_FACTORY<EMPTY_DEBUG_FUNCTIONS> g_debugFactory;
IMPL_REGISTRATION g_androidRegistration(&g_androidFactory, &IANDROIDOVU::NAME(), "ANDROIDOVU_NULL", 3);
IMPL_REGISTRATION g_debugRegistration(&g_debugFactory, &IDEBUG_FUNCTIONS::NAME(), "EMPTY_DEBUG_FUNCTIONS", 3);

}  // namespace
