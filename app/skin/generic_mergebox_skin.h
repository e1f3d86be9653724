// GENERIC_MERGEBOX_SKIN: the update skin service ("IMERGEBOX_SKIN::NAME()",
// implementation "GENERIC_MERGEBOX_SKIN", preference class 2), made at
// start-up by an init hook. It publishes the section "generic_mergebox" in
// the group "other", listens to the engine's events and the removable-device
// event, reads its settings at ConfigReady, hands over to a verified updater,
// and finds, closes, terminates and restarts the navigation program. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "app/skin/mergebox_skin_base.h"
#include "basic/kvstring.h"
#include "databind/accessor_models.h"
#include "databind/call_model.h"
#include "databind/change_hook.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/callback_holder.h"
#include "platform/handle.h"
#include "platform/window_types.h"

class CONFIG_FILE;
class ROOTDIR;
struct TIMER_PAYLOAD;
struct MERGEBOX_UPDATE_DONE_PAYLOAD;
struct REMOVABLE_DEVICE_PAYLOAD;

class GENERIC_MERGEBOX_SKIN : public MERGEBOX_SKIN_BASE {
public:
    // current_mode values.
    enum MODE : int32_t { MODE_UNDECIDED = 0, MODE_STORE_STATUS = 1, MODE_UPDATE = 2, MODE_NOTHING = 3 };
    // init_status values.
    enum INIT_STATUS : int32_t {
        INIT_RUNNING = 0,
        INIT_ENDED = 1,           // the initialisation has ended (any result)
        INIT_PACKAGE_FAULT = 2,   // a content error or invalid package in update mode
        INIT_STORE_INSTEAD = 3,   // written by the UI: store the status instead
        INIT_WAITING_FOR_MEDIUM = 6,
        INIT_MEDIUM_FOUND = 7,
    };
    // navi_stop_state values.
    enum NAVI_STOP : int32_t { NAVI_RUNNING = 0, NAVI_CLOSING = 1, NAVI_STOPPED = 2 };
    // The section's name in the group "other".
    static constexpr const char* SECTION_NAME = "generic_mergebox";
    static constexpr const char* GROUP_NAME = "other";
    // The exit status after a hand-over to the updater.
    static constexpr int32_t EXIT_HANDED_OVER = 23;

    GENERIC_MERGEBOX_SKIN();
    ~GENERIC_MERGEBOX_SKIN() override;

    // The phase callback of ConfigReady: restart mode, language, updater
    // hand-over and the settings.
    void Init_ConfigReady();
    // The navigation program's system.ini, or null; the caller owns it.
    CONFIG_FILE* OpenSystemIni();
    // Starts the updater with the new copy and this program's own path.
    void StartUpdater(const WSTRING& updater, const WSTRING& newCopy, const WSTRING& own);
    // Whether the update root exists; makes it when the medium is there.
    bool IsUpdatePathReady();
    // Whether this run made the update root on a medium that had none.
    bool MadeUpdateRoot() const { return madeUpdateRoot_; }
    // Whether the update root has gone from the device (its medium pulled
    // out), whether or not the removal was reported yet.
    bool IsMediumGone() const;

    // The medium at Running: waits for it when so configured, mounts the
    // update packages and decides the mode once.
    void Init_Running();
    // Whether the package's ".md5" side file holds its digest; a failure
    // answers "debug"/"ignore_md5_file_errors".
    bool HasValidChecksum(const WSTRING& package);
    // Mounts every checked package of the update root over it into "root".
    void MountUpdatePackages();
    // Whether the update root holds a file or a visible sub-folder.
    bool HasUpdateContent();
    // Whether the update checksum differs from the device checksum.
    bool IsUpdateChanged();
    void DecideMode();
    // The update checksum and the update folder on the medium.
    void DeleteUpdateChecksum();
    void DeleteUpdateRoot();
    // The archive directories mounted over the update root, in mount order.
    size_t GetMountedPackageCount() const { return mountedPackages_.size(); }

    // The navigation program's window: by class, else by title.
    platform::HWND FindNaviWindow();
    void ShutdownNavi();
    // Asks the navigation program to close, waits for `process` (opened
    // before, null when it could not be), kills it when it does not end in
    // time. Blocks the main thread up to twice the waiting time.
    virtual void CloseNavi(platform::HWND window, platform::HANDLE process);
    void OnNaviStopped();
    void StartNavi();
    void OnExit();
    void FocusMe();
    void SetTopmost(bool on);

