/*
 * Maps a kind text to an implementation name and has the repository find the engine under that
 * name. The static objects below register the factory itself and a PreInit hook that enters the
 * "prerec" row through RegisterEngine. CreateEngine gives null for a kind asked for before its row
 * exists.
 */
#include "drivers/speech/tts_engine_factory.h"

#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/service_ref.h"

namespace {

class TTS_ENGINE_FACTORY_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TTS_ENGINE_FACTORY(); }
};

TTS_ENGINE_FACTORY_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITTS_ENGINE_FACTORY::NAME(), "TTS_ENGINE_FACTORY", 2);
HOOK_REGISTRATION g_preInitHook(PHASE_PRE_INIT, &RegisterPrerecordedEngine, nullptr, 100);

}  // namespace

void RegisterPrerecordedEngine(void*) {
    SERVICE_REF<ITTS_ENGINE_FACTORY> factory;
    if (factory.Acquire()) {
        factory->RegisterEngine(CSTRING::ConstructLiteral("prerec"), CSTRING::ConstructLiteral("TTS_PRERECORDED"));
    }
}

void TTS_ENGINE_FACTORY::RegisterEngine(const CSTRING& kind, const CSTRING& implementationName) {
    std::lock_guard<std::mutex> guard(lock_);
    engines_[kind] = implementationName;
}

ITTS_ENGINE* TTS_ENGINE_FACTORY::CreateEngine(const CSTRING& kind) {
    CSTRING name;
    {
        // Held for the table lookup alone: the name is copied out, so the repository call below
        // runs without this lock.
        std::lock_guard<std::mutex> guard(lock_);
        name = engines_[kind];
    }
    REPOSITORY* repository = GetRepository();
    if (!repository || name.IsEmpty()) return nullptr;
    return static_cast<ITTS_ENGINE*>(
        repository->GetServiceByImplementation(ITTS_ENGINE::NAME(), name.GetText(), false));
}
