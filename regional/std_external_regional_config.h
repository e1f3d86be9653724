// STD_EXTERNAL_REGIONAL_CONFIG: the program's own external regional
// configuration, chosen last (preference class 3): nothing is imposed and
// what it is told is ignored. Stateless.
#pragma once

#include "kvcore/interface/iexternal_regional_config.h"

class STD_EXTERNAL_REGIONAL_CONFIG : public IEXTERNAL_REGIONAL_CONFIG {
public:
    int32_t GetLanguageLcid() override { return -1; }
    void SetLanguageLcid(int32_t) override {}
    int32_t GetVoiceLcid() override { return -1; }
    void SetVoiceLcid(int32_t) override {}
    int32_t GetExtraValue() override { return -1; }
    void SetExtraValue(int32_t) override {}
};
