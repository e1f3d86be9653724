/*
 * Answers typed settings reads by fetching the configuration server on each call and passing the
 * names on to its method for that type. With no server, the caller's fallback comes straight back,
 * or an empty string where the getter takes none. No state is kept between calls here, so a read
 * made before the server exists does not affect later ones. The variants of one type differ in how
 * they take their names and, for strings, the fallback.
 */
#include "config/config_getters.h"

#include "basic/text_types.h"
#include "config/sysconfig.h"

#include <cstring>

namespace {

// A zero-terminated wide text as a string for one call; null is empty.
WSTRING WStringOf(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

}  // namespace

// The names are widened only once a server is known, so without one the section and key are not
// looked at.
bool GetConfigBool(const char* section, const char* key, bool fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetBool(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}

// The 16-bit pointers go on unchanged to the server's own GetBoolW, so no strings are built here.
bool GetConfigBoolW(const char16_t* section, const char16_t* key, bool fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetBoolW(section, key, fallback) : fallback;
}

bool GetConfigBoolStr(const WSTRING& section, const WSTRING& key, bool fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetBool(section, key, fallback) : fallback;
}

int32_t GetConfigInt(const char* section, const char* key, int32_t fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetInt(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}

int32_t GetConfigIntW(const char16_t* section, const char16_t* key, int32_t fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetIntW(section, key, fallback) : fallback;
}

int32_t GetConfigIntStr(const WSTRING& section, const WSTRING& key, int32_t fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetInt(section, key, fallback) : fallback;
}

uint32_t GetConfigUInt(const char* section, const char* key, uint32_t fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetUInt(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}

uint32_t GetConfigUIntStr(const WSTRING& section, const WSTRING& key, uint32_t fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetUInt(section, key, fallback) : fallback;
}

double GetConfigDouble(const char* section, const char* key, double fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetDouble(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}

double GetConfigDoubleStr(const WSTRING& section, const WSTRING& key, double fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetDouble(section, key, fallback) : fallback;
}

// An empty answer does not tell a missing server from the empty default handed to it; a caller
// that must know passes a recognisable fallback to GetConfigStringOr.
WSTRING GetConfigString(const char* section, const char* key) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetString(WidenLatin1(section), WidenLatin1(key), WSTRING()) : WSTRING();
}

WSTRING GetConfigStringOr(const char* section, const char* key, const char16_t* fallback) {
    // Made into a string up front because both outcomes need it: as the server's default and as
    // the result without a server.
    const WSTRING value = WSTRING::ConstructCopy(fallback);
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetString(WidenLatin1(section), WidenLatin1(key), value) : value;
}

WSTRING GetConfigStringOrValue(const char* section, const char* key, const WSTRING& fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetString(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}

// Unlike the wide bool and int getters, this one goes through the server's GetString, so the names
// become temporary strings that last until the return expression ends.
WSTRING GetConfigStringW(const char16_t* section, const char16_t* key, const char16_t* fallback) {
    const WSTRING value = WSTRING::ConstructCopy(fallback);
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetString(WStringOf(section), WStringOf(key), value) : value;
}

WSTRING GetConfigStringStr(const WSTRING& section, const WSTRING& key, const WSTRING& fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetString(section, key, fallback) : fallback;
}

// GetStringW is given no default; the empty string here covers only the case without a server.
WSTRING GetConfigStringWNoDefault(const char16_t* section, const char16_t* key) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetStringW(section, key) : WSTRING();
}

// The result is returned by value even when it is the fallback, so a caller may pass a temporary.
TIMETYPE GetConfigTime(const char* section, const char* key, const TIMETYPE& fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetTime(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}

DATETYPE GetConfigDate(const char* section, const char* key, const DATETYPE& fallback) {
    SYSCONFIG* server = GetSysConfig();
    return server ? server->GetDate(WidenLatin1(section), WidenLatin1(key), fallback) : fallback;
}
