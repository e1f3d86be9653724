// REGIONAL_MODULE: the program's one owner of the installed languages and
// voices. It is made at core start-up by an init hook (reached through
// GetRegionalModule until the application destroys it), publishes the
// model node "regional" and "sound"."tts_manager" with their commands at
// Startup, and answers the searches for languages and voices by LCID, key,
// command line, path and by language with the configured voice method.
//
// Its work lies in parts it owns: the records (REGIONAL_RECORDS), the
// searches over them (REGIONAL_SEARCHES), the activation of a language or
// voice (REGIONAL_ACTIVATION) and the command table with the localization
// (REGIONAL_COMMAND_TABLE). The module forwards to them, publishes the
// nodes, discovers, loads and orders the packages and runs the commands
// that need more than one part.
//
// It is a module, not a service: nobody finds it in the repository. Main
// thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "config/config_models.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "filesys/dir_entry.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "regional/language_record.h"
#include "regional/record_list_model.h"
#include "regional/regional_activation.h"
#include "regional/regional_command_table.h"
#include "regional/regional_records.h"
#include "regional/regional_searches.h"
#include "regional/voice_record.h"

class CONFIG_FILE;
class IICON_MANAGER;
class FILESYS_ROOT;
class ROOTDIR;
struct CALL_ARGS;

class REGIONAL_MODULE {
public:
    // The children of "regional" and of "sound"."tts_manager", in the order
    // they are set.
    static const char* const REGIONAL_CHILDREN[24];
    static const char* const TTS_MANAGER_CHILDREN[4];
    using LCID_SET = REGIONAL_SEARCHES::LCID_SET;

    // Makes the members and the commands, holds the localization and
    // registers Init for Startup with the program director (when one runs).
    REGIONAL_MODULE();
    // Closes the alternative dictionary, gives the localization back,
    // withdraws the nodes and destroys the records (an active one leaves the
    // application root).
    ~REGIONAL_MODULE();
    REGIONAL_MODULE(const REGIONAL_MODULE&) = delete;
    REGIONAL_MODULE& operator=(const REGIONAL_MODULE&) = delete;

    // The Startup work: the settings, the two nodes, the loading of the
    // language and the voice (a failure with "local"."must_have_lang" shows
    // the box "Initialization error" and asks the director to close) and the
    // LCID equivalence groups.
    void Init();
    // Builds both lists from the packages and makes a language and a voice
    // current, each with its fall-backs; false with the last error when
    // either is missing (what was made current stays).
    bool LoadLanguageAndVoice();
    // Init's first steps: the module's settings and the nodes of
    // "regional" and "sound"."tts_manager" with their commands.
    void PublishNodes();

    // The record of the current language, or null while there is none.
    LANGUAGE_RECORD* CurrentLanguageRecord() { return records_.CurrentLanguageRecord(); }
    VOICE_RECORD* CurrentVoiceRecord() { return records_.CurrentVoiceRecord(); }
    // "voice"."voice_storage_type": VOICE_RECORD::STORAGE_* bits.
    int32_t GetVoiceStorageType() const { return records_.GetVoiceStorageType(); }

    // The records, in list order; an index into them is a language or a
    // voice index. A voice opens its package with the module's storage type.
    void AddLanguage(std::unique_ptr<LANGUAGE_RECORD> record) { records_.AddLanguage(std::move(record)); }
    void AddVoice(std::unique_ptr<VOICE_RECORD> record) { records_.AddVoice(std::move(record)); }
    int32_t GetLanguageCount() const { return records_.GetLanguageCount(); }
    int32_t GetVoiceCount() const { return records_.GetVoiceCount(); }
    LANGUAGE_RECORD* GetLanguage(int32_t index) const { return records_.GetLanguage(index); }
    VOICE_RECORD* GetVoice(int32_t index) const { return records_.GetVoice(index); }
    int32_t GetCurrentLanguageIndex() const { return records_.GetCurrentLanguageIndex(); }
    int32_t GetCurrentVoiceIndex() const { return records_.GetCurrentVoiceIndex(); }
    void SetCurrentLanguageIndex(int32_t index) { records_.SetCurrentLanguageIndex(index); }
    void SetCurrentVoiceIndex(int32_t index) { records_.SetCurrentVoiceIndex(index); }
    // "loading"."releaselangvoice": the searches unload what they inspected.
    bool GetReleaseRecords() const { return records_.GetReleaseRecords(); }
    void SetReleaseRecords(bool release) { records_.SetReleaseRecords(release); }
    bool GetMustHaveLanguage() const { return mustHaveLanguage_; }
    const std::vector<LCID_SET>& GetLcidEquivalences() const { return searches_.GetLcidEquivalences(); }

