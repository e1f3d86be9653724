// The handlers of the regional module's commands: the speech test of
// "sound"."tts_manager", the localization commands and the emptying of
// the lists.
#include "basic/text_types.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "regional/regional_module.h"

void REGIONAL_MODULE::StartingTest() {
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.Acquire()) scheduler->StartVoiceTest();
}

void REGIONAL_MODULE::StopingTest() {
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.AcquireExisting()) scheduler->EndVoiceTest();
}

void REGIONAL_MODULE::StopTestVoice() {
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.AcquireExisting()) scheduler->StopTestSample();
}

void REGIONAL_MODULE::TestVoice(const CSTRING& voiceKey, const VARIANT& value, bool flag1, bool flag2) {
    const bool release = releaseRecords_;
    releaseRecords_ = false;
    VOICE_RECORD* voice = GetVoice(FindVoiceByKey(voiceKey));
    releaseRecords_ = release;
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.Acquire()) {
        scheduler->SayTestSample(voice, value, static_cast<uint8_t>(flag1), static_cast<uint8_t>(flag2));
    }
}

WSTRING REGIONAL_MODULE::Localize(const CSTRING& key) {
    if (!localization_) return WidenLatin1(key);
    return WSTRING::ConstructCopy(localization_->Translate(key.GetText(), ILOCALIZATION::TYPE_LANGUAGE));
}

WSTRING REGIONAL_MODULE::LocalizeVoice(const CSTRING& key) {
    const char16_t* text =
        localization_ ? localization_->TranslateOrReport(key.GetText(), ILOCALIZATION::TYPE_VOICE, true) : nullptr;
    return text ? WSTRING::ConstructCopy(text) : WSTRING();
}

int32_t REGIONAL_MODULE::IsLocalizable(const CSTRING& key) {
    return localization_ && localization_->TranslateOrReport(key.GetText(), ILOCALIZATION::TYPE_LANGUAGE, true) ? 1 : 0;
}

int32_t REGIONAL_MODULE::IsVoiceLocalizable(const CSTRING& key) {
    return localization_ && localization_->TranslateOrReport(key.GetText(), ILOCALIZATION::TYPE_VOICE, true) ? 1 : 0;
}

WSTRING REGIONAL_MODULE::UnlocalizeCoordinate(const WSTRING& text) {
    return localization_ ? localization_->DelocalizeCoordinateText(text) : text;
}

void REGIONAL_MODULE::StoreCurrentLanguage() {
    if (currentLanguage_ != -1) SelectLanguage(currentLanguage_);
}

void REGIONAL_MODULE::DropLanguages() {
    for (LANGUAGE_RECORD* record : languageList_.Rows()) record->SetIcon(-1);
    languageList_.Rows().clear();
    languageList_.NotifyItemsChanged(0, -1);
    if (releaseRecords_) UnloadInactiveLanguages();
}

void REGIONAL_MODULE::DropVoices() {
    for (VOICE_RECORD* record : voiceList_.Rows()) record->SetIcon(-1);
    voiceList_.Rows().clear();
    voiceList_.NotifyItemsChanged(0, -1);
    if (releaseRecords_) UnloadInactiveVoices();
}
