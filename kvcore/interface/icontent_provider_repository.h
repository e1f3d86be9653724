// ICONTENT_PROVIDER_REPOSITORY: what "config/content_providers.ini" of the
// application root says about content providers: the codes of a
// provider's entry, the rest of its entry, named region mappings, and the
// split of a provider string. The file is read on the first question that
// needs it; while it cannot be read every such question tries again.
#pragma once

#include <array>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ICONTENT_PROVIDER_REPOSITORY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The nine fields of a provider string.
    using PROVIDER_FIELDS = std::array<WSTRING, 9>;

    // The provider's third field; empty when the provider is unknown.
    virtual CSTRING GetProviderCode(const CSTRING& provider) = 0;
    // The fourth field of the first provider with this third field; empty
    // when none has it.
    virtual CSTRING GetCodeValue(const CSTRING& code) = 0;
    // The provider's entry after its first field; the provider itself when
    // it is unknown.
    virtual CSTRING GetProviderTail(const CSTRING& provider) = 0;
    // The key's value in the named mapping, else in mapping "default",
    // else the "***" value of "default"; empty when none of them exists.
    virtual CSTRING GetRegionMapping(const CSTRING& mapping, const CSTRING& key) = 0;
    // "[id]f1|f2|...|f9" (a line feed written as the three characters
    // "\\n" separates like '|'): id, f1, f2, f3, f5 ... f9. Without ']' at
    // a place after the first character, or with fewer than nine fields:
    // "zep" and eight empty texts.
    virtual PROVIDER_FIELDS ParseProviderString(const WSTRING& text) = 0;
};
