// IWINMAIN: the main window's message hooks and state, reached by other
// parts of the system without touching the window procedure.
//
// A hook takes part in the handling of one message number: the window
// procedure offers every message it does not handle itself to CallHooks,
// and when the message has hooks their result replaces the default
// procedure's. The service owns the hooks added to it.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

struct POWER_INFO_CHANGE_PAYLOAD;

// The message as the hooks see it.
struct WINMAIN_MESSAGE {
    uint32_t message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

class IWINMAIN_HOOK {
public:
    IWINMAIN_HOOK() = default;
    virtual ~IWINMAIN_HOOK();
    IWINMAIN_HOOK(const IWINMAIN_HOOK&) = delete;
    IWINMAIN_HOOK& operator=(const IWINMAIN_HOOK&) = delete;

    virtual platform::LRESULT Handle(const WINMAIN_MESSAGE& message) = 0;
};

class IWINMAIN : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Appends the hook (owned from now on) to the message's chain. A hook
    // belongs to one chain at most once.
    virtual void AddHook(uint32_t message, IWINMAIN_HOOK* hook) = 0;
    // Takes every occurrence of the hook out of the message's chain and
    // destroys it; a hook that is not in the chain is left alone.
    virtual void RemoveHook(uint32_t message, IWINMAIN_HOOK* hook) = 0;
    // Destroys every hook of the message.
    virtual void RemoveAllHooks(uint32_t message) = 0;
    // False when the message has no hooks. Otherwise calls them in the
    // order they were added, each result overwriting *result, and answers
    // true: the window procedure answers *result.
    virtual bool CallHooks(const WINMAIN_MESSAGE& message, platform::LRESULT* result) = 0;
    // The main window, or null while there is no main window object.
    virtual platform::HWND GetMainWindowHandle() = 0;
    // Passes an application-button press to the system's power policy
    // while the main window does not paint. Answers 0.
    virtual int32_t NotifyPowerPolicy(uint32_t value) = 0;
    // For a caller that learns that the system suspends or resumes: the
    // main window's suspend and resume steps.
    virtual void NotifySystemSuspend(uint32_t value) = 0;
    virtual void NotifySystemResume(uint32_t value) = 0;
    // Fires POWER_STATUS_CHANGE_EVENT.
    virtual void FirePowerStatusChange() = 0;
    // Fires POWER_INFO_CHANGE_EVENT with a copy of the record, then deletes
    // the record: the caller (often another thread) hands over a record it
    // made with new.
    virtual void FirePowerInfoChange(POWER_INFO_CHANGE_PAYLOAD* record) = 0;
};