    // Searches; -1 when nothing matches.
    // The first language of the LCID, or for a value below 256 of that low
    // byte; stops at its match.
    int32_t FindLanguageByLcid(uint32_t lcid) { return searches_.FindLanguageByLcid(lcid); }
    // The first language of the key in any letter case; inspects them all.
    int32_t FindLanguageByKey(const CSTRING& key) { return searches_.FindLanguageByKey(key); }
    // The option "LCID" of the first received command line that has one
    // (0 when its value is no number), -1 when none has it.
    static int32_t ReadCommandLineLcid() { return REGIONAL_SEARCHES::ReadCommandLineLcid(); }
    // The language of that LCID.
    int32_t LanguageFromCommandLine() { return searches_.LanguageFromCommandLine(); }
    // The configured default, else English, else 0.
    int32_t DefaultLanguage() { return searches_.DefaultLanguage(); }
    // Writes the language (-1: the default) into "regional"; true when it
    // is not the current one.
    bool SelectLanguage(int32_t index) { return searches_.SelectLanguage(index); }
    // The voice for the language (negative: the current one), English as
    // the fall-back, else 0.
    int32_t VoiceForLanguage(int32_t index) { return searches_.VoiceForLanguage(index); }
    // The same without the last fall-back: -1 when no voice was found.
    int32_t FindLanguageVoice(int32_t index) { return searches_.FindLanguageVoice(index); }
    // Writes the voice's key and path into "regional"; true when it is not
    // the current one.
    bool StoreVoice(int32_t index) { return searches_.StoreVoice(index); }
    int32_t FindVoiceByKey(const CSTRING& key) { return searches_.FindVoiceByKey(key); }
    // The first voice of exactly that LCID; with equivalents, then the
    // other members of the LCID's equivalence groups.
    int32_t FindVoiceByLcid(uint32_t lcid, bool withEquivalents) {
        return searches_.FindVoiceByLcid(lcid, withEquivalents);
    }
    // The voice for a language key by "regional"."find_voice_method";
    // sex 0 any, 1 male, 2 female.
    int32_t FindVoice(const CSTRING& languageKey, int32_t sex, bool avoidSynthesis) {
        return searches_.FindVoice(languageKey, sex, avoidSynthesis);
    }
    int32_t FindLanguageByPath(const WSTRING& path) { return records_.FindLanguageByPath(path); }
    int32_t FindVoiceByPath(const WSTRING& path) { return records_.FindVoiceByPath(path); }
    // The text in the language of the LCID through that package's
    // dictionary, else the current localization's.
    WSTRING TranslateWithLanguage(uint32_t lcid, const CSTRING& text);
    void CloseAlternativeDictionary() { searches_.CloseAlternativeDictionary(); }
    int32_t GetAlternativeDictionaryIndex() const { return searches_.GetAlternativeDictionaryIndex(); }
    void UnloadInactiveLanguages() { records_.UnloadInactiveLanguages(); }
    void UnloadInactiveVoices() { records_.UnloadInactiveVoices(); }

    // Package discovery: the lists are filled from the packages of
    // "folders"."lang" and "folders"."voice" in the "content" root, through
    // the preload files "lang_key" and "voice_key" while the folders are
    // unchanged. The loaders report an empty list (languages only with
    // "local"."must_have_lang") with the last error, the last-error text
    // and the file problem reporter.
    [[nodiscard]] bool LoadLanguages();
    [[nodiscard]] bool LoadVoices();
    void DiscoverLanguages();
    void DiscoverVoices();
    // Whether the listing's entries lie in directories of more than one
    // priority of a content root of two directories or more.
    bool NeedsThoroughCheck(const DIR_LISTING& listing);
    // Accepts the record into its list (taking it) and answers true, or
    // refuses it (the caller keeps and destroys it). Which copy of a
    // package in several storage directories opens, discovery chooses.
    bool AddLanguage(std::unique_ptr<LANGUAGE_RECORD>& record, const DIR_ENTRY& entry);
    bool AddVoice(std::unique_ptr<VOICE_RECORD>& record, const DIR_ENTRY& entry);
    // The last error of loading; empty while none.
    const WSTRING& GetLastError() const { return lastError_; }

