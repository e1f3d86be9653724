// KVAPPLICATION: the framework's application object, the base of the
// program's own IAPPLICATION service. It owns the start-up steps every
// application shares: the PreInit step, the program folders and the main
// configuration (at FileSysInit, through the derived class), the "keymap"
// remap of virtual keys (at ConfigReady), the focus state and the "screen"
// models through which scripts see it.
//
// Everything runs on the main thread except IsStateSet, which takes the
// lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "basic/kvstring.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/iapplication.h"
#include "platform/critical_section.h"

class IPERSISTENCYMANAGER;
class IWINMAIN;
struct KEYDOWN_EVENT_RECORD;
struct KEYUP_EVENT_RECORD;

class KVAPPLICATION : public IAPPLICATION {
public:
    KVAPPLICATION();
    ~KVAPPLICATION() override;

    void SetConfigText(const WSTRING& text) override;
    void OnPreInit() override;
    bool InitFolders() override;
    WSTRING GetName() override;
    void PrepareMainWindow(const WSTRING& title) override = 0;
    WSTRING GetDisplayName() override = 0;
    WSTRING GetWindowClassName() override;
    WSTRING GetExtraText() override = 0;
    bool CanRender() override;
    void OnFocusLost() override;
    void OnFocusGained() override;
    void RequestRedraw() override;
    void Cleanup() override;
    bool SpareQueryFirst() override;
    void RenderFrame(DISPLAY_FRAME_IMAGE** image) override;
    void SpareNoticeFirst() override;
    void SpareNoticeSecond() override;
    void SpareNoticeThird() override;
    bool SpareQuerySecond() override;
    bool SpareQueryThird() override = 0;
    void SpareNoticeFourth() override;
    void OnSystemSuspend() override;
    void OnSystemResume() override;
    void OnSettingChange(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    bool SpareQueryFourth() override;
    bool SpareQueryFifth() override;
    bool SpareQuerySixth() override;
    bool SpareQuerySeventh() override;
    void SpareNoticeFifth() override = 0;
    void SpareNoticeSixth() override = 0;
    void SetFocus(bool focused) override;
    platform::CRITICAL_SECTION* GetLock() override;
    bool IsStateSet() override;
    void GetStorageCardFolders(std::vector<WSTRING>* folders) override;
    void MountStorageCards(const std::vector<WSTRING>& folders) override;

    // Phase ConfigReady: rebuilds the key map from the section "keymap".
    void LoadKeyMap();
    // The virtual key the map gives for a key; the key itself when unmapped.
    uint32_t MapVirtualKey(uint32_t virtualKey) const;

    // The three state words IsStateSet reads (under the lock).
    void SetStateWords(int32_t first, int32_t second, int32_t third);

    BOOL_VALUE_MODEL* GetFocusedModel() { return &focused_; }
    BOOL_VALUE_MODEL* GetRenderEnabledModel() { return &renderEnabled_; }
    CALL_MODEL* GetSetFocusModel() { return &setFocus_; }
    CALL_MODEL* GetSetResumeModel() { return &setResume_; }
    const WSTRING& GetConfigText() const { return configText_; }

private:
    void OnKeyDownRemap(KEYDOWN_EVENT_RECORD* const* record);
    void OnKeyUpRemap(KEYUP_EVENT_RECORD* const* record);
    void OnKeyDownWatch(KEYDOWN_EVENT_RECORD* const* record);
    void OnKeyUpWatch(KEYUP_EVENT_RECORD* const* record);
    void PublishModels();
    void UnpublishModels();
    void LoadMainConfiguration();

    BOOL_VALUE_MODEL focused_;
    BOOL_VALUE_MODEL renderEnabled_;
    CALL_MODEL setFocus_;
    CALL_MODEL setResume_;
    WSTRING configText_;
    IPERSISTENCYMANAGER* persistence_ = nullptr;
    IWINMAIN* winMain_ = nullptr;
    CONNECTION_LIST connections_;
    platform::CRITICAL_SECTION lock_;
    int32_t stateWords_[3] = {0, 0, 0};
    std::map<uint32_t, uint32_t> keyMap_;
};

// --- Shell functions that belong to the application object ---

// The window layer's focus and minimised flags (plain globals of the main
// thread, read by the main loop and the window procedure).
bool IsApplicationFocused();
void SetApplicationFocusFlags(bool focused);
bool IsApplicationMinimized();
void SetApplicationMinimized(bool minimized);

// Sets the minimised flag and hides the main window.
void HideMainWindow();

// The current UTC of the time manager as Unix seconds (32-bit); stored
// through `seconds` when given.
uint32_t GetCurrentUnixTime(uint32_t* seconds = nullptr);

// Calendar fields of Unix seconds, in one static record (not re-entrant).
struct UNIX_TM {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;    // 1..31
    int32_t month;  // 0..11
    int32_t year;   // minus 1900
};
const UNIX_TM* UnixTimeToTm(uint32_t seconds);
// The day of the week of the last UnixTimeToTm (0 Sunday).
int32_t GetLastUnixTimeWeekday();

// The restart mode kept in "restart_mode.dat" in the writable folder, 4
// bytes little-endian. The write replaces the file atomically; the read
// deletes the file once it was opened.
bool WriteRestartModeFile(int32_t mode);
bool ReadRestartModeFile(int32_t* mode);
