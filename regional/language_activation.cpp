// Making a language current: its package mounted into the application
// root in front of the program's files, its members shown as
// "regional"."current_language", the localization's language texts loaded
// again with the branding replacements, and the change announced. Also the
// language switch.
#include <memory>

#include "basic/debug_logger.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/sysconfig.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iexternal_regional_config.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_events.h"
#include "regional/regional_activation.h"
#include "regional/regional_records.h"
#include "regional/regional_searches.h"
#include "regional/slots.h"

namespace {

// Mount order used when the "debug" setting "langzip_order" gives none.
constexpr int32_t DEFAULT_LANGZIP_ORDER = 1100;

// The section "Branding" of the file; null when it has none. The file is
// read with the case of its keys kept: they are words of the texts.
SETTINGS_STORE* FindBrandingSection(CONFIG_FILE& file) {
    WSTRING_SET names;
    file.ListSubSectionNames(names);
    for (const WSTRING& name : names) {
        if (name.Compare(u"Branding") == 0) return file.GetSubSection(name, true);
    }
    return nullptr;
}

}  // namespace

REGIONAL_ACTIVATION::REGIONAL_ACTIVATION(REGIONAL_RECORDS& records, REGIONAL_SEARCHES& searches,
                                         SERVICE_REF<ILOCALIZATION>& localization)
    : records_(records), searches_(searches), localization_(localization) {}

// Opens and mounts the record's package unless it is active already. The active flag is set only
// after the mount succeeded, so a failed record can be tried again.
bool REGIONAL_ACTIVATION::MountLanguage(LANGUAGE_RECORD& record) {
    if (record.IsActive()) return true;
    if (!record.OpenForActivation()) return false;
    // A negative value means not read yet, so the setting is normally looked up at the first mount
    // only and a later change to it has no effect.
    if (langzipOrder_ < 0) langzipOrder_ = GetConfigInt("debug", "langzip_order", DEFAULT_LANGZIP_ORDER);
    if (!record.MountAtTop(langzipOrder_)) return false;
    record.SetActive(true);
    return true;
}

// Everything that can fail comes first: with a bad index or a failed mount the current index, the
// current record and the loaded texts are left as they were.
bool REGIONAL_ACTIVATION::ActivateLanguage(int32_t index) {
    LANGUAGE_RECORD* record = records_.GetLanguage(index);
    if (!record) {
        LOG(regional, 2, "Invalid language index: %d (of %d)", index, records_.GetLanguageCount());
        return false;
    }
    if (!MountLanguage(*record)) return false;
    records_.SetCurrentLanguageIndex(index);
    SetCurrentLanguageRecord(record);
    // Fills the node from the new record's members, so it has to follow the change of record.
    currentLanguageNode_.FillFromValues(&record->GetMembers());
    if (localization_) {
        localization_->Unload(ILOCALIZATION::TYPE_LANGUAGE);
        // The replacements are added between the unloading of the old texts and the loading of the
        // new ones, so they are in place when Load runs.
        ApplyBranding();
        localization_->Load(WidenLatin1(record->GetKey()), ILOCALIZATION::TYPE_LANGUAGE);
    }
    const uint8_t changing = 0;
    // Fired last, when the index, the record and the texts already belong to the new language.
    LANGUAGE_CHANGING_EVENT::Fire(LANGUAGE_CHANGING_EVENT::GetSignal(GetGlobalEventServer()), &changing);
    return true;
}

// With apply false the choice is only stored. Otherwise the current package is taken down, the new
// one is activated, and the former language is brought back if that fails.
bool REGIONAL_ACTIVATION::SwitchLanguage(int32_t index, bool apply) {
    if (index == -1) index = searches_.DefaultLanguage();
    // The same index goes on when defaultLanguageUsed_ is set; the language is then taken down and
    // mounted again.
    if (index == records_.GetCurrentLanguageIndex() && !defaultLanguageUsed_) return false;
    if (!apply) {
        // Stored for the next loading; an index outside the list stores
        // nothing, and nothing was switched.
        if (!records_.GetLanguage(index)) return false;
        searches_.SelectLanguage(index);
        return true;
    }
    // Remembered before anything changes, because ActivateLanguage overwrites the current index.
    const int32_t previous = records_.GetCurrentLanguageIndex();
    if (LANGUAGE_RECORD* current = records_.CurrentLanguageRecord()) {
        current->UnmountArchive();
        // Without this, MountLanguage would take the record for mounted when the switch falls back
        // to it, and return without mounting it.
        current->SetActive(false);
        // An unloaded record has to be opened again by OpenForActivation if the switch falls back
        // to it.
        if (records_.GetReleaseRecords()) current->Unload();
    }
    if (ActivateLanguage(index)) {
        // The choice is stored only after the activation worked, so a language that cannot be
        // mounted is not selected.
        searches_.SelectLanguage(index);
    } else {
        ActivateLanguage(previous);
    }
    if (records_.CurrentVoiceRecord()) {
        SERVICE_REF<IEXTERNAL_REGIONAL_CONFIG> external;
        // Asked for again, since the current record may now be the new language or the former one.
        LANGUAGE_RECORD* language = records_.CurrentLanguageRecord();
        if (language && external.Acquire()) external->SetLanguageLcid(language->GetLcid());
    }
    return true;
}

void REGIONAL_ACTIVATION::ApplyBranding() {
    if (!localization_) return;
    const WSTRING appName = GetConfigString("interface", "appname");
    if (!appName.IsEmpty()) localization_->AddReplacement(WSTRING::ConstructLiteral(u"oVU"), appName);
    const WSTRING webLink = GetConfigString("interface", "appweblink");
    if (!webLink.IsEmpty()) {
        localization_->AddReplacement(WSTRING::ConstructLiteral(u"<Web Address> | <Support E-mail>"), webLink);
    }
    const WSTRING file = GetConfigStringOr("interface", "branding_ini", u"branding.ini");
    SYSCONFIG* config = GetSysConfig();
    // An empty file name in the settings leaves out the branding file; the other replacements are
    // still added.
    if (!file.IsEmpty() && config) {
        // Owns the file until the end of this block, so the section taken from it is read only
        // while the file exists.
        std::unique_ptr<CONFIG_FILE> branding(
            config->LoadFile(CSTRING::ConstructLiteral("app"), file, false, true, false));
        SETTINGS_STORE* section = branding ? FindBrandingSection(*branding) : nullptr;
        if (section) {
            WSTRING_SET keys;
            section->ListValueNames(keys);
            for (const WSTRING& key : keys) {
                WSTRING text;
                if (section->GetString(key, text)) localization_->AddReplacement(key, text);
            }
        }
    }
    localization_->AddReplacement(WSTRING::ConstructLiteral(u"Quillmere"), WSTRING::ConstructLiteral(u"ZEP"));
}
