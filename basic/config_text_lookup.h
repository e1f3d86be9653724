// The one configuration read the base library needs: the text value of a
// key in a section of the merged configuration. The configuration server
// implements it; the logger's configuration reads its keys through it.
#pragma once

#include "basic/kvstring.h"
#include "basic/slots.h"

class CONFIG_TEXT_LOOKUP {
public:
    virtual ~CONFIG_TEXT_LOOKUP() = default;
    // True when the configuration holds key in section, with its text in
    // *value; otherwise false and *value unchanged (the caller's default).
    virtual bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) = 0;
    // True when the configuration holds key in section as an integer, with
    // it in *value; otherwise false and *value unchanged. The base converts
    // the text of GetText (ParseHexOrDecimal); a layered configuration
    // overrides it so that a text that does not convert leaves the read to
    // the next layer, as its typed reads do.
    virtual bool GetInt(const WSTRING& section, const WSTRING& key, int32_t* value);
};

// The installed lookup, or null.
CONFIG_TEXT_LOOKUP* GetConfigTextLookup();

// Reads through the installed lookup. Text: false (value untouched) when no
// lookup is installed or the key is absent. Int and bool: the lookup's
// GetInt (a bool is a non-zero number), else `fallback`.
bool ReadConfigText(const char16_t* section, const char16_t* key, WSTRING* value);
int32_t ReadConfigInt(const char16_t* section, const char16_t* key, int32_t fallback);
bool ReadConfigBool(const char16_t* section, const char16_t* key, bool fallback);
