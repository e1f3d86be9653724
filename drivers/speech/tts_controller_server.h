// TTS_CONTROLLER_SERVER: makes speech controllers (ITTS_CONTROLLER_SERVER).
#pragma once

#include "kvcore/interface/itts_controller.h"

class TTS_CONTROLLER_SERVER : public ITTS_CONTROLLER_SERVER {
public:
    ITTS_CONTROLLER* CreateController(ITTS_ENGINE* engine) override;
};
