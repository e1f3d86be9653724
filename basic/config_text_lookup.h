// The one configuration read the base library needs: the text value of a
// key in a section of the merged configuration. The configuration server
// implements it; the logger's configuration reads its keys through it.
#pragma once

#include "basic/kvstring.h"

class CONFIG_TEXT_LOOKUP {
public:
    virtual ~CONFIG_TEXT_LOOKUP() = default;
    // True when the configuration holds key in section, with its text in
    // *value; otherwise false and *value unchanged (the caller's default).
    virtual bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) = 0;
};
