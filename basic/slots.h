// The process-wide slots of the base library: what the layers above (or a
// test) install here, reached without the service repository. Each setter
// installs its slot (null empties it or restores the default, as said
// below); an installed object is borrowed and must outlive its
// installation. New collaborators are repository services, not new slots.
//
// Thread-local slots are not these: see platform/thread_slots.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
struct FAULT_RECORD;
}

class CONFIG_TEXT_LOOKUP;
class IMODEL;
class MESSAGE_BOX_LISTENER;
class MODEL_LOG_PUBLISHER;
class VALUE_OBJECT;
class VARIANT;

// --- Installed by the kernel ---

// The program's exits (fatal_exit.h): each setter answers the previous
// occupant.
typedef void (*EXIT_CALLBACK)(int32_t code);
// Writes one crash record: of the fault, or (null) of the program's state
// alone.
typedef void (*CRASH_LOG_WRITER)(const platform::FAULT_RECORD* fault);
typedef void (*CRASH_CALLBACK)();
EXIT_CALLBACK SetExitCallback(EXIT_CALLBACK callback);
CRASH_LOG_WRITER SetCrashLogWriter(CRASH_LOG_WRITER writer);
CRASH_CALLBACK SetCrashCallback(CRASH_CALLBACK callback);

// Message boxes and notifications (platform_helpers.h): each setter
// answers the previous occupant.
typedef void (*MESSAGE_BOX_TEXT_HOOK)(const char16_t* text);
typedef int32_t (*MESSAGE_BOX_FULL_HOOK)(const char16_t* text, const char16_t* caption, uint32_t style);
typedef int32_t (*NOTIFICATION_HOOK)(const char16_t* text, uint32_t durationMs);
MESSAGE_BOX_TEXT_HOOK SetMessageBoxTextHook(MESSAGE_BOX_TEXT_HOOK hook);
MESSAGE_BOX_FULL_HOOK SetMessageBoxFullHook(MESSAGE_BOX_FULL_HOOK hook);
NOTIFICATION_HOOK SetNotificationHook(NOTIFICATION_HOOK hook);
MESSAGE_BOX_LISTENER* SetMessageBoxListener(MESSAGE_BOX_LISTENER* listener);

// The last-error text's taker (assertion.h): answers non-zero when it has
// taken the text, which empties the buffer. Answers the previous one.
typedef int32_t (*LAST_ERROR_HOOK)(const char* text);
LAST_ERROR_HOOK SetLastErrorHook(LAST_ERROR_HOOK hook);

// Where model log targets publish their models; the kernel's publisher
// installs itself. Answers the previous one (model_log_target.h).
MODEL_LOG_PUBLISHER* SetModelLogPublisher(MODEL_LOG_PUBLISHER* publisher);

// --- Memory (memory_hooks.h) ---

// Asked to release memory: bytes wanted (SIZE_MAX: everything) and whether
// the need is urgent. Nonzero when it released something. Called with the
// allocator lock left once. Null restores the default, which releases
// nothing; the previous one is answered.
typedef int32_t (*MEMORY_PRESSURE_HOOK)(size_t bytesWanted, bool urgent);
MEMORY_PRESSURE_HOOK SetMemoryPressureHook(MEMORY_PRESSURE_HOOK hook);

// Told the byte count of a request that cannot be served. When it returns,
// the request answers null.
typedef void (*OUT_OF_MEMORY_HANDLER)(size_t bytes);
// The calling thread's handler (null: use the process-wide one).
OUT_OF_MEMORY_HANDLER SetThreadOutOfMemoryHandler(OUT_OF_MEMORY_HANDLER handler);
// The process-wide handler (null restores DefaultOutOfMemoryHandler).
OUT_OF_MEMORY_HANDLER SetProcessOutOfMemoryHandler(OUT_OF_MEMORY_HANDLER handler);

// The object cache's figures, installed by the cache while it exists
// (null: no cache, 0 bytes).
typedef uint64_t (*CACHE_BYTES_QUERY)();
void SetCacheBytesQueries(CACHE_BYTES_QUERY totalBytes, CACHE_BYTES_QUERY idleBytes);

// --- Installed by data binding and the configuration ---

// How model paths (variants of type 12) are resolved: the data-binding
// layer installs its path lookup (path, kind, parse prefixes) here. Until
// then, and after it is removed (null), no path resolves (imodel.h).
typedef IMODEL* (*MODEL_PATH_RESOLVER)(const char* path, int32_t kind, int32_t parsePrefixes);
void SetModelPathResolver(MODEL_PATH_RESOLVER resolver);

// Installed by the value objects: the value object that holds a watched
// variant, and its change notification. Null removes the hooks; watched
// variants then notify nobody (variant.h).
struct VARIANT_WATCH_HOOKS {
    VALUE_OBJECT* (*findOwner)(VARIANT* value);
    void (*notifyChanged)(VALUE_OBJECT* owner);
};
void SetVariantWatchHooks(const VARIANT_WATCH_HOOKS* hooks);

// The process-wide configuration lookup: the configuration server installs
// itself here (null removes it); readers outside the base library's logger
// find the configuration through it. Answers the previous one
// (config_text_lookup.h).
CONFIG_TEXT_LOOKUP* SetConfigTextLookup(CONFIG_TEXT_LOOKUP* lookup);
