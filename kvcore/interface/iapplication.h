// IAPPLICATION: the application object. The program's own application
// class (derived from KVAPPLICATION) is the one implementation; the main
// window holds it for its whole life and calls it from the window
// procedure, the program director calls it at fixed phases.
//
// The operations keep their fixed order; the Spare... ones are reserved
// slots that nothing calls.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class DISPLAY_FRAME_IMAGE;
namespace platform {
class CRITICAL_SECTION;
}

class IAPPLICATION : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The main configuration text to load instead of "sys_sync.txt".
    virtual void SetConfigText(const WSTRING& text) = 0;
    // Phase PreInit.
    virtual void OnPreInit() = 0;
    // Phase FileSysInit: mounts the program's folders and loads the main
    // configuration. True on success.
    [[nodiscard]] virtual bool InitFolders() = 0;
    virtual WSTRING GetName() = 0;
    // Just before the main window is created.
    virtual void PrepareMainWindow(const WSTRING& title) = 0;
    virtual WSTRING GetDisplayName() = 0;
    virtual WSTRING GetWindowClassName() = 0;
    virtual WSTRING GetExtraText() = 0;
    virtual bool CanRender() = 0;
    virtual void OnFocusLost() = 0;
    virtual void OnFocusGained() = 0;
    virtual void RequestRedraw() = 0;
    // Phase SingleThreaded.
    virtual void Cleanup() = 0;
    virtual bool SpareQueryFirst() = 0;
    // Renders the changed parts of the scene onto the current display
    // surface; *image is the surface's frame image, or null when nothing
    // could be rendered.
    virtual void RenderFrame(DISPLAY_FRAME_IMAGE** image) = 0;
    virtual void SpareNoticeFirst() = 0;
    virtual void SpareNoticeSecond() = 0;
    virtual void SpareNoticeThird() = 0;
    virtual bool SpareQuerySecond() = 0;
    virtual bool SpareQueryThird() = 0;
    virtual void SpareNoticeFourth() = 0;
    virtual void OnSystemSuspend() = 0;
    virtual void OnSystemResume() = 0;
    // A settings change of the window system (message record as sent).
    virtual void OnSettingChange(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual bool SpareQueryFourth() = 0;
    virtual bool SpareQueryFifth() = 0;
    virtual bool SpareQuerySixth() = 0;
    virtual bool SpareQuerySeventh() = 0;
    virtual void SpareNoticeFifth() = 0;
    virtual void SpareNoticeSixth() = 0;
    virtual void SetFocus(bool focused) = 0;
    virtual platform::CRITICAL_SECTION* GetLock() = 0;
    virtual bool IsStateSet() = 0;
    // The storage-card folders to mount, ordered by path ignoring case.
    virtual void GetStorageCardFolders(std::vector<WSTRING>* folders) = 0;
    virtual void MountStorageCards(const std::vector<WSTRING>& folders) = 0;
};
