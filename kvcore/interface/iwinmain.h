// IWINMAIN: the main window's message hooks and state, reached by other
// parts of the system without touching the window procedure.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IWINMAIN : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();
};
