#include "regional/regional_module.h"

#include <cstring>
#include <string>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/config_tree_node.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "regional/regional_commands.h"
#include "regional/slots.h"

namespace {

using namespace regional_commands;

std::unique_ptr<REGIONAL_MODULE>& Instance() {
    static std::unique_ptr<REGIONAL_MODULE> instance;
    return instance;
}

void CreateRegionalModuleHook(void*) { CreateRegionalModule(); }
void DestroyRegionalModuleAtShutdown() { DestroyRegionalModule(); }

HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateRegionalModuleHook, &DestroyRegionalModuleAtShutdown, 100);

MODEL_NODE* FindGroupNode(const char* name) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->GetModelByName(MODEL_KIND_NODE, name) : nullptr;
    return model && model->GetKind() == MODEL_KIND_NODE ? static_cast<MODEL_NODE*>(model) : nullptr;
}

}  // namespace

REGIONAL_MODULE* GetRegionalModule() { return Instance().get(); }

void CreateRegionalModule() {
    if (!Instance()) Instance().reset(new (std::nothrow) REGIONAL_MODULE());
}

void DestroyRegionalModule() { Instance().reset(); }

const char* const REGIONAL_MODULE::REGIONAL_CHILDREN[24] = {
    "languages",         "create_languages",  "drop_languages",
    "select_language",   "store_current_language", "voices",
    "create_voices",     "drop_voices",       "voices_for_lang",
    "default_voice_is_forced", "select_voice", "select_def_voice_for_lang",
    "current_language",  "current_voice",     "use_current_voice_as_default",
    "voice_for_lang",    "get_oslang_at_startup", "unlocalize_gcoor",
    "localize",          "localize_voice",    "is_it_localizable",
    "is_it_voice_localizable", "alt_translate", "alt_free",
};

const char* const REGIONAL_MODULE::TTS_MANAGER_CHILDREN[4] = {"starting_test", "stoping_test", "test_voice",
                                                              "stop_test_voice"};

namespace {

// The commands in their table order; the index of each in commands_.
enum COMMAND_INDEX {
    CREATE_LANGUAGES,
    DROP_LANGUAGES,
    SELECT_LANGUAGE,
    STORE_CURRENT_LANGUAGE,
    CREATE_VOICES,
    DROP_VOICES,
    SELECT_VOICE,
    SELECT_DEF_VOICE_FOR_LANG,
    STARTING_TEST,
    STOPING_TEST,
    TEST_VOICE,
    STOP_TEST_VOICE,
    LOCALIZE,
    LOCALIZE_VOICE,
    IS_IT_LOCALIZABLE,
    IS_IT_VOICE_LOCALIZABLE,
    ALT_TRANSLATE,
    ALT_FREE,
    COMMAND_COUNT
};

using M = REGIONAL_MODULE;

}  // namespace

