/*
 * Asks other audio to stop and resume, either through the IZEPHAL service or through window
 * messages. The constructor picks the mode once, and Mute and Unmute branch on it from then on. In
 * library mode they only make the request, and the state changes when the answering event reaches
 * OnMuteDone or OnUnmuteDone, which pass it on to the main thread. In message mode there is no
 * answer, so the device sets the state itself, for muting possibly after a delay.
 */
#include "drivers/muting/std_external_muting_device.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/thread_message.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace {

WSTRING ReadText(const char16_t* section, const char16_t* key, const char16_t* fallback) {
    // The fallback is put in beforehand, so it stands if the lookup leaves the value untouched.
    WSTRING value = WSTRING::ConstructCopy(fallback);
    ReadConfigText(section, key, &value);
    return value;
}

// The leading decimal number of a text, 0 when it has none.
uint32_t DecimalNumber(const WSTRING& text) {
    const char16_t* p = text.GetText();
    uint32_t value = 0;
    for (int32_t i = 0; p != nullptr && i < text.GetLength() && p[i] >= u'0' && p[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<uint32_t>(p[i] - u'0');
        // Numbers above 65535 count as no number, so "65535" is accepted and "65536" gives 0.
        // Checking after each digit also keeps the multiplication far from overflowing.
        if (value > 0xFFFFu) return 0;
    }
    return value;
}

}  // namespace

// self_ holds a shared slot with the device's address, which posted functions check before they
// use the device.
STD_EXTERNAL_MUTING_DEVICE::STD_EXTERNAL_MUTING_DEVICE() : self_(std::make_shared<STD_EXTERNAL_MUTING_DEVICE*>(this)) {
    // Each test runs only if the one before it held, so client_ is not dereferenced unless it was
    // acquired.
    const bool valid = client_.Acquire();
    const bool loaded = valid && client_->IsAvailable();
    const bool supported = loaded && (client_->GetSupportFlags() & IZEPHAL::SUPPORTS_EXTERNAL_PLAYBACK_MUTE) != 0;
    libraryMode_ = supported;
    if (libraryMode_) {
        IEVENT_SERVER* server = GetGlobalEventServer();
        CALLBACK_HOLDER holder;
        // Both events are connected before a request can be made, since in library mode nothing
        // else changes the state. The connections are gathered in connections_, which the
        // destructor clears.
        MUTE_DONE_EVENT::Connect(server, &holder, NewCallback(this, &STD_EXTERNAL_MUTING_DEVICE::OnMuteDone),
                                 &connections_, 100);
        UNMUTE_DONE_EVENT::Connect(server, &holder, NewCallback(this, &STD_EXTERNAL_MUTING_DEVICE::OnUnmuteDone),
                                   &connections_, 100);
        forceVolume_ = ReadConfigBool(u"sound", u"force_volume_on_bg_pause", false);
        osVolume_ = ReadConfigInt(u"sound", u"os_volume", 42);
    } else {
        LOG(sound_bgp, 3, "ZEPHAL muting device not valid: valid%i initted:%i supported flag:%i ", valid ? 1 : 0,
            loaded ? 1 : 0, supported ? 1 : 0);
        // Read in this mode only; in library mode the message fields and the pause delay keep
        // their defaults.
        ReadMessageSettings();
    }
    LOG(sound_bgp, 3, "Using STD_EXTERNAL_MUTING_DEVICE");
}

// The slot is emptied first, so a state change still queued on the main thread finds null and does
// nothing. The timer and the event connections, which call into this object, go before the service
// is released.
STD_EXTERNAL_MUTING_DEVICE::~STD_EXTERNAL_MUTING_DEVICE() {
    *self_ = nullptr;
    timer_.Cancel();
    connections_.Clear(2);
    client_.Release();
}

void STD_EXTERNAL_MUTING_DEVICE::ReadMessageSettings() {
    // With the limit of 50, a setting of 49 means 49000 ms and a setting of 50 means 50 ms.
    pauseDelayMs_ = ReadPauseSoonerDelayMs(50);
    const WSTRING start = ReadText(u"sound", u"app_message_start", u"NAVI_START_GUIDENCE");
    const WSTRING stop = ReadText(u"sound", u"app_message_stop", u"NAVI_STOP_GUIDENCE");
    WSTRING title = ReadText(u"sound", u"app_wnd_handle", u"");
    if (title.IsEmpty()) title = ReadText(u"interface", u"external_mp3_player_window_name", u"");
    // A null class name makes the search go by window title alone. The handle is looked up once,
    // here, and kept for later messages.
    target_ = title.IsEmpty() ? nullptr : platform::FindWindow(nullptr, title.GetText());
    if (target_ == nullptr) target_ = platform::HWND_BROADCAST;
    stopMessage_ = DecimalNumber(stop);
    startMessage_ = DecimalNumber(start);
    // Numbers are used only as a pair. With "1025" for start and a name for stop, both texts are
    // registered as names, "1025" included. A registered name yields the same message number in
    // every program that registers the same text, so the receiver must use identical texts.
    if (stopMessage_ == 0 || startMessage_ == 0) {
        stopMessage_ = platform::RegisterWindowMessage(stop.GetText());
        startMessage_ = platform::RegisterWindowMessage(start.GetText());
    }
    startWParam_ = ReadConfigInt(u"sound", u"app_wparam_start", 0);
    startLParam_ = ReadConfigInt(u"sound", u"app_lparam_start", 0);
    stopWParam_ = ReadConfigInt(u"sound", u"app_wparam_stop", 0);
    stopLParam_ = ReadConfigInt(u"sound", u"app_lparam_stop", 0);
    post_ = ReadConfigInt(u"sound", u"use_postmessage", 1);
}

