/*
 * Ties the process-wide debug switches to the life of one record and empties that record at
 * shutdown, which may be called by hand before the destructor does it again.
 */
#include "app/engine/sync_data.h"

#include "app/engine/capacity_datas.h"
#include "app/engine/device_status.h"
#include "basic/debug_logger.h"

SYNC_DATA::SYNC_DATA() { SetDebugOptions(&debugOptions); }

SYNC_DATA::~SYNC_DATA() { Shutdown(); }

void SYNC_DATA::Shutdown() {
    // A newer record may have installed its own switches already; those must stay.
    if (GetDebugOptions() == &debugOptions) SetDebugOptions(nullptr);
    if (shutDown) return;
    shutDown = true;
    LOG(mergebox, 3, "Mergebox killed.");
    if (updateMediaCapacities) updateMediaCapacities->Clear();
    if (deviceCapacities) deviceCapacities->Clear();
    deviceStatus.reset();
    rootPath = WSTRING();
    updateMediaFileSet.GetGroups().Clear();
    deviceFileSet.GetGroups().Clear();
    updateMediaDirPairs.clear();
    deviceDirPairs.clear();
}
