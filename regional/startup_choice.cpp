// The start-up choice of language and voice: the choice stored in
// "regional" combined with what the external regional configuration
// imposes.
#include <string>

#include "basic/text_types.h"
#include "config/config_getters.h"
#include "kvcore/interface/iexternal_regional_config.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_module.h"

namespace {

// The imposed LCID of the party, -1 for none.
int32_t ExternalLcid(bool voice) {
    // -1 stands both for no implementation and for one that imposes nothing, so callers need a
    // single test.
    SERVICE_REF<IEXTERNAL_REGIONAL_CONFIG> external;
    if (!external.Acquire()) return -1;
    return voice ? external->GetVoiceLcid() : external->GetLanguageLcid();
}

bool SameKey(const CSTRING& a, const CSTRING& b) { return ToStd(a) == ToStd(b); }

}  // namespace

int32_t REGIONAL_MODULE::StartupLanguage() {
    const int32_t external = ExternalLcid(false);
    const CSTRING key = WideToLatin1(GetConfigString("regional", "language_key"));
    const uint32_t lcid = GetConfigUInt("regional", "language_lcid", 0);
    const WSTRING hint = GetConfigString("regional", "lang_path_hint");
    int32_t result = -1;
    if (!hint.IsEmpty()) {
        const int32_t found = FindLanguageByPath(hint);
        if (LANGUAGE_RECORD* record = GetLanguage(found)) {
            record->EnsureLoaded();
            // A path alone is not enough: the record there must also have the stored key in the
            // same letter case and the stored LCID, where 0 means that none was stored.
            if (SameKey(record->GetKey(), key) && (lcid == 0 || static_cast<uint32_t>(record->GetLcid()) == lcid)) {
                result = found;
            }
        }
    }
    if (result == -1) {
        // The LCID goes before the key; the key is used only when the LCID is 0 or finds nothing.
        if (lcid != 0) result = FindLanguageByLcid(lcid);
        if (result == -1 && !key.IsEmpty()) result = FindLanguageByKey(key);
    }
    // An imposed LCID wins over the stored choice and is written to the settings through
    // SelectLanguage, but only when a listed language has it; otherwise the stored choice stays.
    if (external != -1 && getOsLangAtStartup_.Get()) {
        LANGUAGE_RECORD* chosen = GetLanguage(result);
        if (chosen) chosen->EnsureLoaded();
        if (!chosen || chosen->GetLcid() != external) {
            const int32_t imposed = FindLanguageByLcid(static_cast<uint32_t>(external));
            if (imposed != -1) {
                SelectLanguage(imposed);
                result = imposed;
            }
        }
    }
    return result;
}

int32_t REGIONAL_MODULE::StartupVoice() {
    const int32_t external = ExternalLcid(true);
    int32_t result = -1;
    // When forcing is on and an LCID is imposed, the stored voice is not read, result stays -1 and
    // the imposed LCID alone decides below.
    if (external == -1 || !GetConfigBool("regional", "force_external_voice_lcid", false)) {
        const CSTRING key = WideToLatin1(GetConfigString("regional", "voice_key"));
        const WSTRING hint = GetConfigString("regional", "voice_path_hint");
        const int32_t found = hint.IsEmpty() ? -1 : FindVoiceByPath(hint);
        VOICE_RECORD* record = GetVoice(found);
        if (record) record->EnsureLoaded();
        if (record && SameKey(record->GetKey(), key)) {
            result = found;
            defaultVoiceIsForced_.Set(true);
        } else {
            result = FindVoiceByKey(key);
        }
    }
    if (external != -1) {
        VOICE_RECORD* chosen = GetVoice(result);
        if (chosen) chosen->EnsureLoaded();
        if (!chosen || chosen->GetLcid() != external) {
            // A failed search replaces the stored choice with -1 here, unlike for the language;
            // LoadLanguageAndVoice then goes through its own fall-backs.
            result = FindVoiceByLcid(static_cast<uint32_t>(external), false);
        }
    }
    return result;
}
