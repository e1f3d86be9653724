/*
 * Registers a reporter that does nothing as the fallback implementation, and lets the engine
 * report a stage without holding on to a reporter. ReportStatus acquires one for a single call; if
 * none can be acquired, the stage is silently dropped.
 */
#include "app/engine/mergebox_status_reporter.h"

#include <new>

#include "basic/implementation_registry.h"
#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(IMERGEBOX_STATUS_REPORTER)

namespace {

class DUMMY_FACTORY : public IMPL_FACTORY {
public:
    // Running out of memory gives null here instead of an exception.
    SERVICE_OBJECT* Create() override { return new (std::nothrow) MERGEBOX_STATUS_REPORTER_DUMMY(); }
};

// Preference class 3: any other reporter is preferred.
DUMMY_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IMERGEBOX_STATUS_REPORTER::NAME(), "MERGEBOX_STATUS_REPORTER_DUMMY",
                                 3);

}  // namespace

void MERGEBOX_STATUS_REPORTER_DUMMY::ReportStatus(int32_t) {}

void ReportStatus(int32_t stage) {
    SERVICE_REF<IMERGEBOX_STATUS_REPORTER> reporter;
    if (reporter.Acquire()) reporter->ReportStatus(stage);
}
