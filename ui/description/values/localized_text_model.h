// LOCALIZED_TEXT_MODEL: a wide text model that reads the translation of its
// narrow key in the language dictionary, the empty text for a key without
// one (or without the localization service). Sets are ignored.
#pragma once

#include "basic/kvstring.h"
#include "basic/some_model.h"

class LOCALIZED_TEXT_MODEL : public SOME_MODEL<WSTRING, MODEL_KIND_WSTRING> {
public:
    explicit LOCALIZED_TEXT_MODEL(const CSTRING& key) : key_(key) {}

    WSTRING Get() override;
    void Set(const WSTRING&) override {}

    const CSTRING& GetKey() const { return key_; }

private:
    CSTRING key_;
};
