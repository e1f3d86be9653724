/*
 * Turns calls on the published models into calls on the regional module, and answers the speech
 * test and localization requests itself. The constructor fills a table indexed by COMMAND_INDEX,
 * where an entry joins a command object to the module's address and a member function. A call then
 * runs from the model through the command's Invoke to that member. The localization is held from
 * the constructor until ReleaseLocalization and tested before use, whereas the speech scheduler is
 * fetched anew by the handlers that need it.
 */
#include "regional/regional_command_table.h"

#include <utility>

#include "basic/text_types.h"
#include "kvcore/interface/ispeech_scheduler_ii.h"
#include "regional/regional_commands.h"
#include "regional/regional_module.h"

namespace {

using namespace regional_commands;
using M = REGIONAL_MODULE;

// The functor's ownership moves on into the call model, so the table has just the models to keep
// and destroy.
std::unique_ptr<CALL_MODEL> MakeCommand(std::unique_ptr<CALL_FUNCTOR> functor) {
    return std::make_unique<CALL_MODEL>(std::move(functor));
}

}  // namespace

// The module passes itself in while its own constructor still runs. This is why the commands just
// store its address and no handler is called here.
REGIONAL_COMMAND_TABLE::REGIONAL_COMMAND_TABLE(REGIONAL_MODULE& module) {
    M* const target = &module;
    // The slots must exist before they are assigned by index. A new COMMAND_INDEX entry without an
    // assignment below stays null, and Get returns null for it.
    commands_.resize(COMMAND_COUNT);
    commands_[CREATE_LANGUAGES] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::CreateLanguages));
    commands_[DROP_LANGUAGES] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::DropLanguages));
    commands_[SELECT_LANGUAGE] = MakeCommand(std::make_unique<SELECT_LANGUAGE_COMMAND<M>>(target, &M::SelectLanguageCommand));
    commands_[STORE_CURRENT_LANGUAGE] =
        MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::StoreCurrentLanguage));
    commands_[CREATE_VOICES] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::CreateVoices));
    commands_[DROP_VOICES] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::DropVoices));
    commands_[SELECT_VOICE] = MakeCommand(std::make_unique<SELECT_VOICE_COMMAND<M>>(target, &M::SelectVoiceCommand));
    commands_[SELECT_DEF_VOICE_FOR_LANG] =
        MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::SelectDefaultVoiceForLanguage));
    commands_[STARTING_TEST] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::StartingTest));
    commands_[STOPING_TEST] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::StopingTest));
    commands_[TEST_VOICE] = MakeCommand(std::make_unique<TEST_VOICE_COMMAND<M>>(target, &M::TestVoice));
    commands_[STOP_TEST_VOICE] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::StopTestVoice));
    commands_[LOCALIZE] = MakeCommand(std::make_unique<LOCALIZE_COMMAND<M>>(target, &M::Localize));
    commands_[LOCALIZE_VOICE] = MakeCommand(std::make_unique<LOCALIZE_COMMAND<M>>(target, &M::LocalizeVoice));
    commands_[IS_IT_LOCALIZABLE] = MakeCommand(std::make_unique<IS_LOCALIZABLE_COMMAND<M>>(target, &M::IsLocalizable));
    commands_[IS_IT_VOICE_LOCALIZABLE] =
        MakeCommand(std::make_unique<IS_LOCALIZABLE_COMMAND<M>>(target, &M::IsVoiceLocalizable));
    commands_[ALT_TRANSLATE] = MakeCommand(std::make_unique<TRANSLATE_COMMAND<M>>(target, &M::TranslateWithLanguage));
    commands_[ALT_FREE] = MakeCommand(std::make_unique<NO_ARGS_COMMAND<M>>(target, &M::CloseAlternativeDictionary));
    // These two live outside the table, so Get cannot reach them and they have their own getters.
    voiceForLang_ = MakeCommand(std::make_unique<VOICE_FOR_LANGUAGE_COMMAND<M>>(target, &M::VoiceForLanguageCommand));
    unlocalizeGcoor_ = MakeCommand(std::make_unique<UNLOCALIZE_COMMAND<M>>(target, &M::UnlocalizeCoordinate));

    localization_.Acquire();
}

// The cast turns a negative index into a huge one, so a single comparison rejects both ends. After
// DestroyCommands the size is 0 and the result is null for any index.
CALL_MODEL* REGIONAL_COMMAND_TABLE::Get(COMMAND_INDEX index) const {
    return static_cast<size_t>(index) < commands_.size() ? commands_[static_cast<size_t>(index)].get() : nullptr;
}

// Pointers handed out earlier by the getters dangle from here on, so the models have to be
// withdrawn from the published nodes first.
void REGIONAL_COMMAND_TABLE::DestroyCommands() {
    voiceForLang_.reset();
    unlocalizeGcoor_.reset();
    commands_.clear();
}

// Does nothing when no scheduler can be acquired. The two stopping handlers below use
// AcquireExisting instead.
void REGIONAL_COMMAND_TABLE::StartingTest() {
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.Acquire()) scheduler->StartVoiceTest();
}

void REGIONAL_COMMAND_TABLE::StopingTest() {
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.AcquireExisting()) scheduler->EndVoiceTest();
}

void REGIONAL_COMMAND_TABLE::StopTestVoice() {
    SERVICE_REF<ISPEECH_SCHEDULER_II> scheduler;
    if (scheduler.AcquireExisting()) scheduler->StopTestSample();
}

WSTRING REGIONAL_COMMAND_TABLE::Localize(const CSTRING& key) {
    if (!localization_) return WidenLatin1(key);
    return WSTRING::ConstructCopy(localization_->Translate(key.GetText(), ILOCALIZATION::TYPE_LANGUAGE));
}

WSTRING REGIONAL_COMMAND_TABLE::LocalizeVoice(const CSTRING& key) {
    // A missing localization and a key without a voice text both end as null here, so the caller
    // gets the same empty text for either.
    const char16_t* text =
        localization_ ? localization_->TranslateOrReport(key.GetText(), ILOCALIZATION::TYPE_VOICE, true) : nullptr;
    return text ? WSTRING::ConstructCopy(text) : WSTRING();
}

int32_t REGIONAL_COMMAND_TABLE::IsLocalizable(const CSTRING& key) {
    // The conditional applies to the whole && expression. What counts is that a text pointer came
    // back, so a key translated to an empty text still gives 1.
    return localization_ && localization_->TranslateOrReport(key.GetText(), ILOCALIZATION::TYPE_LANGUAGE, true) ? 1 : 0;
}

int32_t REGIONAL_COMMAND_TABLE::IsVoiceLocalizable(const CSTRING& key) {
    return localization_ && localization_->TranslateOrReport(key.GetText(), ILOCALIZATION::TYPE_VOICE, true) ? 1 : 0;
}

WSTRING REGIONAL_COMMAND_TABLE::UnlocalizeCoordinate(const WSTRING& text) {
    return localization_ ? localization_->DelocalizeCoordinateText(text) : text;
}
