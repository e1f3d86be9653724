// INIGHTMODE_MANAGER: the night-mode service that the "white_fade" screen
// transition asks at every frame whether it is night. No implementation is
// registered in this program; without one it is day.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class INIGHTMODE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual bool IsNightMode() = 0;
};
