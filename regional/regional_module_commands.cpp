// The handlers of the regional module's commands that work across its
// parts: the test sample of a voice, the emptying of the lists and the
// selection of languages and voices.
#include "basic/text_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "regional/language_changed_event.h"
#include "regional/regional_events.h"
#include "regional/regional_module.h"

void REGIONAL_MODULE::TestVoice(const CSTRING& voiceKey, const VARIANT& value, bool flag1, bool flag2) {
    // Releasing is switched off around the search, so the voice that FindVoiceByKey inspects is
    // not unloaded before the scheduler gets it. The earlier setting returns right after the
    // lookup. An unknown key gives index -1, for which GetVoice answers null.
    const bool release = GetReleaseRecords();
    SetReleaseRecords(false);
    VOICE_RECORD* voice = GetVoice(FindVoiceByKey(voiceKey));
    SetReleaseRecords(release);
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.Acquire()) {
        scheduler->SayTestSample(voice, value, static_cast<uint8_t>(flag1), static_cast<uint8_t>(flag2));
    }
}

void REGIONAL_MODULE::StoreCurrentLanguage() {
    // The guard matters because SelectLanguage takes -1 as the default language and would write
    // that one into the settings.
    if (GetCurrentLanguageIndex() != -1) SelectLanguage(GetCurrentLanguageIndex());
}

void REGIONAL_MODULE::DropLanguages() {
    // The rows are bare pointers to records owned elsewhere. The icons are reset first, since the
    // rows alone tell which records were shown.
    for (LANGUAGE_RECORD* record : languageList_.Rows()) record->SetIcon(-1);
    languageList_.Rows().clear();
    languageList_.NotifyItemsChanged(0, -1);
    if (GetReleaseRecords()) UnloadInactiveLanguages();
}

void REGIONAL_MODULE::DropVoices() {
    for (VOICE_RECORD* record : voiceList_.Rows()) record->SetIcon(-1);
    voiceList_.Rows().clear();
    voiceList_.NotifyItemsChanged(0, -1);
    if (GetReleaseRecords()) UnloadInactiveVoices();
}

int32_t REGIONAL_MODULE::SelectLanguageCommand(int32_t index, bool apply, bool withDefaultVoice) {
    if (!SwitchLanguage(index, apply)) return 0;
    // The language's voice, announced by the language change alone.
    if (withDefaultVoice) SwitchVoice(VoiceForLanguage(GetCurrentLanguageIndex()), GetCurrentLanguageIndex(), false);
    const EMPTY_EVENT_PAYLOAD none{};
    // Fired after the voice switch, so listeners find the new voice already in place. The result
    // of that switch is not checked: the language change is announced even when the voice stays.
    LANGUAGE_CHANGED_EVENT::Fire(LANGUAGE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &none);
    return 1;
}

// With isRow the index counts rows of the shown list, otherwise voices. If the rows show voices 4
// and 7, index 1 means voice 7 as a row but voice 1 without isRow.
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
    // The row moves before the next test, so the list follows the choice even when the voice is
    // already current and 0 is returned.
    voiceList_.SetCurrentIndex(row);
    // After a fall-back, choosing the current voice again still goes through SwitchVoice.
    if (force == 0 && !GetVoiceFallbackUsed() && voice == GetCurrentVoiceIndex()) return 0;
    if (!SwitchVoice(voice, -1, force != 0)) return 0;
    FireVoiceChanged();
    return 1;
}

void REGIONAL_MODULE::SelectDefaultVoiceForLanguage() {
    LANGUAGE_RECORD* language = CurrentLanguageRecord();
    if (!language) return;
    const int32_t previous = GetCurrentVoiceIndex();
    const CSTRING key = language->GetKey();
    const int32_t found = FindVoice(key, 0, false);
    if (found != -1) {
        // Keeps the records inspected by the second search and by the selection loaded until the
        // choice is made.
        const bool release = GetReleaseRecords();
        SetReleaseRecords(false);
        if (MakeVoiceCurrent(found)) {
            SelectVoiceCommand(found, false, 0);
        } else {
            // Reached when the first voice could not be made current; this search avoids
            // synthesis, so it can give another voice.
            const int32_t other = FindVoice(key, 0, true);
            if (other != -1) SelectVoiceCommand(other, false, 0);
        }
        SetReleaseRecords(release);
    }
    // Compared with the index taken at entry, so an unchanged voice is neither stored nor
    // announced here.
    if (GetCurrentVoiceIndex() != -1 && GetCurrentVoiceIndex() != previous) {
        StoreVoice(GetCurrentVoiceIndex());
        FireVoiceChanged();
    }
}

// Moves the selected row only; the current voice stays. An empty key leaves the row alone.
void REGIONAL_MODULE::VoiceForLanguageCommand(const CSTRING& languageKey) {
    if (languageKey.IsEmpty()) return;
    // The row that shows the voice found; 0 when none is shown.
    const int32_t row = VoiceRow(FindVoice(languageKey, 0, false));
    voiceList_.SetCurrentIndex(row == -1 ? 0 : row);
}

WSTRING REGIONAL_MODULE::TranslateWithLanguage(uint32_t lcid, const CSTRING& text) {
    WSTRING value;
    if (searches_.TranslateWithDictionary(lcid, text, value)) return value;
    return Localize(text);
}
