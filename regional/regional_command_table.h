// REGIONAL_COMMAND_TABLE: the call models of "regional" and of
// "sound"."tts_manager", each calling its handler on the regional module,
// the localization the module holds while it lives, and the handlers that
// need nothing else: the speech test and the localization commands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "databind/call_model.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

class REGIONAL_MODULE;

class REGIONAL_COMMAND_TABLE {
public:
    // The commands in their table order.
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

    // Makes the commands on the module, then takes the localization.
    explicit REGIONAL_COMMAND_TABLE(REGIONAL_MODULE& module);
    REGIONAL_COMMAND_TABLE(const REGIONAL_COMMAND_TABLE&) = delete;
    REGIONAL_COMMAND_TABLE& operator=(const REGIONAL_COMMAND_TABLE&) = delete;

    // Null once the commands were destroyed.
    CALL_MODEL* Get(COMMAND_INDEX index) const;
    CALL_MODEL* GetVoiceForLanguage() const { return voiceForLang_.get(); }
    CALL_MODEL* GetUnlocalizeCoordinate() const { return unlocalizeGcoor_.get(); }
    // Destroys "voice_for_lang", "unlocalize_gcoor", then the table.
    void DestroyCommands();

    SERVICE_REF<ILOCALIZATION>& Localization() { return localization_; }
    void ReleaseLocalization() { localization_.Release(); }

    void StartingTest();
    void StopingTest();
    void StopTestVoice();
    // Without a localization: the key widened, nothing, 0, the text itself.
    WSTRING Localize(const CSTRING& key);
    WSTRING LocalizeVoice(const CSTRING& key);
    int32_t IsLocalizable(const CSTRING& key);
    int32_t IsVoiceLocalizable(const CSTRING& key);
    WSTRING UnlocalizeCoordinate(const WSTRING& text);

private:
    std::vector<std::unique_ptr<CALL_MODEL>> commands_;
    std::unique_ptr<CALL_MODEL> voiceForLang_;
    std::unique_ptr<CALL_MODEL> unlocalizeGcoor_;
    SERVICE_REF<ILOCALIZATION> localization_;
};
