// DEBUG_OPTIONS: the diagnostic switches of the section "debug" of
// "sys_sync.txt". The SYNC_DATA holds them; while it lives they are
// reachable process-wide through GetDebugOptions. Main thread only.
#pragma once

#include <cstdint>

#include "app/engine/slots.h"

class SETTINGS_STORE;

struct DEBUG_OPTIONS {
    int32_t checkChecksumAlwaysSucceed = 0;
    int32_t checkDeviceSideDeviceChecksumAlwaysSucceed = 0;
    int32_t logMd5s = 0;
    int32_t logChecksumCheckDetails = 0;
    int32_t ignoreMd5FileErrors = 0;
    int32_t logFreeSpaceDetails = 0;
    int32_t logSpaceChanges = 0;
    int32_t logChecksumGeneration = 0;
    int32_t logFileGathering = 0;
};

// The switches in force: those of GetDebugOptions, all zero without one.
const DEBUG_OPTIONS& CurrentDebugOptions();

// Reads the section "debug" of the description file into options. Without
// the section, logs "debug options are disabled." and leaves them as they
// are.
void ReadDebugOptions(DEBUG_OPTIONS& options, SETTINGS_STORE& descriptionFile);
