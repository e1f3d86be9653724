// TTS_ENGINE_BASE: what every speech engine shares: the current voice, the
// random-words table read from the voice's "config/random.txt", and the
// speech debugging service. Engines derive from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "basic/kvstring.h"
#include "drivers/speech/random_words.h"
#include "kvcore/interface/itts_debug_helper.h"
#include "kvcore/interface/itts_engine.h"
#include "kvcore/interface/service_ref.h"

class TTS_ENGINE_BASE : public ITTS_ENGINE {
public:
    // When the voice's id text differs from the current one: makes the
    // voice current, loads its variants (profiled as "SetLanguageAndVoice")
    // and, when that succeeds, takes the id, hands the voice's two engine
    // settings on and reads the random-words table again. The same id
    // answers true and changes nothing.
    bool SetLanguageAndVoice(VOICE_PACKAGE* voice) override;
    int32_t ReplaceRandomWords(WSTRING* text) override;
    int32_t IsPrerecorded() override { return prerecorded_; }

    const RANDOM_WORDS& GetRandomWords() const { return randomWords_; }

protected:
    explicit TTS_ENGINE_BASE(int32_t prerecorded);

    // Reads "config/random.txt" of the voice's files; nothing when missing.
    void ReadRandomWords(VOICE_PACKAGE& voice);

    // Serialises the voice and table work of one engine.
    std::recursive_mutex engineLock_;
    RANDOM_WORDS randomWords_;
    const int32_t prerecorded_;
    WSTRING voiceId_;
    std::atomic<ITTS_CONTROLLER*> controller_{nullptr};
    VOICE_PACKAGE* voice_ = nullptr;
    SERVICE_REF<ITTS_DEBUG_HELPER> debugHelper_;
};
