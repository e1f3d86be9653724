/*
 * Holds the one regional module, publishes its models under "regional" and "sound"."tts_manager",
 * and takes them back when it is destroyed. A phase hook creates the module, whose constructor
 * just registers Init for the Startup phase. Init publishes the nodes, loads the language and the
 * voice, and then reads the LCID equivalences. Names and models are kept in parallel arrays
 * matched by position. Destruction runs the other way: the nodes are withdrawn while the commands
 * still exist, and the records go last.
 */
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
#include "regional/slots.h"

namespace {

// A function-local static is built on first use, so it does not depend on the order in which
// static objects of different source files are initialized.
std::unique_ptr<REGIONAL_MODULE>& Instance() {
    static std::unique_ptr<REGIONAL_MODULE> instance;
    return instance;
}

void CreateRegionalModuleHook(void*) { CreateRegionalModule(); }
void DestroyRegionalModuleAtShutdown() { DestroyRegionalModule(); }

HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateRegionalModuleHook, &DestroyRegionalModuleAtShutdown, 100);

// Gives null without a lookup, without a model of that name, or when the model is of another kind.
// The kind test must come before the static_cast, which checks nothing at run time.
MODEL_NODE* FindGroupNode(const char* name) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->GetModelByName(MODEL_KIND_NODE, name) : nullptr;
    return model && model->GetKind() == MODEL_KIND_NODE ? static_cast<MODEL_NODE*>(model) : nullptr;
}

}  // namespace

// Null before creation and after destruction, but also while the constructor or the destructor
// runs: the pointer is stored after construction and cleared before the object is deleted.
REGIONAL_MODULE* GetRegionalModule() { return Instance().get(); }

void CreateRegionalModule() {
    // A second call leaves the existing module alone. When memory runs out, the nothrow form gives
    // null and the instance simply stays empty.
    if (!Instance()) Instance().reset(new (std::nothrow) REGIONAL_MODULE());
}

void DestroyRegionalModule() { Instance().reset(); }

// The order must match the array in RegionalChildren, entry by entry: position 15 is
// "voice_for_lang" here and GetVoiceForLanguage() there. A shift on one side would publish models
// under wrong names.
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

// Matched by position with the array in PublishTtsManager. The spellings are the published names,
// so changing one breaks lookups that use it.
const char* const REGIONAL_MODULE::TTS_MANAGER_CHILDREN[4] = {"starting_test", "stoping_test", "test_voice",
                                                              "stop_test_voice"};

namespace {

using COMMANDS = REGIONAL_COMMAND_TABLE;

}  // namespace

// Members are initialized in the order of their declaration in the class, not of this list. The
// records, searches and commands have to be declared before activation_, which takes references
// obtained from them.
REGIONAL_MODULE::REGIONAL_MODULE()
    : searches_(records_),
      commands_(*this),
      activation_(records_, searches_, commands_.Localization()) {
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
    // Clears the shared current record just when it is this module's own, since it would dangle
    // once the records are cleared. The first test keeps two null pointers from counting as a
    // match.
    if (CurrentLanguageRecord() && GetCurrentLanguageRecord() == CurrentLanguageRecord()) SetCurrentLanguageRecord(nullptr);
    CloseAlternativeDictionary();
    commands_.ReleaseLocalization();
    // Must precede DestroyCommands: withdrawing passes the command pointers along, and these would
    // be null afterwards.
    WithdrawNodes();
    commands_.DestroyCommands();
    ttsManager_.Clear();
    GetCurrentVoiceNode().Clear();
    GetCurrentLanguageNode().Clear();
    voiceList_.Rows().clear();
    languageList_.Rows().clear();
    // Comes after the two current nodes are cleared, because they were filled from the members of
    // these records.
    records_.Clear();
    LOG(regional, 3, "Regional module destroyed");
}

void REGIONAL_MODULE::Init() {
    // Goes before the loading, as it also reads the settings for a required language, for
    // releasing records and for the voice storage.
    PublishNodes();
    // True has to mean that both a current language and a current voice exist, because both
    // records are dereferenced below without a test.
    if (LoadLanguageAndVoice()) {
        const std::string language = ToStd(CurrentLanguageRecord()->GetKey());
        const std::string voice = ToStd(CurrentVoiceRecord()->GetKey());
        LOG(regional, 3, "Current language \"%s\" (lcid %d), current voice \"%s\"", language.c_str(),
            CurrentLanguageRecord()->GetLcid(), voice.c_str());
    } else if (mustHaveLanguage_) {
        // Reached when the loading failed and a language is required. The close is a request, so
        // the rest of Init still runs; without the requirement the failure passes without a
        // message box.
        ShowMessageBox(lastError_.GetText(), u"Initialization error", 0);
        if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 1);
    }
    ReadLcidEquivalences();
    int published = 0;
    // Looks the children up by name instead of counting the SetChild calls, so the log shows how
    // many of the 24 are really there. Without the group node the count is 0.
    for (const char* name : REGIONAL_CHILDREN) {
        if (regionalNode_ && regionalNode_->FindChild(name, static_cast<int32_t>(std::strlen(name)))) ++published;
    }
    LOG(regional, 3, "Regional module ready: \"regional\" has %d children, \"sound\".\"tts_manager\" %d",
        published, soundNode_ ? ttsManager_.GetChildCount() : 0);
}

