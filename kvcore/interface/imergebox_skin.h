// IMERGEBOX_SKIN: the update program's own logic between the user interface
// and the update engine. One instance lives from start-up to shut-down; it
// publishes its state as "other"."generic_mergebox" in the system model
// registry, reads its settings at ConfigReady and controls the navigation
// program. Everything it offers is reached through that model section.
// Main thread only.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IMERGEBOX_SKIN : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();
};
