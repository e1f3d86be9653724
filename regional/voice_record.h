// VOICE_RECORD: a voice package, an archive or a folder below the content
// folder. Besides the package record's values it reads the voice's keys,
// the speech-engine kind, the unit systems and prompts, the external
// content archives addressed by marker characters and the compressor
// settings the sound graph applies to the voice, and it holds the voice's
// text rules while the voice is active. The speech engines read it as
// their VOICE_PACKAGE.
//
// Its members, as the UI sees them: "key", "lcid", "lang_key",
// "lang_name", "unitssup_kmm", "unitssup_mly", "unitssup_mlf", "sex",
// "person_name", "is_tts", "tmc_support", "icon", "luavoice",
// "use_mapinfo", "get_external_content_marker". Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "databind/call_model.h"
#include "drivers/sound/dynamic_compressor_settings.h"
#include "kvcore/interface/voice_package.h"
#include "regional/collator.h"
#include "regional/package_record.h"
#include "regional/text_rules.h"

// The speech engine a voice needs; any "tts_engine" text outside the table
// is TTS_ENGINE_UNKNOWN.
enum TTS_ENGINE_KIND : int32_t {
    TTS_ENGINE_UNKNOWN = -1,
    TTS_ENGINE_PRERECORDED = 0,
    TTS_ENGINE_LOQUENDO_7 = 1,
    TTS_ENGINE_DULP = 13,
};

// The prompts a voice names, in the order of VOICE_RECORD::GetPrompt.
enum VOICE_PROMPT : int32_t {
    VOICE_PROMPT_RECALCULATION,
    VOICE_PROMPT_ASK_TO_REPLAN,
    VOICE_PROMPT_OFF_ROUTE,
    VOICE_PROMPT_TRAFFIC_JAM,
    VOICE_PROMPT_OVER_SPEED,
    VOICE_PROMPT_GPS_SIGNAL_LOST,
    VOICE_PROMPT_GPS_DISCONNECTED,
    VOICE_PROMPT_ENTERING_TUNNEL,
    VOICE_PROMPT_COUNT
};

// The unit systems a voice can say (bits of GetUnitSystems).
constexpr uint32_t VOICE_UNITS_MILES_YARDS = 1;
constexpr uint32_t VOICE_UNITS_KILOMETRES = 2;
constexpr uint32_t VOICE_UNITS_MILES_FEET = 4;

class VOICE_RECORD : public PACKAGE_RECORD, public VOICE_PACKAGE {
public:
    static const char* const MEMBER_NAMES[15];
    // Bits of the voice storage type: the package is an archive, a folder.
    static constexpr int32_t STORAGE_ARCHIVE = 1;
    static constexpr int32_t STORAGE_FOLDER = 2;

    explicit VOICE_RECORD(const WSTRING& path);
    ~VOICE_RECORD() override;

    // The kinds of package Open tries (the regional settings' voice storage
    // type; STORAGE_ARCHIVE until they set it).
    void SetStorageType(int32_t storageType) { storageType_ = storageType; }

    // Opens the package (an archive below the "content" root, else the
    // folder "folders"."content"\path), mounts it and reads "info.ini".
    // A voice whose package or "info.ini" is missing, or whose [info] fails
    // ReadInfo, stays not loaded and is opened again at the next
    // EnsureLoaded.
    void Open() override;
    // False for a "version" above 1 or a bad external content entry.
    bool ReadInfo(SETTINGS_STORE& section) override;
    // The external content archives "external_content", "external_content2",
    // ...: "<marker>;<archive of archives below content\voice>". Stops with
    // false (and a message on channel "main") at the first bad entry.
    bool ReadExternalContent(SETTINGS_STORE& section);
    // Section "dynamiccompressor".
    void ReadDynamicCompressor(SETTINGS_STORE& section);
    // Releases the package and forgets what was read, preset values too:
    // the record is closed and opens again when next needed.
    void Unload();
    // Sets the values a preload file keeps of the voice: everything
    // discovery asks of it.
    void PresetVoice(int32_t lcid, const CSTRING& key, const CSTRING& langKey, const CSTRING& sex,
                     const WSTRING& ttsLangName, bool isTts, int32_t engineKind, bool luaVoice, uint32_t unitSystems);
    // Undoes an activation: the package leaves the application root, the
    // text rules and the external content are emptied, active is cleared.
    void Deactivate();

    // VOICE_PACKAGE, for the speech engines.
    [[nodiscard]] bool Load() override;
    // The package path.
    WSTRING GetIdText() override;
    // "<lang_name> - <person_name>".
    WSTRING GetDescription() override;
    // The lcid.
    int32_t GetNumericId() override;
    ROOTDIR* GetContentRoot() override;
    ROOTDIR* GetExternalContent(char16_t marker) override;
    WSTRING GetMarkerCharacters() override { return markers_; }
    bool HasRandomVariants() override { return doRandom_; }
    // 0: tts_rate, 1: tts_srate; 0 for any other index.
    int32_t GetEngineSetting(int32_t index) override;

    // "get_external_content_marker": the marker at the index as a text of
    // one character; empty outside the markers.
    WSTRING GetExternalContentMarker(int32_t index) const;

