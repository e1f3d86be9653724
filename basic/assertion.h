// Assertion reports and the last-error text.
//
// A failed assertion is logged as an error line on the channel "main" and
// offered to the site's hook slots; when they ask for it, the site stops in
// an attached debugger and then goes on.
#pragma once

#include <cstdint>

#include "basic/slots.h"

typedef int32_t (*ASSERT_HOOK)(const char* file, int32_t line, const char* condition, const char* message);

// The hook slots of one assertion site; a static instance starts empty.
struct ASSERT_HOOKS {
    ASSERT_HOOK slots[3];
};

// Counts the assertion, formats the message (system printf format, null
// for none; cut at 4095 characters), logs it through FormatAssertion and
// calls the hook slots in order up to the first empty one. True ("break")
// when the hooks' results add up to more than 0.
bool ReportAssertion(ASSERT_HOOKS* hooks, const char* file, int32_t line, const char* condition, const char* format,
                     ...);
// Logs "Assertion failed! file:line\nmessage\nCondition: condition" when
// logging is enabled. Returns 0.
int32_t FormatAssertion(const char* file, int32_t line, const char* condition, const char* message);
// The number of assertions reported since start.
int32_t GetAssertionCount();
// Stops in the debugger when one is attached.
void AssertionBreak();

// An assertion site: reports a false condition with the site's own hook
// slots and stops in an attached debugger when they ask for it.
#define KV_ASSERT_MSG(condition, ...)                                                \
    do {                                                                             \
        if (!(condition)) {                                                          \
            static ASSERT_HOOKS assertHooks_;                                        \
            if (ReportAssertion(&assertHooks_, __FILE__, __LINE__, #condition, __VA_ARGS__)) \
                AssertionBreak();                                                    \
        }                                                                            \
    } while (0)
#define KV_ASSERT(condition) KV_ASSERT_MSG(condition, nullptr)

// --- Last-error text ---

// Records an error identifier (at most 1024 characters) for an embedding
// host, and hands it to the installed hook. Null does nothing.
void SetLastErrorText(const char* text);
// The recorded text (empty when none, or when the hook took it).
void GetLastErrorText(char* buffer, int32_t size);
