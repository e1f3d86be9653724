/*
 * Registers a factory for the service whose CreateController makes a new, self-destroying
 * controller on each call.
 */
#include "drivers/speech/tts_controller_server.h"

#include "basic/implementation_registry.h"
#include "drivers/speech/tts_controller.h"

namespace {

class TTS_CONTROLLER_SERVER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TTS_CONTROLLER_SERVER(); }
};

TTS_CONTROLLER_SERVER_FACTORY g_factory;
// Defined after g_factory, so the factory is constructed before its address is registered.
IMPL_REGISTRATION g_registration(&g_factory, &ITTS_CONTROLLER_SERVER::NAME(), "TTS_CONTROLLER_SERVER", 2);

}  // namespace

ITTS_CONTROLLER* TTS_CONTROLLER_SERVER::CreateController(ITTS_ENGINE* engine) { return new TTS_CONTROLLER(engine); }