void STD_EXTERNAL_MUTING_DEVICE::Deliver(uint32_t message, intptr_t wParam, intptr_t lParam) {
    // Posting returns at once, while sending waits until the receiving window has handled the
    // message; for a broadcast that means waiting for the top-level windows in turn.
    if (post_ != 0) {
        platform::PostMessage(target_, message, static_cast<platform::WPARAM>(wParam), static_cast<platform::LPARAM>(lParam));
    } else {
        platform::SendMessage(target_, message, static_cast<platform::WPARAM>(wParam), static_cast<platform::LPARAM>(lParam));
    }
}

void STD_EXTERNAL_MUTING_DEVICE::Mute() {
    if (libraryMode_) {
        // The system volume is set before the mute request, and if the volume service cannot be
        // acquired the request still goes out.
        if (forceVolume_) {
            SERVICE_REF<IOSVOLUME_MANAGER> volume;
            if (volume.Acquire()) volume->SetVolume(osVolume_);
        }
        LOG(sound_bgp, 3, "ZEPHAL->SetExternalPlaybackMuted(true)");
        // A refused request is only logged; the state stays as it was, because it waits for the
        // event.
        if (!client_->SetExternalPlaybackMuted(1)) LOG(sound_bgp, 3, "ZEPHAL External Playback Muting failed!");
        return;
    }
    Deliver(startMessage_, startWParam_, startLParam_);
    LOG(sound_bgp, 3, "SendMute (%d,%d,%d) executed", startMessage_, static_cast<int32_t>(startWParam_),
        static_cast<int32_t>(startLParam_));
    // The message has already gone out; only the muted state waits for the delay. Without a delay
    // or a main thread it is set immediately.
    if (pauseDelayMs_ == 0 || !timer_.Start(pauseDelayMs_, [this]() { SetMuted(1); })) SetMuted(1);
}

void STD_EXTERNAL_MUTING_DEVICE::Unmute() {
    if (libraryMode_) {
        LOG(sound_bgp, 3, "ZEPHAL->SetExternalPlaybackMuted(false)");
        if (!client_->SetExternalPlaybackMuted(0)) LOG(sound_bgp, 3, "ZEPHAL External Playback Unmuting failed!");
        return;
    }
    // A mute still waiting for its delay must be dropped first, or it would set the state to muted
    // after this unmute.
    timer_.Cancel();
    Deliver(stopMessage_, stopWParam_, stopLParam_);
    LOG(sound_bgp, 3, "Unmute (%d,%d,%d) executed", stopMessage_, static_cast<int32_t>(stopWParam_),
        static_cast<int32_t>(stopLParam_));
    SetMuted(0);
}

void STD_EXTERNAL_MUTING_DEVICE::OnMuteDone(const int32_t*) {
    LOG(sound_bgp, 3, "Handling MUTE_DONE_EVENT");
    SetStateOnMainThread(1);
    LOG(sound_bgp, 3, "Handled MUTE_DONE_EVENT");
}

void STD_EXTERNAL_MUTING_DEVICE::OnUnmuteDone(const int32_t*) {
    LOG(sound_bgp, 3, "Handling UNMUTE_DONE_EVENT");
    SetStateOnMainThread(0);
    LOG(sound_bgp, 3, "Handled UNMUTE_DONE_EVENT");
}

void STD_EXTERNAL_MUTING_DEVICE::SetStateOnMainThread(int32_t state) {
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server != nullptr ? server->GetMainThread() : nullptr;
    // Without a main thread there is nowhere to post to, so the state is set on the calling
    // thread.
    if (main == nullptr || main->IsCurrentThread()) {
        SetMuted(state);
        return;
    }
    // The posted function shares the slot rather than capturing this, so it can run after the
    // device is gone. The slot has no lock: the check holds only if the device is destroyed on the
    // main thread, where the function runs.
    std::shared_ptr<STD_EXTERNAL_MUTING_DEVICE*> self = self_;
    auto set = [self, state]() {
        if (*self != nullptr) (*self)->SetMuted(state);
    };
    main->PostMessage(new POSTED_FUNCTION<decltype(set)>(std::move(set)), false);
}
