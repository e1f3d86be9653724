/*
 * Reports failed assertions and keeps the last-error text. ReportAssertion counts the failure,
 * formats the message on its own stack, logs it and then lets the site's hooks vote on a break.
 * The last-error functions are separate from this: they share one LAST_ERROR record, and its lock
 * covers both the text and the hook.
 */
#include "basic/assertion.h"

#include "basic/debug_logger.h"
#include "basic/format_engine.h"
#include "basic/text_convert.h"
#include "platform/critical_section.h"
#include "platform/debugger.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

std::atomic<int32_t> assertionCount{0};

constexpr size_t ASSERT_MESSAGE_SIZE = 4096;

// The last-error text: its buffer, lock and hook.
struct LAST_ERROR {
    platform::CRITICAL_SECTION lock;
    char text[1025] = {};
    LAST_ERROR_HOOK hook = nullptr;
};

LAST_ERROR& LastError() {
    // Allocated once and never deleted, so that static destructors running late in the exit can
    // still use the record.
    static LAST_ERROR* lastError = new LAST_ERROR;
    return *lastError;
}

}  // namespace

// The result of 0 is the starting value of the hooks' sum in ReportAssertion, so logging alone
// does not ask for a break.
int32_t FormatAssertion(const char* file, int32_t line, const char* condition, const char* message) {
    if (DEBUG_LOGGER::IsEnabled()) {
        const bool hasMessage = message != nullptr && message[0] != 0;
        const LOG_CHANNEL channel{"main", 1, ""};
        DEBUG_LOGGER::Log(channel, "Assertion failed! %s:%d%s%s\nCondition: %s", file, line, hasMessage ? "\n" : "",
                          hasMessage ? message : "", condition);
    }
    return 0;
}

bool ReportAssertion(ASSERT_HOOKS* hooks, const char* file, int32_t line, const char* condition, const char* format,
                     ...) {
    assertionCount.fetch_add(1);
    char buffer[ASSERT_MESSAGE_SIZE];
    const char* message = nullptr;
    if (format != nullptr) {
        buffer[0] = 0;
        va_list args;
        va_start(args, format);
        // When formatting fails the message becomes empty, not null: the log leaves its line out,
        // but the hooks still receive an empty string.
        if (FormatToBufferV(buffer, sizeof buffer, format, args) < 0) buffer[0] = 0;
        va_end(args);
        buffer[ASSERT_MESSAGE_SIZE - 1] = 0;
        message = buffer;
    }
    int32_t result = FormatAssertion(file, line, condition, message);
    if (hooks != nullptr) {
        for (ASSERT_HOOK hook : hooks->slots) {
            if (hook == nullptr) break;
            result += hook(file, line, condition, message);
        }
    }
    // Hooks can outvote each other: results of 1 and -1 add up to 0 and give no break.
    return result > 0;
}

int32_t GetAssertionCount() { return assertionCount.load(); }

void AssertionBreak() { platform::DebugBreakIfAttached(); }

void SetLastErrorText(const char* text) {
    if (text == nullptr) return;
    LAST_ERROR& lastError = LastError();
    platform::CRITICAL_SECTION_GUARD guard(lastError.lock);
    StrNCopy(lastError.text, text, sizeof lastError.text);
    // The hook runs with the lock held, so other threads wait here until it returns. A non-zero
    // result means that it took the text, which is then cleared.
    if (lastError.hook != nullptr && lastError.hook(lastError.text) != 0) lastError.text[0] = 0;
}

void GetLastErrorText(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    LAST_ERROR& lastError = LastError();
    platform::CRITICAL_SECTION_GUARD guard(lastError.lock);
    StrNCopy(buffer, lastError.text, static_cast<size_t>(size));
}

// Returns the replaced hook so that the caller can put it back; null removes the hook.
LAST_ERROR_HOOK SetLastErrorHook(LAST_ERROR_HOOK hook) {
    LAST_ERROR& lastError = LastError();
    platform::CRITICAL_SECTION_GUARD guard(lastError.lock);
    const LAST_ERROR_HOOK previous = lastError.hook;
    lastError.hook = hook;
    return previous;
}
