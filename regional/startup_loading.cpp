// The loading of the language and the voice at Startup: both lists built
// again from the installed packages, the language chosen from the command
// line, the stored choice or the defaults, then the voice with its
// fall-backs, and the voice announced.
#include "config/config_getters.h"
#include "kvcore/interface/irestart_mode_handler.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_events.h"
#include "regional/regional_module.h"
#include "regional/slots.h"

namespace {

// Whether no run of the program loop has ended in this process; without
// the handler this is the first one.
bool IsFirstRun(SERVICE_REF<IRESTART_MODE_HANDLER>& restart) { return !restart || restart->IsFirstRun(); }

}  // namespace

void REGIONAL_MODULE::DestroyRecords() {
    // The rows and the alternative dictionary refer to the records.
    languageList_.Rows().clear();
    voiceList_.Rows().clear();
    CloseAlternativeDictionary();
    for (const std::unique_ptr<LANGUAGE_RECORD>& language : records_.Languages()) {
        if (GetCurrentLanguageRecord() == language.get()) SetCurrentLanguageRecord(nullptr);
    }
    SetCurrentLanguageIndex(-1);
    SetCurrentVoiceIndex(-1);
    records_.Languages().clear();
    records_.Voices().clear();
}

bool REGIONAL_MODULE::LoadLanguageAndVoice() {
    languagesOrdered_ = false;
    voicesOrdered_ = false;
    SetDefaultLanguageUsed(false);
    activation_.SetVoiceFallbackUsed(false);
    DestroyRecords();
    ReadLoadingSettings();
    if (!LoadLanguages()) return false;

    SERVICE_REF<IRESTART_MODE_HANDLER> restart;
    restart.Acquire();
    int32_t index = IsFirstRun(restart) ? LanguageFromCommandLine() : -1;
    if (index == -1) index = StartupLanguage();
    if (index != -1) ActivateLanguage(index);
    if (GetCurrentLanguageIndex() == -1) {
        SetDefaultLanguageUsed(true);
        if (!ActivateLanguage(DefaultLanguage())) {
            lastError_ = WSTRING::ConstructLiteral(u"LoadLanguage failed");
            return false;
        }
    }
    if (!LoadVoices()) return false;

    index = StartupVoice();
    if (index != -1) MakeVoiceCurrent(index);
    LANGUAGE_RECORD* language = CurrentLanguageRecord();
    const CSTRING key = language ? language->GetKey() : CSTRING();
    if (GetCurrentVoiceIndex() == -1) {
        const int32_t found = FindVoice(key, 0, false);
        if (found != -1) MakeVoiceCurrent(found);
    }
    if (GetCurrentVoiceIndex() == -1) {
        const int32_t found = FindVoice(key, 0, true);
        if (found != -1) MakeVoiceCurrent(found);
    }
    if (GetCurrentVoiceIndex() == -1) {
        activation_.SetVoiceFallbackUsed(true);
        // When neither the language nor English has a voice, voice 0 is
        // taken below and stored.
        const int32_t found = FindLanguageVoice(GetCurrentLanguageIndex());
        if (found != -1) MakeVoiceCurrent(found);
    }
    if (GetCurrentVoiceIndex() == -1 && MakeVoiceCurrent(0)) {
        StoreVoice(0);
        TellExternalVoiceLcid();
    }
    if (GetCurrentVoiceIndex() == -1) {
        lastError_ = WSTRING::ConstructLiteral(u"LoadVoice failed");
        return false;
    }
    if (GetReleaseRecords()) {
        UnloadInactiveLanguages();
        UnloadInactiveVoices();
    }
    FireVoiceChanged();
    return true;
}
