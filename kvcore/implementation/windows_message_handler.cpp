/*
 * Runs the hooks registered for a window message and links the rest of the program to the main
 * window and the power events. Hooks are kept in order of registration under their message number
 * and belong to the handler once added. Calls meant for the window go through a global port
 * pointer that is null while no window exists, so each of them checks it first. Power changes are
 * fired as events on the global event server instead.
 */
#include "kvcore/implementation/windows_message_handler.h"

#include <algorithm>
#include <atomic>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/power_policy.h"

IWINMAIN_HOOK::~IWINMAIN_HOOK() = default;

namespace {

std::atomic<MAIN_WINDOW_PORT*> g_mainWindowPort{nullptr};

class HANDLER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new WINDOWS_MESSAGE_HANDLER(); }
};

HANDLER_FACTORY g_factory;
// Registering at static initialisation lets the handler be created by the IWINMAIN name, without a
// caller naming the class.
IMPL_REGISTRATION g_registration(&g_factory, &IWINMAIN::NAME(), "WINDOWS_MESSAGE_HANDLER", 2);

}  // namespace

void SetMainWindowPort(MAIN_WINDOW_PORT* port) { g_mainWindowPort.store(port); }

MAIN_WINDOW_PORT* GetMainWindowPort() { return g_mainWindowPort.load(); }

WINDOWS_MESSAGE_HANDLER::~WINDOWS_MESSAGE_HANDLER() {
    for (auto& chain : chains_) {
        for (IWINMAIN_HOOK* hook : chain.second) delete hook;
    }
}

// Takes ownership of the hook, so a hook may stand in one chain only: the destructor deletes the
// entries of each chain. Null is ignored.
void WINDOWS_MESSAGE_HANDLER::AddHook(uint32_t message, IWINMAIN_HOOK* hook) {
    if (hook) chains_[message].push_back(hook);
}

void WINDOWS_MESSAGE_HANDLER::RemoveHook(uint32_t message, IWINMAIN_HOOK* hook) {
    auto found = chains_.find(message);
    if (found == chains_.end() || hook == nullptr) return;
    std::vector<IWINMAIN_HOOK*>& chain = found->second;
    // std::remove only moves the kept hooks to the front; the erase below shortens the chain. The
    // hook is deleted after that, so its destructor no longer finds itself in the chain.
    auto removed = std::remove(chain.begin(), chain.end(), hook);
    if (removed == chain.end()) return;
    chain.erase(removed, chain.end());
    delete hook;
}

void WINDOWS_MESSAGE_HANDLER::RemoveAllHooks(uint32_t message) {
    auto found = chains_.find(message);
    if (found == chains_.end()) return;
    // A hook's destructor may add or remove hooks: take the chain first.
    std::vector<IWINMAIN_HOOK*> chain;
    chain.swap(found->second);
    for (IWINMAIN_HOOK* hook : chain) delete hook;
}

bool WINDOWS_MESSAGE_HANDLER::CallHooks(const WINMAIN_MESSAGE& message, platform::LRESULT* result) {
    auto found = chains_.find(message.message);
    if (found == chains_.end() || found->second.empty()) return false;
    // A hook may change the chain while it runs: call a copy.
    const std::vector<IWINMAIN_HOOK*> chain = found->second;
    platform::LRESULT last = 0;
    // Every hook runs and the last answer wins: hooks that return 0, 5 and 1 give 1.
    for (IWINMAIN_HOOK* hook : chain) last = hook->Handle(message);
    if (result) *result = last;
    return true;
}

platform::HWND WINDOWS_MESSAGE_HANDLER::GetMainWindowHandle() {
    MAIN_WINDOW_PORT* port = GetMainWindowPort();
    return port ? port->GetWindowHandle() : nullptr;
}

int32_t WINDOWS_MESSAGE_HANDLER::NotifyPowerPolicy(uint32_t value) {
    // The port is read once, so that the guard is cleared on the same object it was set on even if
    // the installed port changes during the notification.
    MAIN_WINDOW_PORT* port = GetMainWindowPort();
    if (port) port->SetPaintGuard(true);
    platform::PowerPolicyNotify(platform::PPN_APPBUTTONPRESSED, value);
    if (port) port->SetPaintGuard(false);
    return 0;
}

void WINDOWS_MESSAGE_HANDLER::NotifySystemSuspend(uint32_t value) {
    if (MAIN_WINDOW_PORT* port = GetMainWindowPort()) port->SystemSuspend(value);
}

void WINDOWS_MESSAGE_HANDLER::NotifySystemResume(uint32_t value) {
    if (MAIN_WINDOW_PORT* port = GetMainWindowPort()) port->SystemResume(value);
}

void WINDOWS_MESSAGE_HANDLER::FirePowerStatusChange() {
    const EMPTY_EVENT_PAYLOAD payload;
    POWER_STATUS_CHANGE_EVENT::Fire(POWER_STATUS_CHANGE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

void WINDOWS_MESSAGE_HANDLER::FirePowerInfoChange(POWER_INFO_CHANGE_PAYLOAD* record) {
    if (record == nullptr) return;
    // The record belongs to this call. It is copied and freed before the event fires, so the
    // receivers work on the copy on this stack.
    const POWER_INFO_CHANGE_PAYLOAD copy = *record;
    delete record;
    POWER_INFO_CHANGE_EVENT::Fire(POWER_INFO_CHANGE_EVENT::GetSignal(GetGlobalEventServer()), &copy);
}
