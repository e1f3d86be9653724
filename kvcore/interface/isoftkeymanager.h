// ISOFTKEYMANAGER: the soft keyboard of the UI.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ISOFTKEYMANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Switches the modifier mode by name: "shift" or "alt".
    virtual void SetModifierMode(const char* mode) = 0;
};
