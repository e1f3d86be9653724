// The debug logger's place in the phase walk: it reads its configuration
// at ConfigReady, ahead of the usual priority, and its cached-at-init
// files switch to direct writing when Running is entered.

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/file_log_target.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"

namespace {

void ConfigureLogger(PROGRAM_DIRECTOR* director) {
    (void)director;
    // Without an installed configuration the start-up lines stay stored
    // and the current destinations are kept.
    if (CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup()) DEBUG_LOGGER::Configure(*lookup);
}

// Registry 1, order 99.
void LoggerSetupHook(void* repository) {
    (void)repository;
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return;
    const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 99};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(director, &ConfigureLogger), &spec);
}

// Registry 11 (Running), order 100.
void FlushCachedLogFilesHook(void* repository) {
    (void)repository;
    FlushCachedLogFiles();
}

HOOK_REGISTRATION g_loggerSetupHook(PHASE_PRE_INIT, &LoggerSetupHook, nullptr, 99);
HOOK_REGISTRATION g_flushCachedLogFilesHook(PHASE_RUNNING, &FlushCachedLogFilesHook, nullptr, 100);

}  // namespace
