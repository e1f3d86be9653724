// The process-wide slots of the kernel: what the layers above (or a test)
// install here, and the instances reached without the service repository.
// A pointer installed here borrows: whoever installs it keeps it alive
// until it installs null. New collaborators are repository services, not
// new slots.
//
// Kept in their classes: REPOSITORY::SetStartupScheduler, SetModuleLoader,
// SetCachePurger, SetRestartGenerationSource and SetConfigKeyLister
// (repository.h); EVENT_SERVER::SetGlobal (event_server.h);
// WORKER_THREAD::SetConfigDeferral and SetConfigLookup (worker_thread.h);
// TIME_MANAGER::SetSystemClockSource (time_manager.h);
// CACHE_PURGE_HOOKS::SetLargeRequestHook and SetSmallRequestHook
// (cache_purge_hooks.h).
// The instances the kernel publishes for its neighbours, each beside its
// service: GetRepository() (repository.h), GetProgramDirector()
// (program_director.h), GetGlobalEventServer() (interface/ievent_server.h),
// GetGlobalCache() (cache_access.h) and the system model's registry
// (sysmodel.h).
#pragma once

#include <cstddef>
#include <cstdint>

class IDISPLAY_SURFACE;
class ISCENE_RENDERER;
class MAIN_WINDOW_PORT;
class RESTART_MODE_HANDLER;

// --- Installed by the layers above ---

// The current display surface and scene renderer, null while there is
// none; the graphics layer installs them (interface/display_surface.h).
// Main thread only.
void SetCurrentDisplaySurface(IDISPLAY_SURFACE* surface);
IDISPLAY_SURFACE* GetCurrentDisplaySurface();
void SetSceneRenderer(ISCENE_RENDERER* renderer);
ISCENE_RENDERER* GetSceneRenderer();

// The framework key code of a virtual key, as the graphics layer defines
// it (TranslateVirtualKey, interface/display_surface.h).
typedef uint32_t (*VIRTUAL_KEY_TRANSLATOR)(uint32_t virtualKey);
void SetVirtualKeyTranslator(VIRTUAL_KEY_TRANSLATOR translator);

// What the window-message handler reaches of the main window object, which
// installs it while it exists (windows_message_handler.h).
void SetMainWindowPort(MAIN_WINDOW_PORT* port);
MAIN_WINDOW_PORT* GetMainWindowPort();

// Destroys the main window, whose destruction posts the quit itself; false
// when there is no window to destroy (a close before it was made). The
// window layer installs it; null removes it (close_main_window.h).
typedef bool (*MAIN_WINDOW_CLOSER)();
void SetMainWindowCloser(MAIN_WINDOW_CLOSER closer);

// Slots of the main window object: it installs them while it exists
// (win_main.h). Marks the main window as closing; false when there is none.
typedef bool (*MAIN_WINDOW_CLOSING_MARKER)();
void SetMainWindowClosingMarker(MAIN_WINDOW_CLOSING_MARKER marker);
// Gives the task bar back at exit (also after a fault).
typedef void (*TASK_BAR_RESTORER)();
void SetTaskBarRestorer(TASK_BAR_RESTORER restorer);

// Writes the current script call stack as narrow text into `buffer` (at
// most size - 1 characters and a terminator) and answers its length; 0
// when there is none. The scripting host installs one while it runs
// (crash_log.h).
typedef size_t (*SCRIPT_STACK_HOOK)(char* buffer, size_t size);
void SetScriptStackHook(SCRIPT_STACK_HOOK hook);

// The application shell's restart-mode file writer: true when the mode was
// written. Null (the default) writes nothing (restart_mode_handler.h).
typedef bool (*RESTART_MODE_FILE_WRITER)(int32_t mode);
void SetRestartModeFileWriter(RESTART_MODE_FILE_WRITER writer);

// What the cache calls after taking objects out of its maps and when it is
// built: the memory manager's tracking-list top-up. Empty by default
// (cache_access.h).
typedef void (*TRACKING_LIST_TOP_UP)();
void SetCacheTrackingListTopUp(TRACKING_LIST_TOP_UP topUp);

// The source of the kernel's millisecond clock; null restores the platform
// clock. Tests install a clock they advance themselves (kernel_clock.h).
typedef uint64_t (*KERNEL_CLOCK_SOURCE)();
void SetKernelClockSource(KERNEL_CLOCK_SOURCE source);

// --- Current instances ---

// The restart-mode handler of this run, null between runs
// (restart_mode_handler.h).
RESTART_MODE_HANDLER* GetRestartModeHandler();
