/*
 * Builds lookup maps from the settings of the provider file and answers from them. Read needs the
 * "providers" section and without it takes nothing, not even the region mappings; otherwise it
 * gathers each mapping section into the table of its name. The maps hold Latin-1 text, and Read
 * adds to them without emptying them first. An unknown provider's tail is the provider itself,
 * while the other lookups give an empty string when nothing is found.
 */
#include "regional/content_provider_tables.h"

#include <vector>

#include "basic/memory.h"
#include "basic/regex.h"
#include "basic/settings_store.h"
#include "basic/text_split.h"
#include "basic/text_types.h"

namespace {

const char16_t FIELD_SEPARATOR[] = u"\",\"";
const std::string MAPPING_PREFIX = "regionmapping";
const std::string DEFAULT_MAPPING = "default";
const std::string WILDCARD_KEY = "***";

// The text as Latin-1: each character's low 8 bits.
std::string Latin1Of(const WSTRING& text) { return WideToLatin1(ToStd(text)); }

CSTRING Found(const std::map<std::string, std::string>& table, const std::string& key) {
    const auto at = table.find(key);
    return at == table.end() ? CSTRING() : FromStd(at->second);
}

// The value with every '","' made '|', split at '|' without empty parts.
std::vector<std::u16string> Fields(WSTRING text) {
    // "a","b","c","d","e" becomes "a|b|c|d|e", so the outer quotes stay on the first and last
    // parts and index 2 is a bare c.
    text.ReplaceAll(FIELD_SEPARATOR, 3, u"|", 1);
    return SplitAtAnyOf(ToStd(text), u"|");
}

// Whether the section names a region mapping ("regionmapping.<name>",
// more parts after '.' allowed), and which.
bool IsMapping(const std::string& section, std::string& name) {
    const size_t dot = section.find('.');
    if (dot == std::string::npos || section.compare(0, dot, MAPPING_PREFIX) != 0 || dot != MAPPING_PREFIX.size()) {
        return false;
    }
    const size_t end = section.find('.', dot + 1);
    // "regionmapping.eu.x" gives "eu", so it fills the same table as "regionmapping.eu".
    name = section.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
    return true;
}

}  // namespace

void CONTENT_PROVIDER_TABLES::Read(SETTINGS_STORE& file) {
    WSTRING_SET sections;
    file.ListSubSectionNames(sections);
    const WSTRING providers = WSTRING::ConstructLiteral(u"providers");
    if (sections.count(providers) == 0) return;
    if (SETTINGS_STORE* section = file.GetSubSection(providers, true)) ReadProviders(*section);

    for (const WSTRING& name : sections) {
        std::string mapping;
        if (!IsMapping(Latin1Of(name), mapping)) continue;
        SETTINGS_STORE* section = file.GetSubSection(name, true);
        if (!section) continue;
        TABLE& table = mappings_[mapping];
        WSTRING_SET keys;
        section->ListValueNames(keys);
        for (const WSTRING& key : keys) {
            WSTRING value;
            if (section->GetString(key, value)) table[Latin1Of(key)] = Latin1Of(value);
        }
    }
}

void CONTENT_PROVIDER_TABLES::ReadProviders(SETTINGS_STORE& section) {
    REGEX tail;
    tail.Compile(WSTRING_REF(u"\"[ ]*,[ ]*\"(.*)"), 0);
    WSTRING_SET keys;
    section.ListValueNames(keys);
    for (const WSTRING& key : keys) {
        WSTRING value;
        if (!section.GetString(key, value)) continue;
        const std::string provider = Latin1Of(key);
        // Group 1 is what follows the first quote, comma, quote, with blanks around the comma
        // allowed: "a","b","c" has the tail b","c". It is stored before the fields are counted, so
        // a value with too few fields for a code can still have a tail.
        if (REGEX_MATCH* match = tail.Find(value)) {
            tails_[provider] = Latin1Of(value.Mid(match->groupStart[1], match->groupLength[1]));
            FreeMemory(match);
        }
        const std::vector<std::u16string> fields = Fields(value);
        if (fields.size() < 4) continue;
        const std::string code = WideToLatin1(fields[2]);
        // A code shared by several providers keeps the first value read for it, while each of
        // those providers is still linked to the code.
        codes_.emplace(code, WideToLatin1(fields[3]));
        providers_.emplace(provider, code);
    }
}

CSTRING CONTENT_PROVIDER_TABLES::GetProviderCode(const CSTRING& provider) const {
    return Found(providers_, ToStd(provider));
}

CSTRING CONTENT_PROVIDER_TABLES::GetCodeValue(const CSTRING& code) const { return Found(codes_, ToStd(code)); }

CSTRING CONTENT_PROVIDER_TABLES::GetProviderTail(const CSTRING& provider) const {
    const auto at = tails_.find(ToStd(provider));
    return at == tails_.end() ? provider : FromStd(at->second);
}

// Tries the key in the named mapping, then in "default", then "***" in "default"; an unknown
// mapping name starts at "default". The fallback to "***" looks in "default" alone, not in the
// named mapping.
CSTRING CONTENT_PROVIDER_TABLES::GetRegionMapping(const CSTRING& mapping, const CSTRING& key) const {
    const auto defaults = mappings_.find(DEFAULT_MAPPING);
    auto named = mappings_.find(ToStd(mapping));
    if (named == mappings_.end()) named = defaults;
    if (named != mappings_.end()) {
        const auto value = named->second.find(ToStd(key));
        if (value != named->second.end()) return FromStd(value->second);
    }
    if (defaults == mappings_.end()) return CSTRING();
    const auto value = defaults->second.find(ToStd(key));
    if (value != defaults->second.end()) return FromStd(value->second);
    return Found(defaults->second, WILDCARD_KEY);
}
