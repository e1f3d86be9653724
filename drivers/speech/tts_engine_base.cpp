/*
 * Selects an engine's voice and swaps words of a sentence for random alternatives which that voice
 * lists. SetLanguageAndVoice leaves the loading to LoadVariants, then fills the word table that
 * ReplaceRandomWords reads; both hold engineLock_.
 */
#include "drivers/speech/tts_engine_base.h"

#include <memory>

#include "drivers/speech/speech_random.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/voice_package.h"

TTS_ENGINE_BASE::TTS_ENGINE_BASE(int32_t prerecorded) : prerecorded_(prerecorded) { debugHelper_.Acquire(); }

bool TTS_ENGINE_BASE::SetLanguageAndVoice(VOICE_PACKAGE* voice) {
    if (!voice) return false;
    std::lock_guard<std::recursive_mutex> guard(engineLock_);
    voice->Load();
    const WSTRING id = voice->GetIdText();
    if (id.Equals(voiceId_)) return true;
    voice_ = voice;
    if (debugHelper_) debugHelper_->ResetProfiling();
    const bool result = LoadVariants(voice);
    if (debugHelper_) debugHelper_->LogProfiling("SetLanguageAndVoice");
    if (result) {
        // Recorded only after a successful load, so asking again for a voice that failed runs
        // LoadVariants once more.
        voiceId_ = id;
        ApplyVoiceSetting0(voice->GetEngineSetting(0));
        ApplyVoiceSetting1(voice->GetEngineSetting(1));
        // Emptied first, so a voice without a content root or word file does not keep the words of
        // the one before.
        randomWords_.Clear();
        ReadRandomWords(*voice);
    }
    return result;
}

void TTS_ENGINE_BASE::ReadRandomWords(VOICE_PACKAGE& voice) {
    ROOTDIR* root = voice.GetContentRoot();
    if (!root) return;
    if (debugHelper_) debugHelper_->BeginFileTime();
    std::unique_ptr<FILE_STREAM> stream(
        root->Open(CSTRING::ConstructLiteral("config/random.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    if (stream) randomWords_.Read(*stream);
    if (debugHelper_) debugHelper_->EndFileTime();
}

int32_t TTS_ENGINE_BASE::ReplaceRandomWords(WSTRING* text) {
    std::lock_guard<std::recursive_mutex> guard(engineLock_);
    randomWords_.Replace(text, &SpeechRandom);
    return 0;
}