    // The start-up choice: the stored language or voice combined with the
    // one the external regional configuration imposes; -1 for none.
    int32_t StartupLanguage();
    int32_t StartupVoice();

    // Language activation and switching.
    // Mounts the record's package into "app" at "debug"."langzip_order".
    bool MountLanguage(LANGUAGE_RECORD& record) { return activation_.MountLanguage(record); }
    bool ActivateLanguage(int32_t index) { return activation_.ActivateLanguage(index); }
    bool SwitchLanguage(int32_t index, bool apply) { return activation_.SwitchLanguage(index, apply); }
    // The branding texts as replacements of the localization.
    void ApplyBranding() { activation_.ApplyBranding(); }
    bool GetDefaultLanguageUsed() const { return activation_.GetDefaultLanguageUsed(); }
    void SetDefaultLanguageUsed(bool used) { activation_.SetDefaultLanguageUsed(used); }

    // Voice activation and switching.
    // Mounts the package, loads the text rules and sets the sound system's
    // compressor for the voice's kind of speech.
    bool ActivateVoice(VOICE_RECORD& record) { return activation_.ActivateVoice(record); }
    // Activates the voice and hands it to the speech scheduler (when one
    // is registered) for channel "default"; a refusal undoes the
    // activation.
    bool MakeVoiceCurrent(int32_t index) { return activation_.MakeVoiceCurrent(index); }
    // index -1: the voice of the language (-1: the current one). The
    // previous voice comes back when the new one cannot be made current.
    // False when nothing was to be switched.
    bool SwitchVoice(int32_t index, int32_t languageIndex, bool force) {
        return activation_.SwitchVoice(index, languageIndex, force);
    }
    bool GetVoiceFallbackUsed() const { return activation_.GetVoiceFallbackUsed(); }

    // Ordering of the lists, once per loading: the languages by
    // "regional"."lang_order" and name; the voices by order index and a
    // method (3: the chain of "regional"."voice_sort_custom_method").
    // Duplicate keys and unreadable packages leave the lists unless active.
    void OrderLanguages();
    void OrderVoices(int32_t method);
    // Sets the voices' order indices and prunes the voice list.
    void RankVoices();

    // The handlers of the commands that this module answers itself.
    void StartingTest() { commands_.StartingTest(); }
    void StopingTest() { commands_.StopingTest(); }
    void TestVoice(const CSTRING& voiceKey, const VARIANT& value, bool flag1, bool flag2);
    void StopTestVoice() { commands_.StopTestVoice(); }
    WSTRING Localize(const CSTRING& key) { return commands_.Localize(key); }
    WSTRING LocalizeVoice(const CSTRING& key) { return commands_.LocalizeVoice(key); }
    int32_t IsLocalizable(const CSTRING& key) { return commands_.IsLocalizable(key); }
    int32_t IsVoiceLocalizable(const CSTRING& key) { return commands_.IsVoiceLocalizable(key); }
    WSTRING UnlocalizeCoordinate(const WSTRING& text) { return commands_.UnlocalizeCoordinate(text); }
    void StoreCurrentLanguage();
    // Empty the rows; every row's record loses its icon, and with release
    // records the inactive records are unloaded.
    void DropLanguages();
    void DropVoices();
    // The commands whose work belongs to language and voice switching and
    // to the lists; they act once there is a current language.
    int32_t SelectLanguageCommand(int32_t index, bool apply, bool withDefaultVoice);
    int32_t SelectVoiceCommand(int32_t index, bool isRow, int32_t force);
    void CreateLanguages();
    void CreateVoices();
    void SelectDefaultVoiceForLanguage();
    void VoiceForLanguageCommand(const CSTRING& languageKey);

