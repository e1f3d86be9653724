/*
 * Translates keys, applies replacement pairs, finds provider icons and assembles row names,
 * acquiring the service needed anew in each call. A missing service is no error: key translations
 * come out empty, aliases leave the text alone and icons are -1. BuildContentName combines the
 * other helpers.
 */
#include "ui/lists/content/content_texts.h"

#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

namespace {

std::u16string Copy(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The translation of a key that is not empty.
std::u16string TranslateKey(const char* key) {
    SERVICE_REF<ILOCALIZATION> localization;
    if (!localization.Acquire()) return std::u16string();
    return Copy(localization->TranslateOrReport(key, ILOCALIZATION::TYPE_LANGUAGE, true));
}

}  // namespace

std::u16string TranslateContentKey(const std::string& key) {
    return key.empty() ? std::u16string() : TranslateKey(key.c_str());
}

std::u16string TranslateContentKey(const std::u16string& key) {
    return key.empty() ? std::u16string() : TranslateKey(WideToLatin1(key).c_str());
}

std::u16string TranslateContentPattern(const std::string& key) {
    SERVICE_REF<ILOCALIZATION> localization;
    // The pattern itself comes back, placeholders included, so that BuildContentName can still
    // fill it.
    if (!localization.Acquire()) return std::u16string(key.begin(), key.end());
    return Copy(localization->Translate(key.c_str(), ILOCALIZATION::TYPE_LANGUAGE));
}

void ApplyContentAliases(std::u16string& text) {
    SERVICE_REF<ILOCALIZATION> localization;
    if (text.empty() || !localization.Acquire()) return;
    WSTRING wide = FromStd(text);
    localization->ApplyReplacements(wide);
    text = ToStd(wide);
}

int32_t ProviderIconId(const std::u16string& provider) {
    SERVICE_REF<IICON_MANAGER> icons;
    if (!icons.Acquire()) return -1;
    return icons->GetIconIndex(FromStd("providers/" + WideToLatin1(provider)));
}

void ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    // An empty `from` would match at each position and the loop would never end.
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        // Skips the inserted text, so that replacing "a" by "aa" comes to an end.
        at += to.size();
    }
}

std::u16string BuildContentName(const CONTENT_NAME_PARTS& parts) {
    const std::u16string region = TranslateContentKey(parts.region);
    std::u16string version = parts.version;
    ApplyContentAliases(version);
    // Only parts that are present add a placeholder: with a package and a version the key is
    // "$region$ $package$ $version$". It must be complete before it is translated, since its exact
    // spelling, spaces included, is what is looked up.
    std::string pattern = "$region$ ";
    std::u16string subregion, package, extra;
    if (!parts.subregion.empty()) {
        subregion = TranslateContentKey(parts.subregion);
        pattern += "($subregion$) ";
    }
    if (!parts.package.empty()) {
        package = TranslateContentKey(parts.package);
        pattern += "$package$ ";
    }
    if (!parts.extra.empty()) {
        extra = TranslateContentKey(parts.extra);
        pattern += "$extra$ ";
    }
    // Tested after the replacement pairs, which may have changed the version.
    if (!version.empty()) pattern += "$version$";
    std::u16string name = TranslateContentPattern(pattern);
    ReplaceAll(name, u"$region$", region);
    ReplaceAll(name, u"$subregion$", subregion);
    ReplaceAll(name, u"$package$", package);
    ReplaceAll(name, u"$extra$", extra);
    ReplaceAll(name, u"$version$", version);
    return name;
}
