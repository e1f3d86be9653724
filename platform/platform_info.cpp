/*
 * Hands the platform-type and OEM questions to replaceable hooks and reads the system version from
 * uname's release text. Each hook sits in an atomic pointer that is loaded once per call, so
 * another thread may swap it between the null check and the call.
 */
#include "platform/platform_info.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

std::atomic<PLATFORM_TEXT_HOOK> g_platformTypeHook{nullptr};
std::atomic<PLATFORM_TEXT_HOOK> g_oemInfoHook{nullptr};

// The leading decimal number of *cursor, which moves past it; false when
// there is none.
bool ReadNumber(const char** cursor, uint32_t* value) {
    const char* p = *cursor;
    if (*p < '0' || *p > '9') return false;
    uint64_t number = 0;
    while (*p >= '0' && *p <= '9') {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after each digit, so the 64-bit sum cannot wrap: 4294967295 passes, 4294967296
        // fails.
        if (number > 0xFFFFFFFFull) return false;
        ++p;
    }
    *value = static_cast<uint32_t>(number);
    *cursor = p;
    return true;
}

}  // namespace

bool GetPlatformTypeText(std::u16string* text) {
    text->clear();
    PLATFORM_TEXT_HOOK hook = g_platformTypeHook.load();
    return hook != nullptr && hook(text);
}

bool GetOemInfoText(std::u16string* text) {
    text->clear();
    PLATFORM_TEXT_HOOK hook = g_oemInfoHook.load();
    // Without a hook this succeeds with an empty text, where GetPlatformTypeText fails.
    return hook == nullptr || hook(text);
}

bool GetOsVersion(uint32_t* major, uint32_t* minor) {
    *major = 0;
    *minor = 0;
    struct utsname name;
    if (uname(&name) != 0) return false;
    const char* cursor = name.release;
    uint32_t first = 0;
    uint32_t second = 0;
    if (!ReadNumber(&cursor, &first)) return false;
    if (*cursor == '.') {
        ++cursor;
        // The result is ignored: "6.x" still succeeds, with minor 0.
        ReadNumber(&cursor, &second);
    }
    *major = first;
    *minor = second;
    return true;
}

void SetPlatformTypeHook(PLATFORM_TEXT_HOOK hook) { g_platformTypeHook.store(hook); }
void SetOemInfoHook(PLATFORM_TEXT_HOOK hook) { g_oemInfoHook.store(hook); }

}  // namespace platform
