/*
 * Logs checkpoints of a sentence with the current distance and the time since the last logged
 * checkpoint, and adds up the time callers spend between the Begin and End calls for memory and
 * file work. Both stay off until Init_Startup has read the switches, and checkpoints also need the
 * model found by Init_UIReady, so earlier calls log nothing. The fields are separate atomics with
 * no common lock: single accesses are atomic, but a Begin and End pair or a whole checkpoint is
 * not.
 */
#include "drivers/speech/tts_debug_helper.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "config/config_getters.h"
#include "drivers/speech/speech_request.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

std::atomic<TTS_DEBUG_HELPER*> g_instance{nullptr};

// Looked up by position, with entry 0 as the fallback; a name inserted in the middle would shift
// those after it.
const char* const CHECKPOINT_NAMES[] = {
    "Unknown",           "SpeechSchedulerGotSentence", "TTSManagerGotSentence",
    "EngineSayCalled",   "TTSVoxlarkV5GotSentence",    "PrerecGotSentence",
    "EngineGotSentence", "EngineFirstData",            "EngineLastData",
};

const char* const DISTANCE_MODEL_PATH = "navigation.distance_to_maneuver";

class TTS_DEBUG_HELPER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TTS_DEBUG_HELPER(); }
};

TTS_DEBUG_HELPER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITTS_DEBUG_HELPER::NAME(), "TTS_DEBUG_HELPER", 2);
HOOK_REGISTRATION g_startupHook(PHASE_STARTUP, &CreateTtsDebugHelper, nullptr, 100);

}  // namespace

void CreateTtsDebugHelper(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    // The lookup is made for its effect, the creation of the service; the reference it yields goes
    // straight back.
    target->ReleaseService(ITTS_DEBUG_HELPER::NAME(), target->GetService(ITTS_DEBUG_HELPER::NAME()));
}

TTS_DEBUG_HELPER* GetTtsDebugHelper() { return g_instance.load(); }

TTS_DEBUG_HELPER::TTS_DEBUG_HELPER() {
    g_instance.store(this);
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 99};
        CALLBACK_HOLDER holder;
        director->RegisterPhaseCallback(&holder, NewCallback(this, &TTS_DEBUG_HELPER::Init_Startup), &startup);
        const PHASE_CALLBACK_SPEC uiReady{PHASE_UI_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&holder, NewCallback(this, &TTS_DEBUG_HELPER::Init_UIReady), &uiReady);
    }
}

TTS_DEBUG_HELPER::~TTS_DEBUG_HELPER() {
    TTS_DEBUG_HELPER* self = this;
    // Clears the pointer only while it still names this object, so a newer instance stays
    // registered. The local copy is needed because a failed exchange writes to its first argument.
    g_instance.compare_exchange_strong(self, nullptr);
}

void TTS_DEBUG_HELPER::Init_Startup() {
    LOG(vg, 3, "TTS_DEBUG_HELPER::Init_Startup");
    distanceLogging_.store(GetConfigBool("tts", "distance_logging", false));
    profiling_.store(GetConfigBool("tts", "profiling", false));
}

void TTS_DEBUG_HELPER::Init_UIReady() {
    // Depends on Init_Startup having run. With the switch off the model is not looked up, and
    // Checkpoint returns early.
    if (!distanceLogging_.load()) return;
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->TryGetModel(MODEL_KIND_INT, DISTANCE_MODEL_PATH,
                                                 static_cast<int32_t>(std::strlen(DISTANCE_MODEL_PATH)), false, 0)
                           : nullptr;
    // The kind is tested before the static_cast below, which checks nothing itself.
    if (!model || model->GetKind() != MODEL_KIND_INT) {
        LOG(vg, 1, "navigation.distance_to_maneuver model not found or has invalid type");
        return;
    }
    distanceModel_.store(static_cast<DISTANCE_MODEL*>(model));
}

// Cut to 32 bits, so the count wraps. Unsigned differences stay right across one wrap: 16 -
// 4294967280 gives 32.
uint32_t TTS_DEBUG_HELPER::Ticks() { return static_cast<uint32_t>(KernelTickCount64()); }

const char* TTS_DEBUG_HELPER::GetCheckpointName(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(sizeof(CHECKPOINT_NAMES) / sizeof(CHECKPOINT_NAMES[0]))) {
        index = 0;
    }
    return CHECKPOINT_NAMES[index];
}

void TTS_DEBUG_HELPER::SetGoalDistance(const SPEECH_REQUEST& request) { goalDistance_.store(request.goalDistance); }

void TTS_DEBUG_HELPER::ResetProfiling() {
    memoryStart_.store(0);
    memoryTotal_.store(0);
    fileStart_.store(0);
    fileTotal_.store(0);
}

void TTS_DEBUG_HELPER::BeginMemoryTime() {
    if (profiling_.load()) memoryStart_.store(Ticks());
}

void TTS_DEBUG_HELPER::EndMemoryTime() {
    if (!profiling_.load()) return;
    // Needs a BeginMemoryTime before it. The start is zeroed afterwards, so a second end in a row
    // would add the whole tick count. The file timer works the same way.
    memoryTotal_.fetch_add(Ticks() - memoryStart_.load());
    memoryStart_.store(0);
}

void TTS_DEBUG_HELPER::BeginFileTime() {
    if (profiling_.load()) fileStart_.store(Ticks());
}

void TTS_DEBUG_HELPER::EndFileTime() {
    if (!profiling_.load()) return;
    fileTotal_.fetch_add(Ticks() - fileStart_.load());
    fileStart_.store(0);
}

void TTS_DEBUG_HELPER::LogProfiling(const char* label) {
    if (!profiling_.load()) return;
    LOG(vg, 3, "TTS DEBUGGING - Profiling: %s :  memoryTime:%u, fileIOTime: %u", label ? label : "",
        memoryTotal_.load(), fileTotal_.load());
}

void TTS_DEBUG_HELPER::Checkpoint(int32_t index, const SPEECH_REQUEST* request) {
    DISTANCE_MODEL* model = distanceModel_.load();
    if (!distanceLogging_.load() || !model) return;
    const uint32_t now = Ticks();
    // Without a request, the distance last given to SetGoalDistance stands in.
    const int32_t goal = request ? request->goalDistance : goalDistance_.load();
    const CSTRING sentence = request ? WideToUtf8N(request->text.GetText(), request->text.GetLength())
                                     : CSTRING::ConstructLiteral("N/A");
    LOG(vg, 3, "TTS DEBUGGING - Checkpoint: %s  goal dist:%d, dist now: %d, sentence: %s, dT: %u",
        GetCheckpointName(index), goal, model->Get(), sentence.GetText(), now - lastCheckpoint_.load());
    // Shared by all sentences and moved only by logged checkpoints. It starts at 0, so the first
    // dT shows the whole tick count.
    lastCheckpoint_.store(now);
}
