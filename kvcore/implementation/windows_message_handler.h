// WINDOWS_MESSAGE_HANDLER: the implementation of IWINMAIN. It keeps one
// hook chain per message number and reaches the main window object through
// the port that object installs while it exists.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kvcore/interface/iwinmain.h"
#include "kvcore/slots.h"

// What the window-message handler reaches of the main window object. The
// main window installs itself with SetMainWindowPort while it exists and
// removes itself (null) before it goes.
class MAIN_WINDOW_PORT {
public:
    virtual ~MAIN_WINDOW_PORT() = default;

    virtual platform::HWND GetWindowHandle() = 0;
    // While set, the main window neither paints nor presents.
    virtual void SetPaintGuard(bool on) = 0;
    // The main window's suspend and resume steps (SYSTEM_SUSPEND_STATE).
    virtual void SystemSuspend(uint32_t value) = 0;
    virtual void SystemResume(uint32_t value) = 0;
};

class WINDOWS_MESSAGE_HANDLER : public IWINMAIN {
public:
    WINDOWS_MESSAGE_HANDLER() = default;
    // Destroys every hook of every message.
    ~WINDOWS_MESSAGE_HANDLER() override;

    void AddHook(uint32_t message, IWINMAIN_HOOK* hook) override;
    void RemoveHook(uint32_t message, IWINMAIN_HOOK* hook) override;
    void RemoveAllHooks(uint32_t message) override;
    bool CallHooks(const WINMAIN_MESSAGE& message, platform::LRESULT* result) override;
    platform::HWND GetMainWindowHandle() override;
    int32_t NotifyPowerPolicy(uint32_t value) override;
    void NotifySystemSuspend(uint32_t value) override;
    void NotifySystemResume(uint32_t value) override;
    void FirePowerStatusChange() override;
    void FirePowerInfoChange(POWER_INFO_CHANGE_PAYLOAD* record) override;

private:
    std::map<uint32_t, std::vector<IWINMAIN_HOOK*>> chains_;
};
