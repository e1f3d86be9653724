// What the device library gets from ZEP_Init: reading and writing the
// system's configuration. Section, key and text are the library's own
// zero-terminated wide texts; each call copies them.
#pragma once

#include <cstdint>

class ZEPHAL_CONFIG_ACCESS {
public:
    virtual ~ZEPHAL_CONFIG_ACCESS() = default;
    virtual int32_t GetBool(const char16_t* section, const char16_t* key, int32_t fallback) = 0;
    virtual int32_t GetInt(const char16_t* section, const char16_t* key, int32_t fallback) = 0;
    virtual uint32_t GetUInt(const char16_t* section, const char16_t* key, uint32_t fallback) = 0;
    virtual int64_t GetInt64(const char16_t* section, const char16_t* key, int64_t fallback) = 0;
    // Copies the value (or `fallback`) with its terminator into `buffer`,
    // which holds 260 wide characters; a longer value is cut. Returns 1.
    virtual int32_t GetString(char16_t* buffer, const char16_t* section, const char16_t* key,
                              const char16_t* fallback) = 0;
    virtual void SetBool(const char16_t* section, const char16_t* key, int32_t value) = 0;
    virtual void SetInt(const char16_t* section, const char16_t* key, int32_t value) = 0;
    virtual void SetUInt(const char16_t* section, const char16_t* key, uint32_t value) = 0;
    virtual void SetInt64(const char16_t* section, const char16_t* key, uint32_t low, uint32_t high) = 0;
    virtual void SetString(const char16_t* section, const char16_t* key, const char16_t* text) = 0;
};
