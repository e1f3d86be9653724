// Making a voice current: its package mounted into the application root,
// its text rules loaded, its compressor handed to the sound system, the
// voice handed to the speech scheduler, its members shown as
// "regional"."current_voice" and the localization's voice texts loaded
// again. Also the voice switch and the voice commands of "regional".
#include <memory>

#include "basic/string_list.h"
#include "basic/text_types.h"
#include "kvcore/interface/iexternal_regional_config.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_events.h"
#include "regional/regional_module.h"
#include "regional/voice_text_rules.h"

namespace {

constexpr int32_t VOICE_MOUNT_PRIORITY = 1100;
// The compressors of the sound system: synthesized and recorded speech.
constexpr int32_t SYNTHESIS_COMPRESSOR = 0;
constexpr int32_t RECORDING_COMPRESSOR = 1;

void ApplyCompressor(VOICE_RECORD& record) {
    SERVICE_REF<SOUND_SYSTEM::IOVU_SOUND_GRAPH> sound;
    if (!sound.Acquire()) return;
    const int32_t index = record.IsTts() ? SYNTHESIS_COMPRESSOR : RECORDING_COMPRESSOR;
    const bool on = record.GetCompressorOn() != 0;
    if (on) sound->SetCompressorSettings(index, record.GetCompressorSettings());
    sound->SetCompressorEnabled(index, on);
}


}  // namespace

void FireVoiceChanged() {
    const EMPTY_EVENT_PAYLOAD none{};
    VOICE_CHANGED_EVENT::Fire(VOICE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &none);
}

bool REGIONAL_MODULE::ActivateVoice(VOICE_RECORD& record) {
    if (record.IsActive()) return true;
    if (!record.OpenForActivation()) return false;
    if (!record.MountAtTop(VOICE_MOUNT_PRIORITY)) return false;
    LoadTextRules(record);
    ApplyCompressor(record);
    record.SetActive(true);
    return true;
}

bool REGIONAL_MODULE::MakeVoiceCurrent(int32_t index) {
    if (index == currentVoice_) return true;
    VOICE_RECORD* record = GetVoice(index);
    if (!record || !ActivateVoice(*record)) return false;
    // Without a scheduler there is no speech: the voice is taken as it is.
    // Asked only when one is registered, so its absence is not reported.
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    const bool hasScheduler = IsServiceImplemented(ISPEECH_SCHEDULER_II::NAME());
    if (hasScheduler && scheduler.Acquire() && !scheduler->UseVoice("default", record)) {
        record->Deactivate();
        return false;
    }
    VOICE_RECORD* previous = CurrentVoiceRecord();
    if (previous && previous->IsActive()) previous->Deactivate();
    currentVoice_ = index;
    currentVoiceNode_.FillFromValues(&record->GetMembers());
    if (localization_) {
        localization_->Unload(ILOCALIZATION::TYPE_VOICE);
        localization_->Load(WidenLatin1(record->GetKey()), ILOCALIZATION::TYPE_VOICE);
    }
    return true;
}

bool REGIONAL_MODULE::SwitchVoice(int32_t index, int32_t languageIndex, bool force) {
    if (index == -1) index = VoiceForLanguage(languageIndex);
    if (!force && index == currentVoice_ && !voiceFallbackUsed_) return false;
    if (VOICE_RECORD* current = CurrentVoiceRecord()) {
        current->Deactivate();
        if (releaseRecords_) current->Unload();
    }
    const int32_t previous = currentVoice_;
    currentVoice_ = -1;
    if (MakeVoiceCurrent(index)) {
        StoreVoice(index);
    } else {
        MakeVoiceCurrent(previous);
    }
    TellExternalVoiceLcid();
    return true;
}

void REGIONAL_MODULE::TellExternalVoiceLcid() {
    VOICE_RECORD* voice = CurrentVoiceRecord();
    SERVICE_REF<IEXTERNAL_REGIONAL_CONFIG> external;
    if (voice && external.Acquire()) external->SetVoiceLcid(voice->GetLcid());
}

int32_t REGIONAL_MODULE::SelectVoiceCommand(int32_t index, bool isRow, int32_t force) {
    int32_t voice = -1;
    int32_t row = -1;
    if (isRow) {
        VOICE_RECORD* record = voiceList_.At(index);
        for (int32_t i = 0; record && i < GetVoiceCount(); ++i) {
            if (GetVoice(i) == record) voice = i;
        }
        row = index;
    } else {
        voice = GetVoice(index) ? index : -1;
        row = VoiceRow(index);
    }
    // A row or voice outside the lists selects nothing.
    if (voice == -1) return 0;
    voiceList_.SetCurrentIndex(row);
    if (force == 0 && !voiceFallbackUsed_ && voice == currentVoice_) return 0;
    if (!SwitchVoice(voice, -1, force != 0)) return 0;
    FireVoiceChanged();
    return 1;
}

void REGIONAL_MODULE::SelectDefaultVoiceForLanguage() {
    LANGUAGE_RECORD* language = CurrentLanguageRecord();
    if (!language) return;
    const int32_t previous = currentVoice_;
    const CSTRING key = language->GetKey();
    const int32_t found = FindVoice(key, 0, false);
    if (found != -1) {
        const bool release = releaseRecords_;
        releaseRecords_ = false;
        if (MakeVoiceCurrent(found)) {
            SelectVoiceCommand(found, false, 0);
        } else {
            const int32_t other = FindVoice(key, 0, true);
            if (other != -1) SelectVoiceCommand(other, false, 0);
        }
        releaseRecords_ = release;
    }
    if (currentVoice_ != -1 && currentVoice_ != previous) {
        StoreVoice(currentVoice_);
        FireVoiceChanged();
    }
}

void REGIONAL_MODULE::VoiceForLanguageCommand(const CSTRING& languageKey) {
    if (languageKey.IsEmpty()) return;
    // The row that shows the voice found; 0 when none is shown.
    const int32_t row = VoiceRow(FindVoice(languageKey, 0, false));
    voiceList_.SetCurrentIndex(row == -1 ? 0 : row);
}
