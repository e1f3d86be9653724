// SAVED_SETTING: one value kept in the configuration's writable settings
// under a section and a key, so that it survives a restart.
//
// Get answers the cached value; when the merged configuration's change
// count moved since the last read, the key is read again first (under the
// configuration lock, the cached value as the default). Set writes a
// changed value through the merged view into every layer that holds the
// section (the section is made when missing; an empty key writes nothing).
//
// Main thread only: a Set from another framework thread logs
// "CRITICAL ERROR: Saved var (%s.%s) set from thread: '%s'" and ends the
// program through the fatal exit with code 1.
#pragma once

#include "basic/date_time.h"
#include "basic/kvstring.h"

#include <cstdint>

class ISYSCONFIG;
class SETTINGS_STORE;

template <typename T>
class SAVED_SETTING {
public:
    SAVED_SETTING() = default;
    virtual ~SAVED_SETTING() = default;
    SAVED_SETTING(const SAVED_SETTING&) = delete;
    SAVED_SETTING& operator=(const SAVED_SETTING&) = delete;

    // Binds the setting to the process-wide configuration server (none:
    // the value stays the default and lives in memory only) and reads it.
    void Init(const char* section, const char* key, const T& defaultValue);
    T Get();
    void Set(const T& value);

    const CSTRING& GetSection() const { return section_; }
    const CSTRING& GetKey() const { return key_; }

private:
    void Load();

    ISYSCONFIG* config_ = nullptr;
    CSTRING section_;
    CSTRING key_;
    T value_{};
    uint8_t changeCount_ = 0;
};

using SAVED_INT_SETTING = SAVED_SETTING<int32_t>;
using SAVED_INT64_SETTING = SAVED_SETTING<int64_t>;
using SAVED_DATETIME_SETTING = SAVED_SETTING<DATETIMETYPE>;

extern template class SAVED_SETTING<int32_t>;
extern template class SAVED_SETTING<int64_t>;
extern template class SAVED_SETTING<DATETIMETYPE>;
