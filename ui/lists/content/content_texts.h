// The texts of the content list: translations, the localization's
// replacement pairs, provider icons and the row name built from its parts.
// Without the localization or the icon manager the texts are empty and the
// icons -1.
#pragma once

#include <cstdint>
#include <string>

// The translation of the key in the language texts; empty when no
// dictionary has it.
std::u16string TranslateContentKey(const std::string& key);
// The same for a wide key (each character's low byte).
std::u16string TranslateContentKey(const std::u16string& key);
// The translation of a key, or the key itself when no dictionary has it
// (the localization learns such keys).
std::u16string TranslateContentPattern(const std::string& key);
// The localization's replacement pairs applied to the text.
void ApplyContentAliases(std::u16string& text);
// The icon number of "providers/<provider>" (narrowed, looked up in lower
// case); -1 when unknown.
int32_t ProviderIconId(const std::u16string& provider);

// The parts of a content's name as a record or a header text gives them.
struct CONTENT_NAME_PARTS {
    std::u16string region;
    std::u16string version;
    std::u16string subregion;
    std::u16string package;
    std::u16string extra;
};

// The name template made of the parts present ("$region$ ($subregion$)
// $package$ $extra$ $version$"), translated as a whole, with each
// placeholder replaced by its part: region, subregion, package and extra
// translated, version with the replacement pairs applied.
std::u16string BuildContentName(const CONTENT_NAME_PARTS& parts);

// Every occurrence of `from` in the text replaced by `to`.
void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to);