REGIONAL_MODULE::REGIONAL_MODULE() {
    commands_.resize(COMMAND_COUNT);
    commands_[CREATE_LANGUAGES] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::CreateLanguages));
    commands_[DROP_LANGUAGES] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::DropLanguages));
    commands_[SELECT_LANGUAGE] = Command(std::make_unique<SELECT_LANGUAGE_COMMAND<M>>(this, &M::SelectLanguageCommand));
    commands_[STORE_CURRENT_LANGUAGE] =
        Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::StoreCurrentLanguage));
    commands_[CREATE_VOICES] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::CreateVoices));
    commands_[DROP_VOICES] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::DropVoices));
    commands_[SELECT_VOICE] = Command(std::make_unique<SELECT_VOICE_COMMAND<M>>(this, &M::SelectVoiceCommand));
    commands_[SELECT_DEF_VOICE_FOR_LANG] =
        Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::SelectDefaultVoiceForLanguage));
    commands_[STARTING_TEST] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::StartingTest));
    commands_[STOPING_TEST] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::StopingTest));
    commands_[TEST_VOICE] = Command(std::make_unique<TEST_VOICE_COMMAND<M>>(this, &M::TestVoice));
    commands_[STOP_TEST_VOICE] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::StopTestVoice));
    commands_[LOCALIZE] = Command(std::make_unique<LOCALIZE_COMMAND<M>>(this, &M::Localize));
    commands_[LOCALIZE_VOICE] = Command(std::make_unique<LOCALIZE_COMMAND<M>>(this, &M::LocalizeVoice));
    commands_[IS_IT_LOCALIZABLE] = Command(std::make_unique<IS_LOCALIZABLE_COMMAND<M>>(this, &M::IsLocalizable));
    commands_[IS_IT_VOICE_LOCALIZABLE] =
        Command(std::make_unique<IS_LOCALIZABLE_COMMAND<M>>(this, &M::IsVoiceLocalizable));
    commands_[ALT_TRANSLATE] = Command(std::make_unique<TRANSLATE_COMMAND<M>>(this, &M::TranslateWithLanguage));
    commands_[ALT_FREE] = Command(std::make_unique<NO_ARGS_COMMAND<M>>(this, &M::CloseAlternativeDictionary));
    voiceForLang_ = Command(std::make_unique<VOICE_FOR_LANGUAGE_COMMAND<M>>(this, &M::VoiceForLanguageCommand));
    unlocalizeGcoor_ = Command(std::make_unique<UNLOCALIZE_COMMAND<M>>(this, &M::UnlocalizeCoordinate));

    localization_.Acquire();

    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        // Released by the director once it ran. A close before Startup skips
        // it; the module then lives on until the single-threaded clean-up,
        // after the walk passed Startup for good.
        const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER released;
        director->RegisterPhaseCallback(&released, NewCallback(this, &REGIONAL_MODULE::Init), &startup);
    }
}

REGIONAL_MODULE::~REGIONAL_MODULE() {
    if (CurrentLanguageRecord() && GetCurrentLanguageRecord() == CurrentLanguageRecord()) SetCurrentLanguageRecord(nullptr);
    CloseAlternativeDictionary();
    localization_.Release();
    WithdrawNodes();
    voiceForLang_.reset();
    unlocalizeGcoor_.reset();
    commands_.clear();
    ttsManager_.Clear();
    currentVoiceNode_.Clear();
    currentLanguageNode_.Clear();
    voiceList_.Rows().clear();
    languageList_.Rows().clear();
    voices_.clear();
    languages_.clear();
    lcidEquivalences_.clear();
    LOG(regional, 3, "Regional module destroyed");
}

std::unique_ptr<CALL_MODEL> REGIONAL_MODULE::Command(std::unique_ptr<CALL_FUNCTOR> functor) {
    return std::make_unique<CALL_MODEL>(std::move(functor));
}

void REGIONAL_MODULE::Init() {
    PublishNodes();
    if (LoadLanguageAndVoice()) {
        const std::string language = ToStd(CurrentLanguageRecord()->GetKey());
        const std::string voice = ToStd(CurrentVoiceRecord()->GetKey());
        LOG(regional, 3, "Current language \"%s\" (lcid %d), current voice \"%s\"", language.c_str(),
            CurrentLanguageRecord()->GetLcid(), voice.c_str());
    } else if (mustHaveLanguage_) {
        ShowMessageBox(lastError_.GetText(), u"Initialization error", 0);
        if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 1);
    }
    ReadLcidEquivalences();
    int published = 0;
    for (const char* name : REGIONAL_CHILDREN) {
        if (regionalNode_ && regionalNode_->FindChild(name, static_cast<int32_t>(std::strlen(name)))) ++published;
    }
    LOG(regional, 3, "Regional module ready: \"regional\" has %d children, \"sound\".\"tts_manager\" %d",
        published, soundNode_ ? ttsManager_.GetChildCount() : 0);
}

void REGIONAL_MODULE::PublishNodes() {
    mustHaveLanguage_ = GetConfigBool("local", "must_have_lang", true);
    releaseRecords_ = GetConfigBool("loading", "releaselangvoice", true);
    PublishRegional();
    PublishTtsManager();
    voiceStorageType_ = GetConfigInt("voice", "voice_storage_type", VOICE_RECORD::STORAGE_ARCHIVE);
    for (const std::unique_ptr<VOICE_RECORD>& voice : voices_) voice->SetStorageType(voiceStorageType_);
    useCurrentVoiceAsDefault_.Set(true);
}

