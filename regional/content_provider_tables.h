// CONTENT_PROVIDER_TABLES: the tables read from a content providers file.
//
// Section "providers": one key per provider, whose value lists quoted
// fields F1, F2, F3, F4, ... joined by '","' (the reader has removed the
// outer pair of quotes). The tail is what follows the first '"' ',' '"'
// (blanks allowed around the comma); F3 is the provider's code and F4 the
// code's value, the first provider with a code giving its value.
// Sections "regionmapping.<name>[.<anything>]": key to value of mapping
// <name>. Every text is kept cut to 8 bits per character.
#pragma once

#include <map>
#include <string>

#include "basic/kvstring.h"

class SETTINGS_STORE;

class CONTENT_PROVIDER_TABLES {
public:
    // Adds what the file says; a file without "providers" adds nothing.
    void Read(SETTINGS_STORE& file);
    // Nothing was read yet (no tail and no code).
    bool IsEmpty() const { return tails_.empty() && codes_.empty(); }

    CSTRING GetProviderCode(const CSTRING& provider) const;
    CSTRING GetCodeValue(const CSTRING& code) const;
    CSTRING GetProviderTail(const CSTRING& provider) const;
    CSTRING GetRegionMapping(const CSTRING& mapping, const CSTRING& key) const;

private:
    using TABLE = std::map<std::string, std::string>;

    void ReadProviders(SETTINGS_STORE& section);

    TABLE tails_;
    TABLE providers_;  // provider to its code
    TABLE codes_;      // code to its value
    std::map<std::string, TABLE> mappings_;
};
