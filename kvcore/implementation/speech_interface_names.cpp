// Names of the speech interfaces and of the sound graph they speak through;
// the implementations live in the drivers.
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "kvcore/interface/itts_controller.h"
#include "kvcore/interface/itts_debug_helper.h"
#include "kvcore/interface/itts_engine.h"
#include "kvcore/interface/itts_file_sink.h"

DEFINE_INTERFACE_NAME(ISPEECH_SCHEDULER_II)
DEFINE_INTERFACE_NAME(ITTS_CONTROLLER_SERVER)
DEFINE_INTERFACE_NAME(ITTS_DEBUG_HELPER)
DEFINE_INTERFACE_NAME(ITTS_ENGINE)
DEFINE_INTERFACE_NAME(ITTS_ENGINE_FACTORY)
DEFINE_INTERFACE_NAME(ITTS_FILE_SINK)
DEFINE_INTERFACE_NAME(SOUND_SYSTEM::IOVU_SOUND_GRAPH)
