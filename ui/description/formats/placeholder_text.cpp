/*
 * Cuts a text at its "$" signs and appends literal pieces and placeholders to the container in
 * reading order. Which text is read, the caller's or its whole translation, is settled before the
 * scan starts, and so is whether the pieces still need translating.
 */
#include "ui/description/formats/placeholder_text.h"

#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/formats/combined_text.h"
#include "ui/description/formats/combined_text_chunks.h"

#include <cstdint>

namespace {

void AppendPiece(COMBINED_TEXT& container, const char16_t* piece, int32_t length, ILOCALIZATION* translator) {
    // Empty pieces are normal: they arise when a placeholder opens the text or two placeholders
    // touch.
    if (length <= 0) return;
    const WSTRING text = WSTRING::ConstructFromChars(piece, length);
    if (translator == nullptr) {
        container.AppendText(text);
        return;
    }
    const char16_t* translation = translator->Translate(text, ILOCALIZATION::TYPE_LANGUAGE);
    // A piece for which Translate gives null adds nothing to the container.
    if (translation != nullptr) container.AppendText(WSTRING::ConstructCopy(translation));
}

}  // namespace

bool ParsePlaceholderText(COMBINED_TEXT& container, const WSTRING& text, bool translatePieces) {
    SERVICE_REF<ILOCALIZATION> localization;
    localization.Acquire();
    WSTRING source = text;
    bool raw = !translatePieces;
    if (localization) {
        if (const char16_t* whole = localization->TranslateOrReport(text, ILOCALIZATION::TYPE_LANGUAGE)) {
            source = WSTRING::ConstructCopy(whole);
            raw = true;
        }
    }
    ILOCALIZATION* translator = raw ? nullptr : localization.Get();

    const char16_t* chars = source.GetText();
    const int32_t length = source.GetLength();
    int32_t position = 0;
    while (position < length) {
        int32_t dollar = position;
        while (dollar < length && chars[dollar] != u'$') ++dollar;
        AppendPiece(container, chars + position, dollar - position, translator);
        if (dollar == length) break;
        // Tested before the search for a closing sign, so a placeholder cannot begin with "|". In
        // "a$|b" the sign is at 1 and reading goes on at 3.
        if (dollar + 1 < length && chars[dollar + 1] == u'|') {
            position = dollar + 2;
            continue;
        }
        int32_t closing = dollar + 1;
        while (closing < length && chars[closing] != u'$') ++closing;
        if (closing == length) return false;
        // In "100$$" the signs are at 3 and 4, so nothing lies between them and one "$" is added;
        // reading goes on at 5, the end.
        if (closing == dollar + 1) {
            container.AppendText(WSTRING::ConstructLiteral(u"$"));
        } else {
            const WSTRING spec = WSTRING::ConstructFromChars(chars + dollar + 1, closing - dollar - 1);
            // A placeholder whose model is missing leaves its place empty.
            (void)ParseViewerSpec(container, spec, raw);
        }
        position = closing + 1;
    }
    return true;
}
