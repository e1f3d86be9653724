// The UI's lists "regional"."languages" and "regional"."voices": filled on
// demand (ordering the records first), each row's record with its flag
// icon, and emptied again so that the packages need not stay open.
#include <string>

#include "basic/outside_path.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/config_getters.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_module.h"

namespace {

template <typename RECORD>
void AssignFlagIcons(RECORD_LIST_MODEL<RECORD>& list) {
    SERVICE_REF<IICON_MANAGER> icons;
    const bool haveIcons = icons.Acquire();
    for (RECORD* record : list.Rows()) {
        if (haveIcons) {
            AssignFlagIcon(*record, *icons.Get());
        } else {
            record->SetIcon(-1);
        }
    }
}

}  // namespace

void AssignFlagIcon(PACKAGE_RECORD& record, IICON_MANAGER& icons) {
    if (!record.IsLoaded()) {
        record.Open();
        record.SetPreset(false);
    }
    const WSTRING& flag = record.GetFlagIcon();
    const bool derived = record.IsFlagIconDerived();
    int32_t icon = -1;
    if (!derived || flag.IsEmpty()) {
        // A system icon by name.
        const std::string name = "sys/" + (derived ? std::string() : WideToLatin1(ToStd(flag)));
        icon = icons.GetIconIndex(CSTRING::ConstructCopy(name.c_str()));
    } else if (IsSafeRelativePath(flag)) {
        // The package's own image, registered on first use. A path that
        // would leave the package gets no icon.
        const std::string name = "regional/" + WideToLatin1(ToStd(MakeRootedPath(record.GetPath(), flag)));
        icon = icons.FindOrAddIconWithPhase(CSTRING::ConstructCopy(name.c_str()), 0);
    }
    record.SetIcon(icon);
}

int32_t REGIONAL_MODULE::VoiceRow(int32_t voice) {
    VOICE_RECORD* record = GetVoice(voice);
    const std::vector<VOICE_RECORD*>& rows = voiceList_.Rows();
    for (size_t row = 0; record && row < rows.size(); ++row) {
        if (rows[row] == record) return static_cast<int32_t>(row);
    }
    return -1;
}

void REGIONAL_MODULE::CreateLanguages() {
    languageList_.Rows().clear();
    OrderLanguages();
    for (const std::unique_ptr<LANGUAGE_RECORD>& record : records_.Languages()) languageList_.Rows().push_back(record.get());
    languageList_.NotifyItemsChanged(0, -1);
    AssignFlagIcons(languageList_);
    int32_t row = GetCurrentLanguageIndex();
    if (row == -1) row = DefaultLanguage();
    languageList_.SetCurrentIndex(row == -1 ? 0 : row);
}

void REGIONAL_MODULE::CreateVoices() {
    voiceList_.Rows().clear();
    const bool forLanguage = voicesForLang_.Get();
    OrderVoices(forLanguage ? 1 : GetConfigInt("regional", "voice_sort_method", 0));
    LANGUAGE_RECORD* language = CurrentLanguageRecord();
    const CSTRING key = language ? language->GetKey() : CSTRING();
    for (const std::unique_ptr<VOICE_RECORD>& record : records_.Voices()) {
        if (!forLanguage || record->GetLanguageKey().CompareNoCase(key.GetText()) == 0) {
            voiceList_.Rows().push_back(record.get());
        }
    }
    voiceList_.NotifyItemsChanged(0, -1);
    AssignFlagIcons(voiceList_);
    const int32_t currentRow = VoiceRow(GetCurrentVoiceIndex());
    if (currentRow != -1 && useCurrentVoiceAsDefault_.Get()) {
        voiceList_.SetCurrentIndex(currentRow);
        return;
    }
    // The row that shows the voice found for the language; 0 when the
    // list does not show it.
    const int32_t row = VoiceRow(FindVoice(key, 0, false));
    voiceList_.SetCurrentIndex(row == -1 ? 0 : row);
}
