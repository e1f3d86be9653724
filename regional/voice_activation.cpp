// Making a voice current: its package mounted into the application root,
// its text rules loaded, its compressor handed to the sound system, the
// voice handed to the speech scheduler, its members shown as
// "regional"."current_voice" and the localization's voice texts loaded
// again. Also the voice switch.
#include <memory>

#include "basic/string_list.h"
#include "basic/text_types.h"
#include "kvcore/interface/iexternal_regional_config.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_events.h"
#include "regional/regional_activation.h"
#include "regional/regional_records.h"
#include "regional/regional_searches.h"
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

bool REGIONAL_ACTIVATION::ActivateVoice(VOICE_RECORD& record) {
    if (record.IsActive()) return true;
    if (!record.OpenForActivation()) return false;
    if (!record.MountAtTop(VOICE_MOUNT_PRIORITY)) return false;
    LoadTextRules(record);
    ApplyCompressor(record);
    record.SetActive(true);
    return true;
}

bool REGIONAL_ACTIVATION::MakeVoiceCurrent(int32_t index) {
    if (index == records_.GetCurrentVoiceIndex()) return true;
    VOICE_RECORD* record = records_.GetVoice(index);
    if (!record || !ActivateVoice(*record)) return false;
    // Without a scheduler there is no speech: the voice is taken as it is.
    // Asked only when one is registered, so its absence is not reported.
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    const bool hasScheduler = IsServiceImplemented(ISPEECH_SCHEDULER_II::NAME());
    if (hasScheduler && scheduler.Acquire() && !scheduler->UseVoice("default", record)) {
        record->Deactivate();
        return false;
    }
    VOICE_RECORD* previous = records_.CurrentVoiceRecord();
    if (previous && previous->IsActive()) previous->Deactivate();
    records_.SetCurrentVoiceIndex(index);
    currentVoiceNode_.FillFromValues(&record->GetMembers());
    if (localization_) {
        localization_->Unload(ILOCALIZATION::TYPE_VOICE);
        localization_->Load(WidenLatin1(record->GetKey()), ILOCALIZATION::TYPE_VOICE);
    }
    return true;
}

bool REGIONAL_ACTIVATION::SwitchVoice(int32_t index, int32_t languageIndex, bool force) {
    if (index == -1) index = searches_.VoiceForLanguage(languageIndex);
    if (!force && index == records_.GetCurrentVoiceIndex() && !voiceFallbackUsed_) return false;
    if (VOICE_RECORD* current = records_.CurrentVoiceRecord()) {
        current->Deactivate();
        if (records_.GetReleaseRecords()) current->Unload();
    }
    const int32_t previous = records_.GetCurrentVoiceIndex();
    records_.SetCurrentVoiceIndex(-1);
    if (MakeVoiceCurrent(index)) {
        searches_.StoreVoice(index);
    } else {
        MakeVoiceCurrent(previous);
    }
    TellExternalVoiceLcid();
    return true;
}

void REGIONAL_ACTIVATION::TellExternalVoiceLcid() {
    VOICE_RECORD* voice = records_.CurrentVoiceRecord();
    SERVICE_REF<IEXTERNAL_REGIONAL_CONFIG> external;
    if (voice && external.Acquire()) external->SetVoiceLcid(voice->GetLcid());
}