    MODEL_NODE& GetTtsManager() { return ttsManager_; }
    MODEL_NODE& GetCurrentLanguageNode() { return activation_.GetCurrentLanguageNode(); }
    MODEL_NODE& GetCurrentVoiceNode() { return activation_.GetCurrentVoiceNode(); }
    RECORD_LIST_MODEL<LANGUAGE_RECORD>& GetLanguageList() { return languageList_; }
    RECORD_LIST_MODEL<VOICE_RECORD>& GetVoiceList() { return voiceList_; }
    BOOL_VALUE_MODEL& GetDefaultVoiceIsForced() { return defaultVoiceIsForced_; }
    BOOL_VALUE_MODEL& GetUseCurrentVoiceAsDefault() { return useCurrentVoiceAsDefault_; }
    CONFIG_BOOL_MODEL& GetOsLanguageAtStartup() { return getOsLangAtStartup_; }

private:
    // Empties both lists and what refers to their records.
    void DestroyRecords();
    // Gives the current voice's LCID to the external regional configuration.
    void TellExternalVoiceLcid() { activation_.TellExternalVoiceLcid(); }
    // The voice list's row that shows the voice; -1 when none does.
    int32_t VoiceRow(int32_t voice);
    // The models of "regional" in the order of REGIONAL_CHILDREN.
    void RegionalChildren(IMODEL* (&children)[24]);
    void PublishRegional();
    void PublishTtsManager();
    void WithdrawNodes();
    void ReadLcidEquivalences() { searches_.ReadLcidEquivalences(); }
    // Unloads an inspected record that is not active when releasing.
    template <typename RECORD>
    void Release(RECORD& record) {
        records_.Release(record);
    }
    // Reads "sound"."csv_voice_enabled" for the loading that begins.
    void ReadLoadingSettings();
    // The listings of the language and the voice folder; null when empty.
    std::unique_ptr<DIR_LISTING> ListLanguagePackages(FILESYS_ROOT& content, const WSTRING& folder);
    std::unique_ptr<DIR_LISTING> ListVoicePackages(FILESYS_ROOT& content, const WSTRING& folder);
    // The content root's directories by priority, collected once per
    // discovery.
    typedef std::map<int32_t, ROOTDIR*> ROOT_DIRECTORIES;
    // Tells the content root to take the entry's path from its newest copy.
    void PreferNewestCopy(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories, const DIR_ENTRY& entry);
    // Whether a voice package is an archive whose newest copy is taken.
    bool IsNewestCopyChosen(bool isGro, const DIR_ENTRY& entry) const;
    bool ReadLanguageCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories, const DIR_LISTING& listing,
                           const uint8_t key[16]);
    void RebuildLanguageCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories,
                              const DIR_LISTING& listing, const uint8_t key[16]);
    bool ReadVoiceCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories, const DIR_LISTING& listing,
                        const uint8_t key[16]);
    void RebuildVoiceCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories, const DIR_LISTING& listing,
                           const uint8_t key[16]);

    // The parts: the records, the searches over them, the command table
    // with the localization, and the activation; destroyed in reverse.
    REGIONAL_RECORDS records_;
    REGIONAL_SEARCHES searches_;
    REGIONAL_COMMAND_TABLE commands_;
    RECORD_LIST_MODEL<LANGUAGE_RECORD> languageList_;
    RECORD_LIST_MODEL<VOICE_RECORD> voiceList_;
    BOOL_VALUE_MODEL voicesForLang_;
    BOOL_VALUE_MODEL defaultVoiceIsForced_;
    bool csvVoicesEnabled_ = false;
    bool languagesOrdered_ = false;
    bool voicesOrdered_ = false;
    MODEL_NODE ttsManager_;
    WSTRING lastError_;
    CONFIG_BOOL_MODEL getOsLangAtStartup_;
    BOOL_VALUE_MODEL useCurrentVoiceAsDefault_;
    bool showUnsupportedVoiceBox_ = true;
    bool mustHaveLanguage_ = true;
    MODEL_NODE* regionalNode_ = nullptr;
    MODEL_NODE* soundNode_ = nullptr;
    REGIONAL_ACTIVATION activation_;
};

// Sets the record's "icon": a system icon "sys/<name>" by name, or the
// package's own image "regional/<path in the package>", registered with
// the icon manager on first use. Opens the record when needed.
void AssignFlagIcon(PACKAGE_RECORD& record, IICON_MANAGER& icons);

// The module while it lives, else null.
REGIONAL_MODULE* GetRegionalModule();
// The init hook's work: makes the module unless it exists.
void CreateRegionalModule();
// The application's clean-up: destroys the module; the pointer reads null.
void DestroyRegionalModule();