void REGIONAL_MODULE::RegionalChildren(IMODEL* (&children)[24]) {
    IMODEL* const models[24] = {&languageList_,
                                commands_[CREATE_LANGUAGES].get(),
                                commands_[DROP_LANGUAGES].get(),
                                commands_[SELECT_LANGUAGE].get(),
                                commands_[STORE_CURRENT_LANGUAGE].get(),
                                &voiceList_,
                                commands_[CREATE_VOICES].get(),
                                commands_[DROP_VOICES].get(),
                                &voicesForLang_,
                                &defaultVoiceIsForced_,
                                commands_[SELECT_VOICE].get(),
                                commands_[SELECT_DEF_VOICE_FOR_LANG].get(),
                                &currentLanguageNode_,
                                &currentVoiceNode_,
                                &useCurrentVoiceAsDefault_,
                                voiceForLang_.get(),
                                &getOsLangAtStartup_,
                                unlocalizeGcoor_.get(),
                                commands_[LOCALIZE].get(),
                                commands_[LOCALIZE_VOICE].get(),
                                commands_[IS_IT_LOCALIZABLE].get(),
                                commands_[IS_IT_VOICE_LOCALIZABLE].get(),
                                commands_[ALT_TRANSLATE].get(),
                                commands_[ALT_FREE].get()};
    for (int i = 0; i < 24; ++i) children[i] = models[i];
}

void REGIONAL_MODULE::PublishRegional() {
    regionalNode_ = FindGroupNode("regional");
    IMODEL* children[24];
    RegionalChildren(children);
    for (int i = 0; i < 24; ++i) {
        if (children[i] == &getOsLangAtStartup_) {
            // The configuration-bound model enters itself under "regional".
            if (!getOsLangAtStartup_.IsBound()) getOsLangAtStartup_.Init("regional", "get_oslang_at_startup", true);
        } else if (regionalNode_) {
            regionalNode_->SetChild(children[i], REGIONAL_CHILDREN[i]);
        }
    }
}

void REGIONAL_MODULE::PublishTtsManager() {
    soundNode_ = FindGroupNode("sound");
    if (soundNode_) soundNode_->SetChild(&ttsManager_, "tts_manager");
    IMODEL* const children[4] = {commands_[STARTING_TEST].get(), commands_[STOPING_TEST].get(),
                                 commands_[TEST_VOICE].get(), commands_[STOP_TEST_VOICE].get()};
    for (int i = 0; i < 4; ++i) ttsManager_.SetChild(children[i], TTS_MANAGER_CHILDREN[i]);
}

void REGIONAL_MODULE::WithdrawNodes() {
    if (regionalNode_) {
        IMODEL* children[24];
        RegionalChildren(children);
        for (int i = 0; i < 24; ++i) {
            if (children[i] != &getOsLangAtStartup_) WithdrawGroupChild("regional", REGIONAL_CHILDREN[i], children[i]);
        }
    }
    if (soundNode_) WithdrawGroupChild("sound", "tts_manager", &ttsManager_);
    regionalNode_ = nullptr;
    soundNode_ = nullptr;
}

void REGIONAL_MODULE::ReadLcidEquivalences() {
    lcidEquivalences_.clear();
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    CONFIG_TREE_GUARD tree = config->LockTree();
    SETTINGS_STORE* section = tree.GetRoot() ? tree.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"lcid_equivalences"), false) : nullptr;
    if (!section) return;
    WSTRING_SET keys;
    section->ListValueNames(keys);
    for (const WSTRING& key : keys) {
        lcidEquivalences_.emplace_back();
        WSTRING value;
        section->GetString(key, value);
        const std::u16string text = ToStd(value);
        size_t start = 0;
        while (start <= text.size()) {
            size_t comma = text.find(u',', start);
            if (comma == std::u16string::npos) comma = text.size();
            int32_t lcid = 0;
            if (FromStd(text.substr(start, comma - start)).ToInt(&lcid, 10)) {
                lcidEquivalences_.back().insert(static_cast<uint32_t>(lcid));
            }
            start = comma + 1;
        }
    }
}
