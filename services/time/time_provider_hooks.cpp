// The time providers live in one service, TIME_PROVIDER_SET, which the
// repository releases with the other services. Its start-up hooks create
// the providers once: list 4 in the order GPS, saved time, UI time, system
// clock, configured time; list 11 the fixed-zone device clock, which reuses
// the saved-time provider.
#include <memory>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/service_object.h"
#include "services/time/time_providers.h"

namespace {

// The hooks reach the set through this interface, looked up by name in the repository, so they
// need no global pointer to the providers.
class ITIME_PROVIDER_SET : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();
    virtual void CreateProviders() = 0;
    virtual void CreateFixedZoneProvider() = 0;
};

DEFINE_INTERFACE_NAME(ITIME_PROVIDER_SET)

class TIME_PROVIDER_SET : public ITIME_PROVIDER_SET {
public:
    // In the reverse order of creation.
    ~TIME_PROVIDER_SET() override {
        fixedZone_.reset();
        configured_.reset();
        local_.reset();
        ui_.reset();
        saved_.reset();
        gps_.reset();
    }
    void CreateProviders() override {
        // The null checks let the step run again without replacing a provider that is already
        // registered.
        if (!gps_) gps_ = std::make_unique<GPS_TIME_PROVIDER>();
        if (!saved_) saved_ = std::make_unique<SAVED_TIME_PROVIDER>();
        if (!ui_) ui_ = std::make_unique<UI_UTC_TIME_PROVIDER>();
        if (!local_) local_ = std::make_unique<LOCAL_TIME_PROVIDER>();
        if (!configured_) configured_ = std::make_unique<SYS_CONFIG_TIME_PROVIDER>();
    }
    void CreateFixedZoneProvider() override {
        // Keeps the provider made by CreateProviders, or makes it here if that step has not run,
        // because the next constructor compares priorities with it.
        if (!saved_) saved_ = std::make_unique<SAVED_TIME_PROVIDER>();
        if (!fixedZone_) fixedZone_ = std::make_unique<FIXED_TZ_DEVICE_TIME_PROVIDER>(saved_.get());
    }

private:
    std::unique_ptr<GPS_TIME_PROVIDER> gps_;
    std::unique_ptr<SAVED_TIME_PROVIDER> saved_;
    std::unique_ptr<UI_UTC_TIME_PROVIDER> ui_;
    std::unique_ptr<LOCAL_TIME_PROVIDER> local_;
    std::unique_ptr<SYS_CONFIG_TIME_PROVIDER> configured_;
    std::unique_ptr<FIXED_TZ_DEVICE_TIME_PROVIDER> fixedZone_;
};

class TIME_PROVIDER_SET_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TIME_PROVIDER_SET(); }
};

// Turns a member function into a plain hook function. The step is fixed at compile time, which
// leaves the hook argument free to carry a repository.
template <void (ITIME_PROVIDER_SET::*STEP)()>
void RunStep(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository == nullptr) return;
    SERVICE_OBJECT* service = repository->GetService(ITIME_PROVIDER_SET::NAME());
    if (service == nullptr) return;
    (static_cast<ITIME_PROVIDER_SET*>(service)->*STEP)();
    // Balances the GetService above; the early returns come before there is a service to release.
    repository->ReleaseService(ITIME_PROVIDER_SET::NAME(), service);
}

// Has to stand before the registration that takes its address: globals of one source file are
// constructed in order and destroyed in reverse.
TIME_PROVIDER_SET_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITIME_PROVIDER_SET::NAME(), "TIME_PROVIDER_SET", 2);
HOOK_REGISTRATION g_providersHook(PHASE_STARTUP, &RunStep<&ITIME_PROVIDER_SET::CreateProviders>, nullptr, 100);
// This provider reads the device clock and pushes in its constructor, so the phase chosen here
// decides when that single push happens.
HOOK_REGISTRATION g_fixedZoneHook(PHASE_RUNNING, &RunStep<&ITIME_PROVIDER_SET::CreateFixedZoneProvider>, nullptr,
                                  100);

}  // namespace
