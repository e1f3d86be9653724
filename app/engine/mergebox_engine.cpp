#include "app/engine/mergebox_engine.h"

#include <new>

#include "app/engine/device_info_provider.h"
#include "app/engine/file_event_job_sink.h"
#include "app/engine/mergebox_results.h"
#include "app/engine/transfer_job_sink.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(IMERGEBOX_ENGINE)

namespace {

constexpr char SECTION_NAME[] = "mergebox";

class ENGINE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) MERGEBOX_ENGINE(); }
};

ENGINE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IMERGEBOX_ENGINE::NAME(), "MERGEBOX_ENGINE", 2);

}  // namespace

MERGEBOX_ENGINE::MERGEBOX_ENGINE()
    : mainSink_(nullptr),
      removeSink_(nullptr),
      virtualSink_(new FILE_EVENT_JOB_SINK()),
      syncData_(nullptr),
      state_(ENGINE_IDLE),
      isStaticUpdate_(true),
      cachedDecision_(-1),
      staticCheckResult_(0),
      companionCheckResult_(2) {
    mainQueue_.Clear();
    removeQueue_.Clear();
    removeSink_ = new REMOVE_JOB_SINK(&removeQueue_);
    mainSink_ = new TRANSFER_JOB_SINK(&mainQueue_);

    SERVICE_REF<ISYSMODEL> registry;
    if (registry.Acquire()) {
        registry->SetChild(&section_, SECTION_NAME);
    } else {
        LOG(mergebox, 1, "MERGEBOX_ENGINE: no system model registry for the section %s", SECTION_NAME);
    }
    section_.SetChild(&errorType_, "error_type");
    section_.SetChild(&errorDesc_, "error_desc");
    section_.SetChild(&progress_, "progress");
    section_.SetChild(&result_, "result");
}

MERGEBOX_ENGINE::~MERGEBOX_ENGINE() {
    // The registry does not own the section: take it out before it goes.
    ISYSMODEL* registry = GetSysModel();
    if (registry && registry->GetRoot() &&
        registry->GetRoot()->FindChild(SECTION_NAME, int32_t(sizeof(SECTION_NAME) - 1)) == &section_) {
        registry->RemoveChild(SECTION_NAME);
    }
    section_.Clear();
    // Goes with the device status of the last initialisation.
    DestroyDeviceInfoProvider();
    delete virtualSink_;
    delete removeSink_;
    delete mainSink_;
}

void MERGEBOX_ENGINE::SetRootPath(const WSTRING& path) {
    rootPath_ = path;
    cachedDecision_ = -1;
}

void MERGEBOX_ENGINE::SetError(int32_t code) {
    result_.Set(code);
    if (const char* text = GetMergeboxResultText(code)) errorType_.Set(CSTRING::ConstructLiteral(text));
}

void MERGEBOX_ENGINE::SetDeviceInfoProvider(DEVICE_INFO_PROVIDER* provider) { InstallDeviceInfoProvider(provider); }