    // For the owner's tests and the next steps of the start-up.
    MODEL_NODE& GetSection() { return section_; }
    int32_t GetInitStatus() { return initStatus_.Get(); }
    int32_t GetCurrentMode() { return currentMode_.Get(); }
    int32_t GetProgress() { return progress_.Get(); }
    int32_t GetNaviStopState() { return naviStopState_.Get(); }
    bool IsStartedByUpdater() const { return startedByUpdater_; }
    bool WasNaviInFront() const { return naviWasInFront_; }
    int32_t GetUpdateShare() const { return updateShare_; }
    int32_t GetStoreShare() const { return storeShare_; }
    const WSTRING& GetNaviExecutable() const { return naviExecutable_; }
    const WSTRING& GetNaviTitle() const { return naviTitle_; }

    // A share setting kept to 0..90.
    static int32_t ClampShare(int32_t value);
    // Whether one of the received command lines ends with "updater".
    static bool CameFromUpdater();

private:
    void ConnectEvents();
    void PublishSection();
    void WithdrawSection();
    void RegisterPhaseCallbacks();

    // The parts of Init_ConfigReady.
    void DecideLanguage();
    void HandOverToUpdater();
    // Why a hand-over may not run, or null when it may.
    const char* RefuseHandOver(const WSTRING& updater, const WSTRING& newCopy);

    // The media timer's callbacks.
    void PollUpdateMedia(const TIMER_PAYLOAD* payload);
    void OnMediaSettled(const TIMER_PAYLOAD* payload);
    // Starts the media timer on the main thread; false without one.
    bool StartMediaTimer(uint32_t period, void (GENERIC_MERGEBOX_SKIN::*callback)(const TIMER_PAYLOAD*));
    // Engine error and the initialisation's end with the same code.
    void FailInit(int32_t code);
    // Unmounts the packages from "root" and destroys them.
    void UnmountPackages();
    // The end of a pass: starts the navigation program or fills the bar.
    void Finish();
    // At the end of a failed initialisation or pass: a medium that has gone
    // is reported as its removal ("USB removed before completion", the
    // engine's error 11).
    void ReportMediumGone();
    // Closes the program: on_exit, then the director's shut-down request.
    void ExitProgram();

    // Engine events and the removable-device event.
    void OnInitDone(const int32_t* code);
    void OnStoreStatusDone(const int32_t* result);
    void OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload);
    void OnProgress(const int32_t* percent);
    void OnRemovableDevice(const REMOVABLE_DEVICE_PAYLOAD* payload);
    void OnMediaRemoved();
    void OnInitStatusChanged(int32_t value);

    static void InitStatusHook(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static bool ReadUpdatePathReady(void* owner);

    MODEL_NODE section_;
    INT_VALUE_MODEL initStatus_;
    INT_VALUE_MODEL currentMode_;
    INT_VALUE_MODEL progress_;
    CALL_MODEL shutdownNavi_;
    CALL_MODEL focusMe_;
    CALL_MODEL onExit_;
    CALL_MODEL naviStopped_;
    CALL_MODEL mediaRemoved_;
    ACCESSOR_BOOL_MODEL updatePathReady_;
    WSTRING_VALUE_MODEL tessaportUrl_;
    INT_VALUE_MODEL naviStopState_;
    bool published_ = false;

    WSTRING updateRoot_;
    WSTRING mediumFolder_;
    bool waitForMedia_ = false;
    bool madeUpdateRoot_ = false;
    // The medium's removal during a pass was reported to the engine.
    bool removalReported_ = false;
    CALLBACK_HOLDER mediaTimer_;
    // Owned by the root namespace "root" while mounted; unmounted and
    // destroyed by the skin.
    std::vector<ROOTDIR*> mountedPackages_;
    bool startNaviBeforeOk_ = false;
    bool noFingerprintGeneration_ = false;
    int32_t updateShare_ = 0;
    int32_t storeShare_ = 0;
    bool naviWasInFront_ = false;
    bool startedByUpdater_ = false;
    WSTRING naviExecutable_;
    WSTRING naviTitle_;
};
