// STD_EXTERNAL_MUTING_DEVICE: mutes the device's other audio while the
// system speaks.
//
// Library mode (the device library is loaded and reports
// SUPPORTS_EXTERNAL_PLAYBACK_MUTE): Mute and Unmute ask the library, and
// the state follows only when the library confirms with MUTE_DONE_EVENT or
// UNMUTE_DONE_EVENT (moved to the main thread first).
//
// Message mode (otherwise): Mute sends the start message, Unmute the stop
// message, with their parameters ("sound"."app_message_start", ...), to
// the external player's window ("sound"."app_wnd_handle", else
// "interface"."external_mp3_player_window_name"), or to every top-level
// window when there is none. Numeric message texts are the numbers; else
// both texts become registered message names. With "sound"."pause_mp3_sooner"
// (below 50 seconds, else milliseconds) the state turns muted only after
// that delay. On this system there is no external player: the messages
// reach only the program's own windows, which ignore them.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/muting/muting_timer.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"
#include "platform/window_types.h"

class STD_EXTERNAL_MUTING_DEVICE : public MUTING_DEVICE {
public:
    STD_EXTERNAL_MUTING_DEVICE();
    ~STD_EXTERNAL_MUTING_DEVICE() override;

    void Mute() override;
    void Unmute() override;

    bool IsLibraryMode() const { return libraryMode_; }
    uint32_t GetPauseDelayMs() const { return pauseDelayMs_; }
    uint32_t GetStartMessage() const { return startMessage_; }
    uint32_t GetStopMessage() const { return stopMessage_; }
    platform::HWND GetTargetWindow() const { return target_; }

private:
    void ReadMessageSettings();
    void Deliver(uint32_t message, intptr_t wParam, intptr_t lParam);
    void OnMuteDone(const int32_t* payload);
    void OnUnmuteDone(const int32_t* payload);
    // Sets the state on the main thread: at once when already there.
    void SetStateOnMainThread(int32_t state);

    SERVICE_REF<IZEPHAL> client_;
    bool forceVolume_ = false;
    int32_t osVolume_ = 42;
    MUTING_TIMER timer_;
    CONNECTION_LIST connections_;
    bool libraryMode_ = false;
    uint32_t pauseDelayMs_ = 0;
    uint32_t stopMessage_ = 0;
    uint32_t startMessage_ = 0;
    platform::HWND target_ = nullptr;
    intptr_t startWParam_ = 0;
    intptr_t startLParam_ = 0;
    intptr_t stopWParam_ = 0;
    intptr_t stopLParam_ = 0;
    int32_t post_ = 1;
    // Lets a state posted to the main thread find out that the device went.
    std::shared_ptr<STD_EXTERNAL_MUTING_DEVICE*> self_;
};
