// IEXTERNAL_REGIONAL_CONFIG: a party outside the program (the device or a
// host program) that may impose the language and the voice as Windows
// locale identifiers, and learns which ones the program uses. The
// program's own implementation imposes nothing and ignores what it is
// told; a loadable module may register a preferred one.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IEXTERNAL_REGIONAL_CONFIG : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The imposed language's LCID, -1 for none.
    virtual int32_t GetLanguageLcid() = 0;
    // The LCID of the language now current.
    virtual void SetLanguageLcid(int32_t lcid) = 0;
    // The imposed voice's LCID, -1 for none.
    virtual int32_t GetVoiceLcid() = 0;
    virtual void SetVoiceLcid(int32_t lcid) = 0;
    // A further value of the party's; nothing in the program uses it.
    virtual int32_t GetExtraValue() = 0;
    virtual void SetExtraValue(int32_t value) = 0;
};
