/*
 * Decides at shutdown whether the program restarts with a mode kept in memory or the mode is
 * stored outside the process. The state lives in file-level atomics, not in the handler, because a
 * handler lasts for one run while the pending mode and the count of ended runs must outlast it. A
 * PreInit hook has the repository create the handler, whose constructor connects it to the
 * shutdown event and whose destructor counts the run as ended. That count also serves the
 * repository as its restart generation, by which it tells availability answers of an earlier run
 * from current ones.
 */
#include "kvcore/implementation/restart_mode_handler.h"

#include "basic/fatal_exit.h"

#include <atomic>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/registry_settings.h"
#include "basic/settings_store.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ievent_server.h"

DEFINE_INTERFACE_NAME(IRESTART_MODE_HANDLER)

namespace {

std::atomic<bool> g_restartRequested{false};
std::atomic<int32_t> g_pendingMode{0};
std::atomic<int32_t> g_endedRuns{0};
// Not owned: it points to the handler constructed last, and the destructor clears it.
std::atomic<RESTART_MODE_HANDLER*> g_handler{nullptr};
std::atomic<RESTART_MODE_FILE_WRITER> g_fileWriter{nullptr};

class RESTART_MODE_HANDLER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RESTART_MODE_HANDLER(); }
};

RESTART_MODE_HANDLER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IRESTART_MODE_HANDLER::NAME(), "RESTART_MODE_HANDLER", 2);

// PreInit: every run has its handler from here on.
void CreateHandlerEarly(void* argument) {
    // The argument is cast straight from void*, so a caller that passes one must pass a REPOSITORY
    // pointer.
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (!repository) return;
    // The request is made only for its side effect of creating the instance; the reference it adds
    // is given back at once.
    repository->ReleaseService(IRESTART_MODE_HANDLER::NAME(),
                               repository->GetService(IRESTART_MODE_HANDLER::NAME()));
}

HOOK_REGISTRATION g_hook(PHASE_PRE_INIT, &CreateHandlerEarly, nullptr, 100);

int32_t RestartGeneration() { return g_endedRuns.load(); }


}  // namespace

void SetRestartModeFileWriter(RESTART_MODE_FILE_WRITER writer) { g_fileWriter = writer; }
bool IsRestartRequested() { return g_restartRequested.load(); }
void SetRestartRequested(bool requested) { g_restartRequested = requested; }
int32_t GetPendingRestartMode() { return g_pendingMode.load(); }
void SetPendingRestartMode(int32_t mode) { g_pendingMode = mode; }
int32_t GetEndedRunCount() { return g_endedRuns.load(); }
RESTART_MODE_HANDLER* GetRestartModeHandler() { return g_handler.load(); }

RESTART_MODE_HANDLER::RESTART_MODE_HANDLER() {
    ::SetRebootOnExit(false);
    g_handler = this;
    REPOSITORY::SetRestartGenerationSource(&RestartGeneration);
    CALLBACK_HOLDER holder;
    SHUTDOWN_INITIATED::Connect(GetGlobalEventServer(), &holder,
                                NewCallback(this, &RESTART_MODE_HANDLER::OnShutdownInitiated), &connections_, 100);
}

RESTART_MODE_HANDLER::~RESTART_MODE_HANDLER() {
    ++g_endedRuns;
    RESTART_MODE_HANDLER* self = this;
    // A handler that has been replaced by a newer one must not remove the newer one's pointer or
    // generation source, hence the exchange only if this one is still registered. The local is
    // needed because a failed exchange overwrites the expected value.
    if (g_handler.compare_exchange_strong(self, nullptr)) REPOSITORY::SetRestartGenerationSource(nullptr);
    // Disconnects the shutdown event, whose callback holds a pointer to this object.
    connections_.Clear(0);
}

bool RESTART_MODE_HANDLER::IsFirstRun() { return g_endedRuns.load() == 0; }
int32_t RESTART_MODE_HANDLER::GetEndedRunCount() { return g_endedRuns.load(); }
void RESTART_MODE_HANDLER::SetRebootOnExit(bool reboot) { ::SetRebootOnExit(reboot); }
bool RESTART_MODE_HANDLER::GetRebootOnExit() { return ::GetRebootOnExit(); }
int32_t RESTART_MODE_HANDLER::GetPendingRestartMode() { return g_pendingMode.load(); }
void RESTART_MODE_HANDLER::ClearPendingRestartMode() { g_pendingMode = 0; }
void RESTART_MODE_HANDLER::SetPendingRestartMode(int32_t mode) { g_pendingMode = mode; }

void RESTART_MODE_HANDLER::OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD* payload) {
    const int32_t mode = payload->closeCode;
    // With a nonzero reason, close code 3 and "exit_on_restart" off, mode 3 becomes pending and
    // nothing is stored. With the option on, or with reason 0, the 3 is stored and the pending
    // state is cleared.
    if (payload->reason != 0 && !ReadConfigBool(u"interface", u"exit_on_restart", false)) {
        g_restartRequested = true;
        g_pendingMode = mode;
    } else {
        StoreRestartMode(mode);
        g_restartRequested = false;
        g_pendingMode = 0;
    }
    // Applies to both branches above and overwrites an earlier reboot setting, also with false
    // when the option is off.
    if (mode == FACTORY_RESET_MODE) ::SetRebootOnExit(ReadConfigBool(u"interface", u"softreset_on_factoryreset", false));
}

void RESTART_MODE_HANDLER::StoreRestartMode(int32_t mode) {
    // Mode 0 writes nothing, so a value stored earlier stays as it is.
    if (mode == 0) return;
    if (ReadConfigBool(u"debug", u"restart_mode_in_file", false)) {
        if (RESTART_MODE_FILE_WRITER writer = g_fileWriter.load()) {
            if (!writer(mode)) LOG(restart, 2, "RESTART_MODE_HANDLER::StoreRestartMode - the file was not written");
        }
        // With the file option on, the registry is left untouched, whether or not a writer is
        // installed or succeeds.
        return;
    }
    REGISTRY_SETTINGS settings(WSTRING::ConstructLiteral(u"SOFTWARE"), WSTRING::ConstructLiteral(u"oVU8"));
    settings.SetReadOnly(false);
    settings.SetInt(WSTRING::ConstructLiteral(u"restart_mode"), mode);
}
