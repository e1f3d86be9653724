// RESTART_MODE_HANDLER: the repository's IRESTART_MODE_HANDLER
// ("RESTART_MODE_HANDLER"), and the process-wide restart state it works on.
//
// On SHUTDOWN_INITIATED {reason, code}: a nonzero reason asks for a restart
// in this process with restart mode `code` (unless "interface"."exit_on_restart"
// makes the process exit instead); otherwise the mode is stored for the
// next program start, in the registry (HKLM "SOFTWARE\oVU8" value
// "restart_mode") or, with "debug"."restart_mode_in_file", through the
// restart-mode file writer. Mode 5 (factory reset) reboots on exit when
// "interface"."softreset_on_factoryreset" is set.
//
// One handler exists per framework run (created at PreInit, destroyed by
// the repository's ReleaseAll); its destruction counts the run as ended.
#pragma once

#include <cstdint>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/irestart_mode_handler.h"
#include "kvcore/slots.h"

struct SHUTDOWN_INITIATED_PAYLOAD;

class RESTART_MODE_HANDLER : public IRESTART_MODE_HANDLER {
public:
    static constexpr int32_t FACTORY_RESET_MODE = 5;

    // Clears reboot-on-exit, becomes the process-wide handler, gives the
    // repository its restart generation and connects to SHUTDOWN_INITIATED.
    RESTART_MODE_HANDLER();
    // Counts the run as ended and disconnects.
    ~RESTART_MODE_HANDLER() override;

    bool IsFirstRun() override;
    int32_t GetEndedRunCount() override;
    void SetRebootOnExit(bool reboot) override;
    bool GetRebootOnExit() override;
    int32_t GetPendingRestartMode() override;
    void ClearPendingRestartMode() override;
    void SetPendingRestartMode(int32_t mode) override;

    void OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD* payload);
    // Stores a nonzero mode for the next program start; failures are ignored.
    static void StoreRestartMode(int32_t mode);

private:
    CONNECTION_LIST connections_;
};

// --- Process-wide restart state (atomic; survives in-process restarts) ---

// Set when the framework is to run again in this process; the shell clears
// it before each run.
bool IsRestartRequested();
void SetRestartRequested(bool requested);
int32_t GetPendingRestartMode();
void SetPendingRestartMode(int32_t mode);
int32_t GetEndedRunCount();
// The reboot-on-exit flag is the process-wide one of basic/fatal_exit.h,
// which ExitProgram reads.
