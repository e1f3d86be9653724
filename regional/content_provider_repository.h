// CONTENT_PROVIDER_REPOSITORY: the content provider repository of the
// program, registered for ICONTENT_PROVIDER_REPOSITORY and made on its
// first lookup. It reads "config/content_providers.ini" of the root "app"
// on the first question that needs the file, and again on every later one
// while the file gave neither a tail nor a code. Main thread only.
#pragma once

#include "kvcore/interface/icontent_provider_repository.h"
#include "regional/content_provider_tables.h"

class CONTENT_PROVIDER_REPOSITORY : public ICONTENT_PROVIDER_REPOSITORY {
public:
    CSTRING GetProviderCode(const CSTRING& provider) override;
    CSTRING GetCodeValue(const CSTRING& code) override;
    CSTRING GetProviderTail(const CSTRING& provider) override;
    CSTRING GetRegionMapping(const CSTRING& mapping, const CSTRING& key) override;
    PROVIDER_FIELDS ParseProviderString(const WSTRING& text) override;

    // The split of ParseProviderString, which needs no file.
    static PROVIDER_FIELDS SplitProviderString(const WSTRING& text);

private:
    void Load();

    CONTENT_PROVIDER_TABLES tables_;
};
