// The typed settings getters: every subsystem reads a setting by section,
// key and a default given at the call. Each asks the configuration server
// (the lowest layer whose text converts answers) and returns the default
// while there is no server. Narrow names are widened byte by byte; keys are
// matched exactly as written, so call sites write them in lower case.
#pragma once

#include "basic/date_time.h"
#include "basic/kvstring.h"

#include <cstdint>

bool GetConfigBool(const char* section, const char* key, bool fallback);
bool GetConfigBoolW(const char16_t* section, const char16_t* key, bool fallback);
bool GetConfigBoolStr(const WSTRING& section, const WSTRING& key, bool fallback);

int32_t GetConfigInt(const char* section, const char* key, int32_t fallback);
int32_t GetConfigIntW(const char16_t* section, const char16_t* key, int32_t fallback);
int32_t GetConfigIntStr(const WSTRING& section, const WSTRING& key, int32_t fallback);

uint32_t GetConfigUInt(const char* section, const char* key, uint32_t fallback);
uint32_t GetConfigUIntStr(const WSTRING& section, const WSTRING& key, uint32_t fallback);

double GetConfigDouble(const char* section, const char* key, double fallback);
double GetConfigDoubleStr(const WSTRING& section, const WSTRING& key, double fallback);

// The empty text as the default.
WSTRING GetConfigString(const char* section, const char* key);
WSTRING GetConfigStringOr(const char* section, const char* key, const char16_t* fallback);
WSTRING GetConfigStringOrValue(const char* section, const char* key, const WSTRING& fallback);
WSTRING GetConfigStringW(const char16_t* section, const char16_t* key, const char16_t* fallback);
WSTRING GetConfigStringStr(const WSTRING& section, const WSTRING& key, const WSTRING& fallback);
// The empty text as the default.
WSTRING GetConfigStringWNoDefault(const char16_t* section, const char16_t* key);

TIMETYPE GetConfigTime(const char* section, const char* key, const TIMETYPE& fallback);
DATETYPE GetConfigDate(const char* section, const char* key, const DATETYPE& fallback);
