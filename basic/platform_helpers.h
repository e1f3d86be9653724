// Small replaceable services over the operating system: restarting the
// device, loadable libraries, message boxes and notifications, with the
// process-wide hook slots an embedding host can fill (all empty at start;
// the program itself installs none).
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "basic/slots.h"
#include "platform/dynamic_library.h"

// --- Device restart ---

// The program (a host path) and its parameters (split by the command-line
// rules) that restart the device. Empty by default: RebootDevice then only
// logs.
void SetRebootCommand(const WSTRING& program, const WSTRING& parameters);
// Runs the reboot command and waits for it. False when none is configured
// or it could not be started (both logged).
bool RebootDevice();

// --- Loadable libraries (".so" files) ---

// Null when the library cannot be loaded (the reason is logged). The path
// is a host path ('\' read as '/'), as the program finds its own folder.
platform::MODULE_HANDLE LoadDynamicLibrary(const WSTRING& path);
void FreeDynamicLibrary(platform::MODULE_HANDLE module);
// The address of an export, looked up by its narrow name; null when absent.
void* GetLibrarySymbol(platform::MODULE_HANDLE module, const char* name);

// --- Message boxes and notifications ---

// Told the text of every message box.
class MESSAGE_BOX_LISTENER {
public:
    virtual ~MESSAGE_BOX_LISTENER() = default;
    virtual void OnMessageBox(const char16_t* text) = 0;
};

// Tells the listener, calls the text hook, then the full hook, whose answer
// is the result. With neither hook the platform's message box is shown
// (on stderr without a display, answering the style's default button);
// with only the text hook the result is 0. Null texts count as empty.
int32_t ShowMessageBox(const char16_t* text, const char16_t* caption, uint32_t style);
// The notification hook's answer; 0 and nothing shown without a hook.
int32_t ShowNotification(const char16_t* text, uint32_t durationMs);
