/*
 * Ties the engine reference and the event connections to the skin's lifetime, clearing the
 * connections before releasing the engine.
 */
#include "app/skin/mergebox_skin_base.h"

#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(IMERGEBOX_SKIN)

MERGEBOX_SKIN_BASE::MERGEBOX_SKIN_BASE()
    : engine_(static_cast<IMERGEBOX_ENGINE*>(AcquireServiceRef(IMERGEBOX_ENGINE::NAME()))) {}

MERGEBOX_SKIN_BASE::~MERGEBOX_SKIN_BASE() {
    connections_.Clear(0);
    if (engine_) ReleaseServiceRef(IMERGEBOX_ENGINE::NAME(), engine_);
}
