// REGIONAL_ACTIVATION: making a language or a voice of the regional
// module's records current and switching between them. A current package
// is mounted into the "app" root in front of the program's files, its
// members are shown as "regional"."current_language" or
// "regional"."current_voice", and the localization loads its texts again.
// Also remembers whether the loading had to fall back to the default
// language or to another voice.
#pragma once

#include <cstdint>

#include "databind/model_node.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

class LANGUAGE_RECORD;
class VOICE_RECORD;
class REGIONAL_RECORDS;
class REGIONAL_SEARCHES;

class REGIONAL_ACTIVATION {
public:
    REGIONAL_ACTIVATION(REGIONAL_RECORDS& records, REGIONAL_SEARCHES& searches,
                        SERVICE_REF<ILOCALIZATION>& localization);
    REGIONAL_ACTIVATION(const REGIONAL_ACTIVATION&) = delete;
    REGIONAL_ACTIVATION& operator=(const REGIONAL_ACTIVATION&) = delete;

    // Mounts the record's package into "app" at "debug"."langzip_order".
    bool MountLanguage(LANGUAGE_RECORD& record);
    bool ActivateLanguage(int32_t index);
    bool SwitchLanguage(int32_t index, bool apply);
    // The branding texts as replacements of the localization.
    void ApplyBranding();
    bool GetDefaultLanguageUsed() const { return defaultLanguageUsed_; }
    void SetDefaultLanguageUsed(bool used) { defaultLanguageUsed_ = used; }

    // Mounts the package, loads the text rules and sets the sound system's
    // compressor for the voice's kind of speech.
    bool ActivateVoice(VOICE_RECORD& record);
    // Activates the voice and hands it to the speech scheduler (when one
    // is registered) for channel "default"; a refusal undoes the
    // activation.
    bool MakeVoiceCurrent(int32_t index);
    // index -1: the voice of the language (-1: the current one). The
    // previous voice comes back when the new one cannot be made current.
    // False when nothing was to be switched.
    bool SwitchVoice(int32_t index, int32_t languageIndex, bool force);
    bool GetVoiceFallbackUsed() const { return voiceFallbackUsed_; }
    void SetVoiceFallbackUsed(bool used) { voiceFallbackUsed_ = used; }
    // Gives the current voice's LCID to the external regional configuration.
    void TellExternalVoiceLcid();

    MODEL_NODE& GetCurrentLanguageNode() { return currentLanguageNode_; }
    MODEL_NODE& GetCurrentVoiceNode() { return currentVoiceNode_; }

private:
    REGIONAL_RECORDS& records_;
    REGIONAL_SEARCHES& searches_;
    SERVICE_REF<ILOCALIZATION>& localization_;
    MODEL_NODE currentLanguageNode_;
    MODEL_NODE currentVoiceNode_;
    // "debug"."langzip_order", read at the first mount; -1 before.
    int32_t langzipOrder_ = -1;
    bool defaultLanguageUsed_ = false;
    bool voiceFallbackUsed_ = false;
};
