// TTS_ENGINE_FACTORY: chooses speech engines by kind (ITTS_ENGINE_FACTORY).
// The kinds are registered at phase PreInit; "prerec" names the prerecorded
// engine.
#pragma once

#include <map>
#include <mutex>

#include "basic/kvstring.h"
#include "kvcore/interface/itts_engine.h"

class TTS_ENGINE_FACTORY : public ITTS_ENGINE_FACTORY {
public:
    void RegisterEngine(const CSTRING& kind, const CSTRING& implementationName) override;
    // A kind not registered is entered with an empty name and gives none.
    ITTS_ENGINE* CreateEngine(const CSTRING& kind) override;

private:
    std::mutex lock_;
    std::map<CSTRING, CSTRING, CStringLess> engines_;
};

// Start-up hook of phase PreInit: registers "prerec" as TTS_PRERECORDED.
void RegisterPrerecordedEngine(void* argument);