    int32_t GetEngineKind() const { return engineKind_; }
    const CSTRING& GetEngineText() const { return ttsEngine_; }
    CSTRING GetLanguageKey() { return langKey_.Get(); }
    CSTRING GetSex() { return sex_.Get(); }
    WSTRING GetPersonName() { return personName_.Get(); }
    WSTRING GetLanguageName() { return langName_.Get(); }
    const uint32_t* GetLanguageNameKey() const { return langNameKey_.get(); }
    const uint32_t* GetPersonNameKey() const { return personNameKey_.get(); }
    const WSTRING& GetTestSound() const { return testSound_; }
    const WSTRING& GetTtsLanguageName() const { return ttsLangName_; }
    const WSTRING& GetTtsVoiceName() const { return ttsVoiceName_; }
    const std::vector<CSTRING>& GetTtsMultiLanguageNames() const { return ttsMultiLangNames_; }
    const WSTRING& GetBrand() const { return brand_; }
    const CSTRING& GetPhonemeLanguage() const { return phonemeLang_; }
    const CSTRING& GetSecondaryPhonemeLanguage() const { return secondaryPhonemeLang_; }
    uint32_t GetUnitSystems() const { return unitSystems_; }
    const WSTRING& GetPrompt(VOICE_PROMPT prompt) const { return prompts_[prompt]; }
    bool IsTts() { return isTts_.Get(); }
    bool HasTmcSupport() { return tmcSupport_.Get(); }
    bool IsLuaVoice() { return luaVoice_.Get(); }
    bool UsesMapInfo() { return useMapInfo_.Get(); }
    bool IsMixedMode() const { return ttsModeMixed_; }
    bool SaysDestinationNames() const { return ttsDestNames_; }
    int32_t GetRoadNameParsing() const { return roadNameParsing_; }
    int32_t GetSpeedBasedNowTiming() const { return speedBasedNowTiming_; }
    int32_t GetCharInMs() const { return charInMs_; }
    int32_t GetOrderIndex() const { return orderIndex_; }
    void SetOrderIndex(int32_t index) { orderIndex_ = index; }
    int32_t GetCompressorOn() const { return compressorOn_; }
    const DYNAMIC_COMPRESSOR_SETTINGS& GetCompressorSettings() const { return compressor_; }
    TEXT_RULE_LIST& GetTextRules() { return textRules_; }

private:
    // The directory of the package at path, or null.
    std::unique_ptr<ROOTDIR> OpenPackage();
    // Drops the external content and the markers.
    void ClearExternalContent();
    // Drops the package and the view of it the speech engines read.
    void ClosePackage();
    void ReadEngine(SETTINGS_STORE& section);
    void ReadPrompts(SETTINGS_STORE& section);
    // One "external_content" entry; false with its message when it is bad.
    bool AddExternalContent(const WSTRING& key, const WSTRING& value);

    int32_t storageType_ = STORAGE_ARCHIVE;
    int32_t charInMs_ = -1;
    int32_t speedBasedNowTiming_ = 2;
    CSTRING_VALUE_MODEL langKey_;
    CSTRING_VALUE_MODEL sex_;
    WSTRING_VALUE_MODEL personName_;
    WSTRING testSound_;
    WSTRING_VALUE_MODEL langName_;
    WSTRING ttsLangName_;
    std::vector<CSTRING> ttsMultiLangNames_;
    CSTRING ttsMultiLangNamesText_;
    WSTRING ttsVoiceName_;
    WSTRING brand_;
    WSTRING svnRevision_;
    WSTRING timestampReadable_;
    WSTRING ttsEta_;
    CSTRING phonemeLang_;
    CSTRING secondaryPhonemeLang_;
    int32_t engineKind_ = TTS_ENGINE_PRERECORDED;
    CSTRING ttsEngine_;
    int32_t ttsRate_ = 50;
    int32_t ttsSampleRate_ = 16000;
    COLLATION_KEY langNameKey_;
    COLLATION_KEY personNameKey_;
    // A voice that cannot be opened keeps kilometres.
    uint32_t unitSystems_ = VOICE_UNITS_KILOMETRES;
    BOOL_VALUE_MODEL unitsKilometres_;
    BOOL_VALUE_MODEL unitsMilesYards_;
    BOOL_VALUE_MODEL unitsMilesFeet_;
    std::array<WSTRING, VOICE_PROMPT_COUNT> prompts_;
    BOOL_VALUE_MODEL tmcSupport_;
    BOOL_VALUE_MODEL isTts_;
    BOOL_VALUE_MODEL luaVoice_;
    bool ttsModeMixed_ = false;
    bool ttsDestNames_ = false;
    bool doRandom_ = false;
    int32_t roadNameParsing_ = 0;
    int32_t orderIndex_ = 2147483647;
    int32_t compressorOn_ = 0;
    DYNAMIC_COMPRESSOR_SETTINGS compressor_;
    BOOL_VALUE_MODEL useMapInfo_;
    std::map<char16_t, std::unique_ptr<ROOTDIR>> externalContent_;
    WSTRING markers_;
    CALL_MODEL getExternalContentMarker_;
    TEXT_RULE_LIST textRules_;
    // The package as the speech engines read it (paths without the mount
    // point), made on first request.
    std::unique_ptr<ROOTDIR> contentView_;
};
