// The one configuration read the base library needs: the text value of a
// key in a section of the merged configuration. The configuration server
// implements it; the logger's configuration reads its keys through it.
// Until the configuration server exists, the program installs one
// process-wide lookup in the slot below.
#pragma once

#include "basic/kvstring.h"

class CONFIG_TEXT_LOOKUP {
public:
    virtual ~CONFIG_TEXT_LOOKUP() = default;
    // True when the configuration holds key in section, with its text in
    // *value; otherwise false and *value unchanged (the caller's default).
    virtual bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) = 0;
};

// The process-wide lookup; null (the default) while none is installed. The
// lookup is not owned.
void SetConfigTextLookup(CONFIG_TEXT_LOOKUP* lookup);
CONFIG_TEXT_LOOKUP* GetConfigTextLookup();
