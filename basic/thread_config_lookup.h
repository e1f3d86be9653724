// THREAD_CONFIG_LOOKUP: the one thing a thread reads from its configuration
// section ("thread." plus its lower-case name): a text value by key. The
// configuration server's sections provide it; tests plug in a table.
#pragma once

class WSTRING;

class THREAD_CONFIG_LOOKUP {
public:
    virtual ~THREAD_CONFIG_LOOKUP() = default;
    // The text of value `key` of this section; false when there is none.
    virtual bool GetString(const char16_t* key, WSTRING* value) const = 0;
};