void REGIONAL_MODULE::PublishNodes() {
    mustHaveLanguage_ = GetConfigBool("local", "must_have_lang", true);
    records_.SetReleaseRecords(GetConfigBool("loading", "releaselangvoice", true));
    PublishRegional();
    PublishTtsManager();
    records_.SetVoiceStorageType(GetConfigInt("voice", "voice_storage_type", VOICE_RECORD::STORAGE_ARCHIVE));
    useCurrentVoiceAsDefault_.Set(true);
}

// The parameter is a reference to an array of exactly 24, so another size does not compile.
// Publishing and withdrawing both use this list and thus agree on names and pointers.
void REGIONAL_MODULE::RegionalChildren(IMODEL* (&children)[24]) {
    IMODEL* const models[24] = {&languageList_,
                                commands_.Get(COMMANDS::CREATE_LANGUAGES),
                                commands_.Get(COMMANDS::DROP_LANGUAGES),
                                commands_.Get(COMMANDS::SELECT_LANGUAGE),
                                commands_.Get(COMMANDS::STORE_CURRENT_LANGUAGE),
                                &voiceList_,
                                commands_.Get(COMMANDS::CREATE_VOICES),
                                commands_.Get(COMMANDS::DROP_VOICES),
                                &voicesForLang_,
                                &defaultVoiceIsForced_,
                                commands_.Get(COMMANDS::SELECT_VOICE),
                                commands_.Get(COMMANDS::SELECT_DEF_VOICE_FOR_LANG),
                                &GetCurrentLanguageNode(),
                                &GetCurrentVoiceNode(),
                                &useCurrentVoiceAsDefault_,
                                commands_.GetVoiceForLanguage(),
                                &getOsLangAtStartup_,
                                commands_.GetUnlocalizeCoordinate(),
                                commands_.Get(COMMANDS::LOCALIZE),
                                commands_.Get(COMMANDS::LOCALIZE_VOICE),
                                commands_.Get(COMMANDS::IS_IT_LOCALIZABLE),
                                commands_.Get(COMMANDS::IS_IT_VOICE_LOCALIZABLE),
                                commands_.Get(COMMANDS::ALT_TRANSLATE),
                                commands_.Get(COMMANDS::ALT_FREE)};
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
            // Skipped when the "regional" group was not found, while the configuration-bound model
            // above is initialized in either case.
            regionalNode_->SetChild(children[i], REGIONAL_CHILDREN[i]);
        }
    }
}

void REGIONAL_MODULE::PublishTtsManager() {
    soundNode_ = FindGroupNode("sound");
    if (soundNode_) soundNode_->SetChild(&ttsManager_, "tts_manager");
    IMODEL* const children[4] = {commands_.Get(COMMANDS::STARTING_TEST), commands_.Get(COMMANDS::STOPING_TEST),
                                 commands_.Get(COMMANDS::TEST_VOICE), commands_.Get(COMMANDS::STOP_TEST_VOICE)};
    // The four commands are attached to ttsManager_ even when there is no "sound" group to hold
    // it.
    for (int i = 0; i < 4; ++i) ttsManager_.SetChild(children[i], TTS_MANAGER_CHILDREN[i]);
}

void REGIONAL_MODULE::WithdrawNodes() {
    if (regionalNode_) {
        IMODEL* children[24];
        RegionalChildren(children);
        for (int i = 0; i < 24; ++i) {
            // The configuration-bound model is passed over, because PublishRegional did not attach
            // it through SetChild either.
            if (children[i] != &getOsLangAtStartup_) WithdrawGroupChild("regional", REGIONAL_CHILDREN[i], children[i]);
        }
    }
    if (soundNode_) WithdrawGroupChild("sound", "tts_manager", &ttsManager_);
    // With both pointers null, a second call does nothing.
    regionalNode_ = nullptr;
    soundNode_ = nullptr;
}
