// The process-wide slots of the platform layer: the hooks, sources and
// doubles that tests (and the layers above) install in place of the
// system's own behaviour. Each installs until null is installed again; an
// installed object must outlive its installation. New collaborators are
// repository services, not new slots.
//
// Thread-local slots are not these: see thread_slots.h.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FILE_FAULT_HOOK;
class RETRY_CLOCK;
class WAVE_OUTPUT_BACKEND;
struct DISPLAY_MODE;

// --- Faults and answers installed by tests ---

// A test hook that makes thread creation fail: while it answers true for a
// thread's name, CreateThread answers nullptr. Answers the hook it replaces
// (thread.h).
typedef bool (*THREAD_CREATE_FAULT_HOOK)(const std::string& name);
THREAD_CREATE_FAULT_HOOK SetThreadCreateFaultHook(THREAD_CREATE_FAULT_HOOK hook);

// Installs a file fault hook (null removes it); answers the previous one.
// The hook must outlive its installation (file_fault_hook.h).
FILE_FAULT_HOOK* SetFileFaultHook(FILE_FAULT_HOOK* hook);

// Answer GetPlatformTypeText and GetOemInfoText while installed; null
// removes them (platform_info.h).
typedef bool (*PLATFORM_TEXT_HOOK)(std::u16string* text);
void SetPlatformTypeHook(PLATFORM_TEXT_HOOK hook);
void SetOemInfoHook(PLATFORM_TEXT_HOOK hook);

// Answers ChangeDisplaySettingsEx while installed; null removes it
// (display_settings.h).
typedef int32_t (*DISPLAY_SETTINGS_HOOK)(DISPLAY_MODE* mode, uint32_t flags);
void SetDisplaySettingsHook(DISPLAY_SETTINGS_HOOK hook);

// Told on the display thread of every picture a desktop window shows: the
// window's id and its pixels (RGB565, rows top down); null for none
// (display_backend.h).
typedef void (*DESKTOP_PICTURE_HOOK)(uint32_t windowId, const uint16_t* pixels, int32_t width, int32_t height);
void SetDesktopPictureHook(DESKTOP_PICTURE_HOOK hook);

// Shows message boxes while installed (nullptr removes it); answers the one
// it replaces (debug_output.h).
typedef int32_t (*MESSAGE_BOX_HOOK)(const char16_t* text, const char16_t* caption, uint32_t style);
MESSAGE_BOX_HOOK SetMessageBoxHook(MESSAGE_BOX_HOOK hook);

// Called after each drawing on the screen's or a window's device context
// (the tests use it to disturb what was drawn); null for none
// (screen_memory.h).
typedef void (*SCREEN_DRAW_HOOK)();
void SetScreenDrawHook(SCREEN_DRAW_HOOK hook);

// Installs a sound output backend (null: SDL2 again); answers the previous
// one (null for SDL2). For tests; not while a stream is open
// (wave_output.h).
WAVE_OUTPUT_BACKEND* SetWaveOutputBackend(WAVE_OUTPUT_BACKEND* backend);

// --- Clocks ---

// The message clock: 64-bit milliseconds for message times and timers.
// Tests install a source they advance themselves; null restores the
// platform clock (messages.h, clock.h).
typedef uint64_t (*MESSAGE_CLOCK_SOURCE)();
void SetMessageClockSource(MESSAGE_CLOCK_SOURCE source);

// The clock of retried file operations: the installed one, else the
// platform's own. Installing null restores the platform's; the previous
// one is answered (null for the platform's) (retry_clock.h, clock.h).
RETRY_CLOCK& GetRetryClock();
RETRY_CLOCK* SetRetryClock(RETRY_CLOCK* clock);

// A thread's user time: installs a source; null restores the operating
// system's figure (thread_time.h).
typedef bool (*THREAD_USER_TIME_SOURCE)(uint64_t* userTime);
void SetThreadUserTimeSource(THREAD_USER_TIME_SOURCE source);

}  // namespace platform
