/*
 * Keeps no copy of the translation: each Get acquires the localization service, looks the key up
 * again and returns its own copy.
 */
#include "ui/description/values/localized_text_model.h"

#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

WSTRING LOCALIZED_TEXT_MODEL::Get() {
    SERVICE_REF<ILOCALIZATION> localization;
    if (!localization.Acquire()) return WSTRING();
    const char16_t* text = localization->Translate(key_.GetText(), ILOCALIZATION::TYPE_LANGUAGE);
    return text != nullptr ? WSTRING::ConstructCopy(text) : WSTRING();
}
