/*
 * Runs a configured reboot program, wraps the loading of shared libraries, and routes message
 * boxes and notifications through replaceable hooks. The reboot settings sit behind a mutex while
 * the hook slots are separate atomics, so setting and using them may happen on different threads.
 * Each hook setter swaps its slot and hands back the former value, which lets a caller restore it
 * later. Program and library paths pass through HostText before they reach the platform layer.
 */
#include "basic/platform_helpers.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <string>

#include "basic/debug_logger.h"
#include "basic/handle_owner.h"
#include "basic/process_launcher.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/utf8_text.h"
#include "platform/wait.h"

namespace {

// The slots are loaded one by one, so a swap during ShowMessageBox can pair an old hook with a new
// one. They hold plain pointers and own nothing: a listener must outlive any call that has already
// loaded it.
std::atomic<MESSAGE_BOX_TEXT_HOOK> g_textHook{nullptr};
std::atomic<MESSAGE_BOX_FULL_HOOK> g_fullHook{nullptr};
std::atomic<NOTIFICATION_HOOK> g_notificationHook{nullptr};
std::atomic<MESSAGE_BOX_LISTENER*> g_listener{nullptr};

struct REBOOT_COMMAND {
    std::mutex mutex;
    WSTRING program;
    WSTRING parameters;
};

// Never destroyed: a fatal exit may reboot while static objects go.
REBOOT_COMMAND& RebootCommand() {
    static REBOOT_COMMAND* command = new REBOOT_COMMAND;
    return *command;
}

// A host path as text: UTF-8 with '\' read as '/'.
std::string HostText(const WSTRING& path) {
    std::string text = platform::Utf16ToUtf8(path.GetText());
    for (char& ch : text) {
        if (ch == '\\') ch = '/';
    }
    return text;
}

}  // namespace

void SetRebootCommand(const WSTRING& program, const WSTRING& parameters) {
    REBOOT_COMMAND& command = RebootCommand();
    std::lock_guard<std::mutex> lock(command.mutex);
    command.program = program;
    command.parameters = parameters;
}

bool RebootDevice() {
    WSTRING program;
    WSTRING parameters;
    {
        // Copies both strings under the lock and releases it before launching, so the unlimited
        // wait further down does not block SetRebootCommand.
        REBOOT_COMMAND& command = RebootCommand();
        std::lock_guard<std::mutex> lock(command.mutex);
        program = command.program;
        parameters = command.parameters;
    }
    if (program.IsEmpty()) {
        LOG(main, 2, "RebootDevice: no reboot command is configured; the device is not restarted");
        return false;
    }
    const std::string path = HostText(program);
    // The program path is its own first argument and the split parameters follow: parameters of -r
    // "a b" give three entries.
    std::vector<std::string> argv{path};
    for (std::string& argument : SplitCommandLine(parameters.GetText())) argv.push_back(std::move(argument));
    const platform::LAUNCH_RESULT launched = platform::LaunchProcess(path, argv, std::string());
    if (!launched.process) {
        LOG(main, 1, "RebootDevice: the reboot command %s could not be started (error %d)", path.c_str(),
            launched.error);
        return false;
    }
    HANDLE_OWNER process(launched.process);
    // The exit code is not read, so a true result means that the command started and ended, not
    // that it succeeded.
    platform::WaitForSingleObject(process.get(), platform::INFINITE);
    process.reset();
    LOG(main, 3, "RebootDevice: ran the reboot command %s", path.c_str());
    return true;
}

platform::MODULE_HANDLE LoadDynamicLibrary(const WSTRING& path) {
    std::string error;
    const std::string hostPath = HostText(path);
    platform::MODULE_HANDLE module = platform::LoadLibrary(hostPath.c_str(), &error);
    if (!module) LOG(main, 2, "LoadDynamicLibrary: cannot load %s: %s", hostPath.c_str(), error.c_str());
    return module;
}

void FreeDynamicLibrary(platform::MODULE_HANDLE module) {
    // Null is accepted, so the result of a failed load can be passed here unchecked.
    if (module) platform::FreeLibrary(module);
}

void* GetLibrarySymbol(platform::MODULE_HANDLE module, const char* name) {
    return platform::GetProcAddress(module, name);
}

MESSAGE_BOX_TEXT_HOOK SetMessageBoxTextHook(MESSAGE_BOX_TEXT_HOOK hook) {
    return g_textHook.exchange(hook);
}

MESSAGE_BOX_FULL_HOOK SetMessageBoxFullHook(MESSAGE_BOX_FULL_HOOK hook) {
    return g_fullHook.exchange(hook);
}

NOTIFICATION_HOOK SetNotificationHook(NOTIFICATION_HOOK hook) {
    return g_notificationHook.exchange(hook);
}

MESSAGE_BOX_LISTENER* SetMessageBoxListener(MESSAGE_BOX_LISTENER* listener) {
    return g_listener.exchange(listener);
}

int32_t ShowMessageBox(const char16_t* text, const char16_t* caption, uint32_t style) {
    if (!text) text = u"";
    if (!caption) caption = u"";
    if (MESSAGE_BOX_LISTENER* listener = g_listener.load()) listener->OnMessageBox(text);
    // Both hooks are read before either runs, so a text hook that replaces one of them affects the
    // next message box, not this one.
    const MESSAGE_BOX_TEXT_HOOK textHook = g_textHook.load();
    const MESSAGE_BOX_FULL_HOOK fullHook = g_fullHook.load();
    if (textHook) textHook(text);
    if (fullHook) return fullHook(text, caption, style);
    // A text hook alone counts as having handled the message, so the platform's box must not
    // appear as well.
    if (textHook) return 0;
    return platform::MessageBox(text, caption, style);
}

int32_t ShowNotification(const char16_t* text, uint32_t durationMs) {
    const NOTIFICATION_HOOK hook = g_notificationHook.load();
    return hook ? hook(text ? text : u"", durationMs) : 0;
}
