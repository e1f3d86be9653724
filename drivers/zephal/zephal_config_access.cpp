// The configuration access the device library reads and writes settings
// through: the typed getters and the configuration server's setters.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "basic/debug_logger.h"
#include "config/config_getters.h"
#include "drivers/zephal/zephal.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Null becomes an empty text, so the library may pass null for a section, key or fallback.
WSTRING Copy(const char16_t* text) { return WSTRING::ConstructCopy(text != nullptr ? text : u""); }

// Without a configuration server the setter is skipped silently; the library is not told that its
// value was lost.
template <typename SETTER>
void WithConfig(SETTER set) {
    SERVICE_REF<ISYSCONFIG> config;
    if (config.Acquire()) set(*config.Get());
}

}  // namespace

int32_t ZEPHAL::GetBool(const char16_t* section, const char16_t* key, int32_t fallback) {
    return GetConfigBoolStr(Copy(section), Copy(key), fallback != 0) ? 1 : 0;
}

int32_t ZEPHAL::GetInt(const char16_t* section, const char16_t* key, int32_t fallback) {
    return GetConfigIntStr(Copy(section), Copy(key), fallback);
}

uint32_t ZEPHAL::GetUInt(const char16_t* section, const char16_t* key, uint32_t fallback) {
    return GetConfigUIntStr(Copy(section), Copy(key), fallback);
}

// Reads the number as decimal text, the form SetInt64 writes. A missing and an empty value both
// give the fallback.
int64_t ZEPHAL::GetInt64(const char16_t* section, const char16_t* key, int64_t fallback) {
    const WSTRING text = GetConfigStringStr(Copy(section), Copy(key), WSTRING());
    // Kept in a local because `digits` points into it.
    const CSTRING narrow = text.ToNarrow();
    const char* digits = narrow.GetText();
    if (digits == nullptr || *digits == 0) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(digits, &end, 10);
    // The whole text must be a number: "120" gives 120, but "12x" stops at the x and gives the
    // fallback. Digits beyond the 64-bit range are clamped by strtoll, not refused.
    return end != nullptr && *end == 0 ? static_cast<int64_t>(value) : fallback;
}

int32_t ZEPHAL::GetString(char16_t* buffer, const char16_t* section, const char16_t* key,
                          const char16_t* fallback) {
    // A null buffer is also answered with 1, so the result does not tell whether anything was
    // written.
    if (buffer == nullptr) return 1;
    const WSTRING value = GetConfigStringStr(Copy(section), Copy(key), Copy(fallback));
    // The library's buffer has no stated size: it holds 260 wide characters
    // with the terminator, as every text buffer it exchanges with us.
    const int32_t length = value.GetLength();
    // One place is kept for the terminator: a value of 300 characters is cut to 259 and the zero
    // goes to index 259, the last one.
    const int32_t kept = std::min(length, zephal::TEXT_BUFFER_LENGTH - 1);
    if (kept < length) {
        LOG(zephal, 2, "ZEPHAL: configuration value [%S] %S cut to %i characters", section ? section : u"",
            key ? key : u"", kept);
    }
    std::copy(value.GetText(), value.GetText() + kept, buffer);
    buffer[kept] = 0;
    return 1;
}

void ZEPHAL::SetBool(const char16_t* section, const char16_t* key, int32_t value) {
    WithConfig([&](ISYSCONFIG& config) { config.SetBool(Copy(section), Copy(key), value != 0); });
}

void ZEPHAL::SetInt(const char16_t* section, const char16_t* key, int32_t value) {
    WithConfig([&](ISYSCONFIG& config) { config.SetInt(Copy(section), Copy(key), value); });
}

void ZEPHAL::SetUInt(const char16_t* section, const char16_t* key, uint32_t value) {
    WithConfig([&](ISYSCONFIG& config) { config.SetUInt(Copy(section), Copy(key), value); });
}

// The value arrives in two halves: high 1 and low 5 give 4294967301, and both halves 0xFFFFFFFF
// give -1.
void ZEPHAL::SetInt64(const char16_t* section, const char16_t* key, uint32_t low, uint32_t high) {
    // Widening before the shift is essential, as shifting a 32-bit value by 32 is undefined.
    const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    const std::string text = std::to_string(value);
    WithConfig([&](ISYSCONFIG& config) {
        config.SetString(Copy(section), Copy(key), WSTRING::ConstructFromNarrow(text.c_str(), int32_t(text.size())));
    });
}

void ZEPHAL::SetString(const char16_t* section, const char16_t* key, const char16_t* text) {
    WithConfig([&](ISYSCONFIG& config) { config.SetString(Copy(section), Copy(key), Copy(text)); });
}
