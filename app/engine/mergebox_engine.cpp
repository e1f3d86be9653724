/*
 * Builds and tears down the update engine and connects it to the outside. A factory registers it
 * as a service, and the constructor puts a job sink over each transfer queue and publishes a
 * section with status values and four callable commands. Each command leads through a small
 * functor to an engine method, which reports through the section's values instead of a return
 * value. The error setters here feed those values. Destruction undoes the links in an order that
 * leaves no published pointer to a freed object.
 */
#include "app/engine/mergebox_engine.h"

#include <new>

#include "app/engine/device_info_provider.h"
#include "app/engine/file_event_job_sink.h"
#include "app/engine/mergebox_results.h"
#include "app/engine/sync_data.h"
#include "app/engine/transfer_job_sink.h"
#include "basic/debug_logger.h"
#include "databind/call_model.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(IMERGEBOX_ENGINE)

namespace {

constexpr char SECTION_NAME[] = "mergebox";

class ENGINE_FACTORY : public IMPL_FACTORY {
public:
    // A failed allocation of the engine gives null instead of an exception.
    SERVICE_OBJECT* Create() override { return new (std::nothrow) MERGEBOX_ENGINE(); }
};

ENGINE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IMERGEBOX_ENGINE::NAME(), "MERGEBOX_ENGINE", 2);

// The command of one of the section's call models: calls the operation
// without arguments.
class ENGINE_CALL : public CALL_FUNCTOR {
public:
    // A plain function pointer, which is why the lambdas passed in the constructor must not
    // capture; the engine reaches them as the argument.
    typedef void (*OPERATION)(MERGEBOX_ENGINE* engine);

    ENGINE_CALL(MERGEBOX_ENGINE* engine, OPERATION operation) : engine_(engine), operation_(operation) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 0;
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS&) override {
        operation_(engine_);
        // Reports that the call was made, whatever became of the operation; its outcome appears in
        // the section's "result".
        return 0;
    }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    MERGEBOX_ENGINE* engine_;
    OPERATION operation_;
};

CALL_MODEL* NewEngineCall(MERGEBOX_ENGINE* engine, ENGINE_CALL::OPERATION operation) {
    return new CALL_MODEL(std::make_unique<ENGINE_CALL>(engine, operation));
}

}  // namespace

MERGEBOX_ENGINE::MERGEBOX_ENGINE()
    : mainSink_(nullptr),
      removeSink_(nullptr),
      virtualSink_(new FILE_EVENT_JOB_SINK()),
      syncData_(nullptr),
      initStoreStatusCall_(NewEngineCall(this, [](MERGEBOX_ENGINE* engine) { engine->InitStoreDeviceStatus(); })),
      initUpdateCall_(NewEngineCall(this, [](MERGEBOX_ENGINE* engine) { engine->InitUpdate(); })),
      startStoreStatusCall_(NewEngineCall(this, [](MERGEBOX_ENGINE* engine) { engine->StartStoreDeviceStatus(); })),
      // The command always runs a real update.
      startUpdateCall_(NewEngineCall(this, [](MERGEBOX_ENGINE* engine) { engine->StartUpdate(0); })),
      state_(ENGINE_IDLE),
      isStaticUpdate_(true),
      cachedDecision_(-1),
      staticCheckResult_(0),
      companionCheckResult_(2),
      lastInitKind_(ENGINE_INIT_NONE),
      lastInitResult_(0),
      mainResets_(0),
      removeResets_(0) {
    mainQueue_.Clear();
    removeQueue_.Clear();
    // The sinks keep pointers to the queues, which are members of the engine and therefore outlive
    // them.
    removeSink_ = new REMOVE_JOB_SINK(&removeQueue_);
    mainSink_ = new TRANSFER_JOB_SINK(&mainQueue_);

    SERVICE_REF<ISYSMODEL> registry;
    // Without a registry the engine still works; its section is filled but cannot be found under
    // the root.
    if (registry.Acquire()) {
        registry->SetChild(&section_, SECTION_NAME);
    } else {
        LOG(mergebox, 1, "MERGEBOX_ENGINE: no system model registry for the section %s", SECTION_NAME);
    }
    section_.SetChild(&errorType_, "error_type");
    section_.SetChild(&errorDesc_, "error_desc");
    section_.SetChild(&progress_, "progress");
    section_.SetChild(&result_, "result");
    section_.SetChild(initStoreStatusCall_.get(), "init_store_status");
    section_.SetChild(initUpdateCall_.get(), "init_update");
    section_.SetChild(startStoreStatusCall_.get(), "start_store_status");
    section_.SetChild(startUpdateCall_.get(), "start_update");
}

MERGEBOX_ENGINE::~MERGEBOX_ENGINE() {
    // The registry does not own the section: take it out before it goes.
    ISYSMODEL* registry = GetSysModel();
    // Compares the node itself, not just its name, so a different section entered under "mergebox"
    // is left in place. The length passed is 8, without the terminating zero.
    if (registry && registry->GetRoot() &&
        registry->GetRoot()->FindChild(SECTION_NAME, int32_t(sizeof(SECTION_NAME) - 1)) == &section_) {
        registry->RemoveChild(SECTION_NAME);
    }
    // The section refers to the call models, so it is emptied before they are destroyed.
    section_.Clear();
    initStoreStatusCall_.reset();
    initUpdateCall_.reset();
    startStoreStatusCall_.reset();
    startUpdateCall_.reset();
    // Its device status destroys the device-info provider.
    delete syncData_;
    syncData_ = nullptr;
    DestroyDeviceInfoProvider();
    // The sinks go before the queues, whose destructors run as members after this body.
    delete virtualSink_;
    delete removeSink_;
    delete mainSink_;
}

// A new path takes effect at the next initialisation, when ReplaceSyncData copies it into the
// fresh record. The decision made for the former path is dropped at once.
void MERGEBOX_ENGINE::SetRootPath(const WSTRING& path) {
    rootPath_ = path;
    cachedDecision_ = -1;
}

void MERGEBOX_ENGINE::SetError(int32_t code) {
    result_.Set(code);
    SetErrorText(code);
}

void MERGEBOX_ENGINE::SetErrorText(int32_t code) {
    // A code without a text leaves the former "error_type" standing, so each step clears it when
    // it starts.
    if (const char* text = GetMergeboxResultText(code)) errorType_.Set(CSTRING::ConstructLiteral(text));
}

void MERGEBOX_ENGINE::ClearErrorType() { errorType_.Set(CSTRING()); }

void MERGEBOX_ENGINE::SetDeviceInfoProvider(DEVICE_INFO_PROVIDER* provider) { InstallDeviceInfoProvider(provider); }
