// IEXTERNAL_PLAYBACK_MANAGER: decides when the playback of other programs on
// the device (a media player, the radio) must be muted so that the
// system's own sounds are heard, and tells its muting devices.
//
// Clients register a handle on a named sound channel and raise or drop a
// mute request with it. Playback is muted while a request of a channel that
// may mute is raised (or a timed mute runs) and the operating system is
// neither muted nor at volume 0. Muting devices do the work and report when
// playback is really muted; each handle's listener learns that state.
//
//     EBP_CLIENT_HANDLE handle;
//     manager->RegisterChannel(&handle, CSTRING::ConstructLiteral("effects"), true);
//     manager->SetMuteListener(handle, std::unique_ptr<EBP_MUTE_LISTENER>(NewCallback(this, &X::OnMuted)));
//     manager->SetMuteRequest(handle, true);
//     handle.Reset();  // drops the request and frees the handle's bit
//
// Everything runs on the main thread; the manager takes no locks.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class MUTING_DEVICE;
struct EBP_HANDLE;

// Told the muted state of the playback (true once every device has muted).
typedef CALLBACK_OBJECT<void(bool)> EBP_MUTE_LISTENER;

// The part of the manager that takes a handle back.
class EBP_HANDLE_OWNER {
public:
    virtual void ReleaseHandle(EBP_HANDLE* record) = 0;

protected:
    ~EBP_HANDLE_OWNER() = default;
};

// One registration: move-only; Reset or destruction releases it.
class EBP_CLIENT_HANDLE {
public:
    EBP_CLIENT_HANDLE() = default;
    EBP_CLIENT_HANDLE(EBP_HANDLE_OWNER* owner, EBP_HANDLE* record) : owner_(owner), record_(record) {}
    ~EBP_CLIENT_HANDLE() { Reset(); }
    EBP_CLIENT_HANDLE(EBP_CLIENT_HANDLE&& other) noexcept : owner_(other.owner_), record_(other.record_) {
        other.owner_ = nullptr;
        other.record_ = nullptr;
    }
    EBP_CLIENT_HANDLE& operator=(EBP_CLIENT_HANDLE&& other) noexcept {
        if (this != &other) {
            Reset();
            owner_ = other.owner_;
            record_ = other.record_;
            other.owner_ = nullptr;
            other.record_ = nullptr;
        }
        return *this;
    }
    EBP_CLIENT_HANDLE(const EBP_CLIENT_HANDLE&) = delete;
    EBP_CLIENT_HANDLE& operator=(const EBP_CLIENT_HANDLE&) = delete;

    void Reset() {
        if (owner_ && record_) owner_->ReleaseHandle(record_);
        owner_ = nullptr;
        record_ = nullptr;
    }
    bool IsEmpty() const { return record_ == nullptr; }
    EBP_HANDLE_OWNER* GetOwner() const { return owner_; }
    EBP_HANDLE* GetRecord() const { return record_; }

private:
    EBP_HANDLE_OWNER* owner_ = nullptr;
    EBP_HANDLE* record_ = nullptr;
};

class IEXTERNAL_PLAYBACK_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Fills `handle` with a new registration on the channel `name` (an
    // empty name: no channel). Each handle takes one of 32 bits; without a
    // free bit, and for a non-voice handle while "non_voices_always_muted"
    // is set, the handle takes no part in the muting.
    virtual void RegisterChannel(EBP_CLIENT_HANDLE* handle, const CSTRING& name, bool voice) = 0;
    // Raises or drops the handle's mute request.
    virtual void SetMuteRequest(const EBP_CLIENT_HANDLE& handle, bool on) = 0;
    // Mutes for `ms` milliseconds; then unmutes and stops for the rest of
    // the run: later requests change nothing.
    virtual void MuteFor(int32_t ms) = 0;
    // Whether playback is muted as the handle sees it (null: no handle).
    virtual bool IsMuted(const EBP_CLIENT_HANDLE* handle) = 0;
    // Replaces the handle's listener (null: none) and calls a new one at
    // once with IsMuted of the handle.
    virtual void SetMuteListener(const EBP_CLIENT_HANDLE& handle, std::unique_ptr<EBP_MUTE_LISTENER> listener) = 0;
    // How long muting takes, in milliseconds.
    virtual int32_t GetMutingDelay() = 0;
    // The device is not owned; it stays until removed (or destroyed).
    virtual void AddMutingDevice(MUTING_DEVICE* device) = 0;
    virtual void RemoveMutingDevice(MUTING_DEVICE* device) = 0;
    // Called by a device whose muted state changed.
    virtual void MuteStateChanged() = 0;
};

// The base of the muting devices. The manager calls Mute and Unmute; the
// device reports with SetMuted once its mute (1) or unmute (0) has
// completed, on the main thread.
class MUTING_DEVICE {
public:
    MUTING_DEVICE() = default;
    // A device still added takes itself out of its manager.
    virtual ~MUTING_DEVICE() {
        if (manager_) manager_->RemoveMutingDevice(this);
    }
    MUTING_DEVICE(const MUTING_DEVICE&) = delete;
    MUTING_DEVICE& operator=(const MUTING_DEVICE&) = delete;

    virtual void Mute() = 0;
    virtual void Unmute() = 0;
    virtual int32_t GetMutingDelay() { return 0; }

    // Stores a changed value and tells the manager; an equal value changes
    // nothing.
    void SetMuted(int32_t value) {
        if (value == muted_) return;
        muted_ = value;
        if (manager_) manager_->MuteStateChanged();
    }
    int32_t GetMuted() const { return muted_; }
    IEXTERNAL_PLAYBACK_MANAGER* GetManager() const { return manager_; }

    // For the manager: set when added, cleared with the state when removed.
    void AttachManager(IEXTERNAL_PLAYBACK_MANAGER* manager) { manager_ = manager; }
    void DetachManager() {
        manager_ = nullptr;
        muted_ = 0;
    }

private:
    int32_t muted_ = 0;
    IEXTERNAL_PLAYBACK_MANAGER* manager_ = nullptr;
};
