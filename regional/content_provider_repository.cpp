/*
 * Answers provider questions from tables filled on demand, and splits provider strings without
 * them. The four lookups each call Load before asking tables_, so callers need no setup call;
 * splitting a provider string touches no member and works at any time. A static registration makes
 * the class available under its interface name.
 */
#include "regional/content_provider_repository.h"

#include <memory>
#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/sysconfig.h"

namespace {

class CONTENT_PROVIDER_REPOSITORY_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CONTENT_PROVIDER_REPOSITORY(); }
};

CONTENT_PROVIDER_REPOSITORY_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ICONTENT_PROVIDER_REPOSITORY::NAME(), "CONTENT_PROVIDER_REPOSITORY", 2);

constexpr size_t FIELD_COUNT = 9;

}  // namespace

void CONTENT_PROVIDER_REPOSITORY::Load() {
    // Without the configuration or the file the tables stay empty, so the lookup answers from
    // empty tables and the next one tries again.
    if (!tables_.IsEmpty()) return;
    SYSCONFIG* config = GetSysConfig();
    if (!config) return;
    // Case kept: provider keys and mapping names are looked up exactly.
    std::unique_ptr<CONFIG_FILE> file(config->LoadFile(
        CSTRING::ConstructLiteral("app"), WSTRING::ConstructLiteral(u"config/content_providers.ini"), false, true,
        false));
    if (file) tables_.Read(*file);
}

CSTRING CONTENT_PROVIDER_REPOSITORY::GetProviderCode(const CSTRING& provider) {
    Load();
    return tables_.GetProviderCode(provider);
}

CSTRING CONTENT_PROVIDER_REPOSITORY::GetCodeValue(const CSTRING& code) {
    Load();
    return tables_.GetCodeValue(code);
}

CSTRING CONTENT_PROVIDER_REPOSITORY::GetProviderTail(const CSTRING& provider) {
    Load();
    return tables_.GetProviderTail(provider);
}

CSTRING CONTENT_PROVIDER_REPOSITORY::GetRegionMapping(const CSTRING& mapping, const CSTRING& key) {
    Load();
    return tables_.GetRegionMapping(mapping, key);
}

ICONTENT_PROVIDER_REPOSITORY::PROVIDER_FIELDS CONTENT_PROVIDER_REPOSITORY::ParseProviderString(const WSTRING& text) {
    return SplitProviderString(text);
}

ICONTENT_PROVIDER_REPOSITORY::PROVIDER_FIELDS CONTENT_PROVIDER_REPOSITORY::SplitProviderString(const WSTRING& text) {
    const std::u16string whole = ToStd(text);
    const size_t bracket = whole.find(u']');
    WSTRING separated = FromStd(bracket == std::u16string::npos ? whole : whole.substr(bracket + 1));
    // The literal is three characters, two backslashes and an n, which matches the length passed.
    separated.ReplaceAll(u"\\\\n", 3, u"|", 1);
    const std::u16string rest = ToStd(separated);
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = rest.find(u'|', start);
        // Empty parts are kept so that positions hold: "a||c" gives "a", "" and "c", and nine
        // parts need eight separators.
        parts.push_back(rest.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }

    PROVIDER_FIELDS fields;
    // A bracket at 0 is refused too, since bracket - 1 would wrap to the largest size and take in
    // the rest of the text.
    if (parts.size() < FIELD_COUNT || bracket == std::u16string::npos || bracket == 0) {
        fields[0] = WSTRING::ConstructLiteral(u"zep");
        return fields;
    }
    // "[x]a|b|c|d|e|f|g|h|i" gives x, a, b, c, then e to i: parts[3] is not carried over, and
    // parts after the ninth are ignored.
    fields[0] = FromStd(whole.substr(1, bracket - 1));
    for (size_t i = 0; i < 3; ++i) fields[1 + i] = FromStd(parts[i]);
    for (size_t i = 4; i < FIELD_COUNT; ++i) fields[i] = FromStd(parts[i]);
    return fields;
}
