/*
 * Owns the language and voice records and hands out plain pointers to them by list index. Lookups
 * outside a list give null and failed path searches give -1, so a search result can go straight
 * into a getter. Unloading keeps a record in its slot, so indices stay valid until a list itself
 * is changed.
 */
#include "regional/regional_records.h"

#include <string>
#include <utility>

#include "basic/text_types.h"

namespace {

template <typename LIST>
int32_t FindByPath(const LIST& records, const WSTRING& path) {
    // Converted once, before the loop. The comparison is exact, so a path that differs only in
    // letter case does not match.
    const std::u16string wanted = ToStd(path);
    for (size_t i = 0; i < records.size(); ++i) {
        if (ToStd(records[i]->GetPath()) == wanted) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

void REGIONAL_RECORDS::AddLanguage(std::unique_ptr<LANGUAGE_RECORD> record) {
    if (record) languages_.push_back(std::move(record));
}

void REGIONAL_RECORDS::AddVoice(std::unique_ptr<VOICE_RECORD> record) {
    if (!record) return;
    // A voice added after SetVoiceStorageType thus has the same type as those already listed.
    record->SetStorageType(voiceStorageType_);
    voices_.push_back(std::move(record));
}

LANGUAGE_RECORD* REGIONAL_RECORDS::GetLanguage(int32_t index) const {
    // With three records 0 to 2 are valid; -1, the mark for no current record, ends here as null.
    if (index < 0 || index >= GetLanguageCount()) return nullptr;
    return languages_[static_cast<size_t>(index)].get();
}

VOICE_RECORD* REGIONAL_RECORDS::GetVoice(int32_t index) const {
    if (index < 0 || index >= GetVoiceCount()) return nullptr;
    return voices_[static_cast<size_t>(index)].get();
}

void REGIONAL_RECORDS::SetVoiceStorageType(int32_t type) {
    voiceStorageType_ = type;
    for (const std::unique_ptr<VOICE_RECORD>& voice : voices_) voice->SetStorageType(voiceStorageType_);
}

void REGIONAL_RECORDS::UnloadInactiveLanguages() {
    for (const std::unique_ptr<LANGUAGE_RECORD>& language : languages_) {
        if (!language->IsActive()) language->Unload();
    }
}

void REGIONAL_RECORDS::UnloadInactiveVoices() {
    for (const std::unique_ptr<VOICE_RECORD>& voice : voices_) {
        if (!voice->IsActive()) voice->Unload();
    }
}

int32_t REGIONAL_RECORDS::FindLanguageByPath(const WSTRING& path) const { return FindByPath(languages_, path); }

int32_t REGIONAL_RECORDS::FindVoiceByPath(const WSTRING& path) const { return FindByPath(voices_, path); }

void REGIONAL_RECORDS::Clear() {
    // The current indices are not reset. They read as null while the lists are empty, but would
    // name new records once the lists are refilled.
    voices_.clear();
    languages_.clear();
}
