// REGIONAL_RECORDS: the regional module's installed languages and voices in
// list order, which of them is current, the storage type the voices open
// their packages with, and whether the searches unload what they inspected.
// An index into a list is a language or a voice index; -1 is none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "regional/language_record.h"
#include "regional/voice_record.h"

class REGIONAL_RECORDS {
public:
    using LANGUAGES = std::vector<std::unique_ptr<LANGUAGE_RECORD>>;
    using VOICES = std::vector<std::unique_ptr<VOICE_RECORD>>;

    REGIONAL_RECORDS() = default;
    REGIONAL_RECORDS(const REGIONAL_RECORDS&) = delete;
    REGIONAL_RECORDS& operator=(const REGIONAL_RECORDS&) = delete;

    // A null record is not added; a voice takes the storage type.
    void AddLanguage(std::unique_ptr<LANGUAGE_RECORD> record);
    void AddVoice(std::unique_ptr<VOICE_RECORD> record);
    int32_t GetLanguageCount() const { return static_cast<int32_t>(languages_.size()); }
    int32_t GetVoiceCount() const { return static_cast<int32_t>(voices_.size()); }
    // Null outside the list.
    LANGUAGE_RECORD* GetLanguage(int32_t index) const;
    VOICE_RECORD* GetVoice(int32_t index) const;
    // The lists themselves, for discovery and ordering.
    LANGUAGES& Languages() { return languages_; }
    VOICES& Voices() { return voices_; }

    int32_t GetCurrentLanguageIndex() const { return currentLanguage_; }
    int32_t GetCurrentVoiceIndex() const { return currentVoice_; }
    void SetCurrentLanguageIndex(int32_t index) { currentLanguage_ = index; }
    void SetCurrentVoiceIndex(int32_t index) { currentVoice_ = index; }
    LANGUAGE_RECORD* CurrentLanguageRecord() const { return GetLanguage(currentLanguage_); }
    VOICE_RECORD* CurrentVoiceRecord() const { return GetVoice(currentVoice_); }

    // VOICE_RECORD::STORAGE_* bits; setting them passes them to every voice.
    int32_t GetVoiceStorageType() const { return voiceStorageType_; }
    void SetVoiceStorageType(int32_t type);

    bool GetReleaseRecords() const { return releaseRecords_; }
    void SetReleaseRecords(bool release) { releaseRecords_ = release; }
    // Unloads an inspected record that is not active while releasing.
    template <typename RECORD>
    void Release(RECORD& record) const {
        if (releaseRecords_ && !record.IsActive()) record.Unload();
    }
    void UnloadInactiveLanguages();
    void UnloadInactiveVoices();

    // The first record of exactly that package path; -1 when none.
    int32_t FindLanguageByPath(const WSTRING& path) const;
    int32_t FindVoiceByPath(const WSTRING& path) const;

    // Destroys the voices, then the languages.
    void Clear();

private:
    LANGUAGES languages_;
    VOICES voices_;
    int32_t currentLanguage_ = -1;
    int32_t currentVoice_ = -1;
    int32_t voiceStorageType_ = VOICE_RECORD::STORAGE_ARCHIVE;
    bool releaseRecords_ = true;
};
