#include "app/engine/sync_data.h"

SYNC_DATA::SYNC_DATA() { SetDebugOptions(&debugOptions); }

SYNC_DATA::~SYNC_DATA() { Shutdown(); }

void SYNC_DATA::Shutdown() {
    if (GetDebugOptions() == &debugOptions) SetDebugOptions(nullptr);
}
