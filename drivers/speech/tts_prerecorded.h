// TTS_PRERECORDED: the prerecorded speech engine ("prerec", "Prerecorded
// TTS v1.0"). It speaks a sentence by queuing the current voice's phrase
// files on the sound graph's speech queue, one per word ("audio/<word>"
// with ".ogg", ".wav" or ".spx"), choosing among numbered variants and
// finding phrases of external content (between marker characters) in the
// voice's archives. Errors are logged on "tts".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/speech/phrase_variants.h"
#include "drivers/speech/tts_engine_base.h"
#include "kvcore/interface/iovu_sound_graph.h"

class FILE_STREAM;
class ROOTDIR;

class TTS_PRERECORDED : public TTS_ENGINE_BASE {
public:
    static constexpr const char* ENGINE_NAME = "Prerecorded TTS v1.0";
    // Flags of the files of one sentence.
    static constexpr uint32_t FLAGS_EVERY = 0x03;
    static constexpr uint32_t FLAGS_FIRST = 0x40;
    static constexpr uint32_t FLAGS_LAST = 0x80;
    static constexpr uint32_t FLAGS_NOT_LAST = 0x10;

    TTS_PRERECORDED();

    int32_t SetParameter(int32_t, int32_t) override { return 0; }
    // Queues the sentence's files; the say end reaches the controller on
    // its lock thread once the last file is done (at once without files).
    bool Say(ITTS_CONTROLLER* controller, const SPEECH_REQUEST& request) override;
    // False only when external content fails.
    bool IsSayable(const WSTRING& text) override;
    // Stops the speech queue.
    void Stop() override;
    bool SetRaisedPriority(bool raised) override { return raised; }
    int32_t SetOption(int32_t value) override { return value; }
    // Plays files at their own rates: nothing goes through a bridge.
    int32_t GetSampleRate() override { return 0; }
    void GetVoiceInfo(WSTRING* out) override;
    void GetEngineName(WSTRING* out) override;
    void GetEngineNames(std::map<uint32_t, WSTRING>* names) override;
    bool ApplyVoiceSetting0(int32_t) override { return true; }
    bool ApplyVoiceSetting1(int32_t) override { return true; }
    // Without announced variants: none, true. Else from the "random_voice"
    // preload entry, or by scanning "audio" (and writing the entry).
    bool LoadVariants(VOICE_PACKAGE* voice) override;

    bool HasVariants() const { return hasVariants_; }
    const PHRASE_VARIANTS& GetVariants() const { return variants_; }
    // "voice" "assert_phrase_sayable", read at construction; nothing in
    // this engine acts on it.
    bool AssertsPhraseSayable() const { return assertPhraseSayable_; }

private:
    struct QUEUED {
        std::unique_ptr<FILE_STREAM> stream;
        int32_t kind;
    };

    // Walks the sentence; with a queue the found files are added to it (and
    // errors are logged), without one they are closed at once.
    bool Walk(const WSTRING& text, std::vector<QUEUED>* queue);
    // The word's phrase file, or false; a variant is chosen (and
    // remembered as the last played) only when `choose` is set.
    bool FindPhraseFile(const WSTRING& word, bool choose, QUEUED* found);
    // The phrase, then its fullwidth-tilde form, then its parts, in the
    // archive directory; false unless all was found.
    bool FindExternal(const WSTRING& phrase, ROOTDIR* archive, std::vector<QUEUED>* found);
    bool FindExternalOnce(const WSTRING& phrase, ROOTDIR* archive, QUEUED* found);
    bool ReadVariantsCache(VOICE_PACKAGE& voice);
    bool ScanVariants(VOICE_PACKAGE& voice);
    // One file of the sentence is done (sound thread).
    void OnFileDone();
    // Hands the say end to the current controller on its lock thread.
    void DeliverSayEnd();

    std::atomic<int32_t> pendingFiles_{0};
    SERVICE_REF<SOUND_SYSTEM::IOVU_SOUND_GRAPH> soundGraph_;
    bool hasVariants_ = false;
    PHRASE_VARIANTS variants_;
    bool assertPhraseSayable_ = false;
};
