/*
 * Merges the mute requests of client handles, the mute models of channels and a timed mute into
 * one decision and sends its changes to the muting devices. Each handle can own one bit, and the
 * request, channel and allocation masks all use that same bit. Changes to these inputs lead to
 * UpdateMuting, which compares the outcome with the last one sent. The opposite direction is
 * separate: MuteStateChanged asks the devices for their real state and tells the listeners when it
 * differs from the last report.
 */
#include "services/playback/external_playback_manager.h"

#include <algorithm>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "databind/call_model.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

class EXTERNAL_PLAYBACK_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new EXTERNAL_PLAYBACK_MANAGER(); }
    int IsAvailable() override { return 1; }
};

EXTERNAL_PLAYBACK_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IEXTERNAL_PLAYBACK_MANAGER::NAME(), "EXTERNAL_PLAYBACK_MANAGER");

// One bit for each handle in the 32-bit masks.
constexpr int32_t HANDLE_BITS = 32;

// "toggle_mute": no arguments.
void ToggleMuteCall(void* manager) { static_cast<EXTERNAL_PLAYBACK_MANAGER*>(manager)->ToggleMute(); }

const char* TrueFalse(bool value) {
    return value ? "true" : "false";
}

// True when `name` is one of the ","-separated entries of `list` (empty
// entries kept), compared unit by unit with the name's bytes.
bool IsListed(const WSTRING& list, const std::string& name) {
    const char16_t* text = list.GetText();
    const int32_t length = list.GetLength();
    int32_t start = 0;
    // Runs one step past the text so that the last entry is compared too. For "a,bc" and the name
    // "bc", start is 2 and at is 4 on the final step, giving two units to compare.
    for (int32_t at = 0; at <= length; ++at) {
        if (at < length && text[at] != u',') continue;
        bool same = size_t(at - start) == name.size();
        for (int32_t i = 0; same && i < at - start; ++i) {
            same = text[start + i] == char16_t(static_cast<unsigned char>(name[size_t(i)]));
        }
        if (same) return true;
        start = at + 1;
    }
    return false;
}

IMODEL* FindSystemModel(int32_t kind, const std::string& path) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    if (lookup == nullptr) return nullptr;
    IMODEL* model = lookup->TryGetModel(kind, path.c_str(), static_cast<int32_t>(path.size()), false, 0);
    // The kind is checked here because callers static_cast the result to the typed model.
    return model && model->GetKind() == kind ? model : nullptr;
}

}  // namespace

// Without a program director neither phase callback is registered, so the settings keep their
// initial values; the sound models are then looked up by the first UpdateMuting.
EXTERNAL_PLAYBACK_MANAGER::EXTERNAL_PLAYBACK_MANAGER() : toggleMute_(new CALL_MODEL(std::make_unique<VOID_CALL_FUNCTOR>(this, &ToggleMuteCall))) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director) {
        const PHASE_CALLBACK_SPEC uiReady{PHASE_UI_READY, nullptr, 0, 100};
        director->RegisterPhaseCallback(&uiReady_, NewCallback(this, &EXTERNAL_PLAYBACK_MANAGER::OnUIReady), &uiReady);
    }
    CALLBACK_HOLDER holder;
    APPLICATION_CLOSE::Connect(GetGlobalEventServer(), &holder,
                               NewCallback(this, &EXTERNAL_PLAYBACK_MANAGER::OnApplicationClose), &connections_, 100);
    togglePublished_ = PublishGroupChild("other", "toggle_mute", toggleMute_.get());
    if (director) {
        const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, 0, 100};
        director->RegisterPhaseCallback(&startup_, NewCallback(this, &EXTERNAL_PLAYBACK_MANAGER::OnStartup), &startup);
    }
}

EXTERNAL_PLAYBACK_MANAGER::~EXTERNAL_PLAYBACK_MANAGER() {
    // Set first, so that an UpdateMuting set off during the teardown returns at once.
    closed_ = true;
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        // With the event server gone there is nothing left to disconnect from, so the connections
        // are dropped without a call to it.
        connections_.Forget();
    }
    startup_.Reset(0);
    uiReady_.Reset(0);
    timedMute_.Reset(0);
    if (togglePublished_) WithdrawGroupChild("other", "toggle_mute", toggleMute_.get());
    toggleMute_.reset();
    osMuted_.reset();
    osVolume_.reset();
    // Devices may outlive the manager and must not keep a pointer to it.
    for (MUTING_DEVICE* device : devices_) device->DetachManager();
    devices_.clear();
    channels_.clear();
    handles_.clear();
}

void EXTERNAL_PLAYBACK_MANAGER::OnStartup() {
    startup_.Reset(0);
    ReadSoundSettings();
}

// RegisterChannel applies the first setting at the moment of registration, so handles registered
// earlier keep their bit.
void EXTERNAL_PLAYBACK_MANAGER::ReadSoundSettings() {
    nonVoicesAlwaysMuted_ = ReadConfigBool(u"sound", u"non_voices_always_muted", false);
    delayOverride_ = ReadConfigInt(u"sound", u"average_muting_delay_override", NO_OVERRIDE);
}

void EXTERNAL_PLAYBACK_MANAGER::OnUIReady() {
    uiReady_.Reset(0);
    LookUpSoundModels();
    UpdateMuting();
}

// From here on UpdateMuting and MuteFor do nothing, and the devices are left in the state last
// sent.
void EXTERNAL_PLAYBACK_MANAGER::OnApplicationClose(const int32_t*) {
    closed_ = true;
}

// Handles of another owner give null, so every caller treats a foreign handle as a no-op.
EBP_HANDLE* EXTERNAL_PLAYBACK_MANAGER::RecordOf(const EBP_CLIENT_HANDLE& handle) const {
    if (handle.GetOwner() != static_cast<const EBP_HANDLE_OWNER*>(this)) return nullptr;
    return handle.GetRecord();
}

void EXTERNAL_PLAYBACK_MANAGER::RegisterChannel(EBP_CLIENT_HANDLE* handle, const CSTRING& name, bool voice) {
    if (handle == nullptr) return;
    EBP_HANDLE record;
    if (nonVoicesAlwaysMuted_ && !voice) {
        // No bit; it counts as a voice handle for IsMuted.
        record.voice = true;
    } else {
        // Takes the lowest unused bit: with allocated_ 1011 in binary, free ends at 2 and the bit
        // is 0100. When all 32 are taken the handle is still registered, but without a bit, and
        // its mute requests are ignored.
        int32_t free = 0;
        while (free < HANDLE_BITS && (allocated_ & (uint32_t(1) << free)) != 0) ++free;
        if (free < HANDLE_BITS) {
            record.bit = uint32_t(1) << free;
            record.voice = voice;
            allocated_ |= record.bit;
        }
    }
    if (record.bit != 0 && !name.IsEmpty()) {
        EBP_CHANNEL* channel = FindOrCreateChannel(name);
        record.channel = channel;
        channel->mask |= record.bit;
        // A channel's viewer may have run before this bit was in the mask, so the model's present
        // value has to be applied to the new bit here.
        if (SOME_MODEL<bool, MODEL_KIND_BOOL>* model = channel->model ? channel->model->GetTypedModel() : nullptr) {
            if (model->Get()) {
                channelMuted_ |= record.bit;
            } else {
                channelMuted_ &= ~record.bit;
            }
            UpdateMuting();
        }
    }
    // The client handle keeps the address of this record, so handles_ must be a container whose
    // elements stay in place when others are added or erased.
    handles_.push_back(std::move(record));
    *handle = EBP_CLIENT_HANDLE(this, &handles_.back());
}

EBP_CHANNEL* EXTERNAL_PLAYBACK_MANAGER::FindOrCreateChannel(const CSTRING& name) {
    std::string key(name.GetText(), size_t(name.GetLength()));
    auto found = channels_.find(key);
    if (found != channels_.end()) return found->second.get();
    std::unique_ptr<EBP_CHANNEL> channel(new EBP_CHANNEL);
    channel->name = key;
    WSTRING listed;
    // The setting is read once, when the channel is made. Without it mayMute keeps its initial
    // value.
    if (ReadConfigText(u"sound", u"dont_mute_channels", &listed)) channel->mayMute = !IsListed(listed, key);
    EBP_CHANNEL* created = channel.get();
    channels_[key] = std::move(channel);
    // Channels made before the first lookup are bound later, by LookUpSoundModels.
    if (modelsLookedUp_) BindChannelModel(created);
    return created;
}

void EXTERNAL_PLAYBACK_MANAGER::BindChannelModel(EBP_CHANNEL* channel) {
    // A channel "music" follows the model "sound.music_muted".
    const std::string path = "sound." + channel->name + "_muted";
    IMODEL* model = FindSystemModel(MODEL_KIND_BOOL, path);
    if (model) {
        // The viewer applies the model's value at once and on every change.
        auto* typed = static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model);
        // The old viewer goes first. The new one calls OnChannelModel while it is being built, and
        // that must find the channel empty and use the model passed in, not the one of the old
        // viewer.
        channel->model.reset();
        channel->model.reset(
            new BOOL_CALLBACK_VIEWER([this, channel, typed]() { OnChannelModel(channel, typed); }, typed));
    } else {
        LOG(timedomain, 1, "EXTERNAL_PLAYBACK_MANAGER did not find model: %s", path.c_str());
        channel->model.reset();
        // A channel without a model counts as not muted, so requests of its handles take effect.
        channelMuted_ &= ~channel->mask;
    }
    UpdateMuting();
}

void EXTERNAL_PLAYBACK_MANAGER::OnChannelModel(EBP_CHANNEL* channel, SOME_MODEL<bool, MODEL_KIND_BOOL>* bound) {
    // While its viewer is being made the channel holds none yet; later the
    // viewer says whether the model still exists.
    SOME_MODEL<bool, MODEL_KIND_BOOL>* model = channel->model ? channel->model->GetTypedModel() : bound;
    if (model && model->Get()) {
        channelMuted_ |= channel->mask;
    } else {
        channelMuted_ &= ~channel->mask;
    }
    UpdateMuting();
}

void EXTERNAL_PLAYBACK_MANAGER::LookUpSoundModels() {
    // Nothing is looked up again while the model "sound.os_muted" is still alive.
    if (osMuted_ && osMuted_->GetTypedModel()) return;
    // Viewers may call back while they are made, and BindChannelModel ends in UpdateMuting, which
    // itself can start this lookup. The flag makes UpdateMuting return at once, which prevents the
    // recursion and decisions on half-bound models; the caller decides afterwards.
    binding_ = true;
    if (IMODEL* muted = FindSystemModel(MODEL_KIND_BOOL, "sound.os_muted")) {
        osMuted_.reset(new BOOL_CALLBACK_VIEWER([this]() { UpdateMuting(); },
                                                static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(muted)));
    }
    IMODEL* volume = FindSystemModel(MODEL_KIND_INT, "sound.os_volume");
    if (volume && !(osVolume_ && osVolume_->GetModel() == volume)) {
        osVolume_.reset(new INT_CALLBACK_VIEWER([this]() { UpdateMuting(); }, static_cast<INT_MODEL*>(volume)));
    }
    modelsLookedUp_ = true;
    for (auto& entry : channels_) BindChannelModel(entry.second.get());
    binding_ = false;
}

void EXTERNAL_PLAYBACK_MANAGER::UpdateMuting() {
    if (closed_ || binding_) return;
    // Tries again on each update as long as the system's mute model has not been found or has gone
    // away.
    if (!(osMuted_ && osMuted_->GetTypedModel())) LookUpSoundModels();
    if (toggled_) return;
    // A request counts unless its own channel is muted: requests 0110 and channel mutes 0010 leave
    // 0100, so muting is needed. A running timer is enough by itself.
    const bool needed = (requests_ & ~channelMuted_) != 0 || !timedMute_.IsEmpty();
    SOME_MODEL<bool, MODEL_KIND_BOOL>* osMuted = osMuted_ ? osMuted_->GetTypedModel() : nullptr;
    INT_MODEL* osVolume = osVolume_ ? osVolume_->GetTypedModel() : nullptr;
    // When the system is muted or its volume is 0 there is nothing to silence, so the devices are
    // not asked. A missing model does not count as muted.
    const bool muting = needed && !(osMuted && osMuted->Get()) && !(osVolume && osVolume->Get() == 0);
    if (muting == muting_) return;
    muting_ = muting;
    SendMuteState();
}

void EXTERNAL_PLAYBACK_MANAGER::SendMuteState() {
    // A device may take itself out while it is told.
    const std::vector<MUTING_DEVICE*> devices = devices_;
    if (muting_) {
        LOG(timedomain, 3, "EXTERNAL_PLAYBACK_MANAGER sending MUTE message");
    } else {
        LOG(timedomain, 3, "EXTERNAL_PLAYBACK_MANAGER sending UN-MUTE message");
    }
    for (MUTING_DEVICE* device : devices) {
        // The copy may still hold a device that an earlier call removed; checking the live list
        // avoids calling into it.
        if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) continue;
        if (muting_) {
            device->Mute();
        } else {
            device->Unmute();
        }
    }
}

// A request is a bit, not a count: two calls with on are undone by a single one with off. Handles
// without a bit, and those of channels that may not mute, are ignored.
void EXTERNAL_PLAYBACK_MANAGER::SetMuteRequest(const EBP_CLIENT_HANDLE& handle, bool on) {
    EBP_HANDLE* record = RecordOf(handle);
    if (record == nullptr || record->bit == 0) return;
    if (record->channel && !record->channel->mayMute) return;
    const uint32_t requests = on ? (requests_ | record->bit) : (requests_ & ~record->bit);
    if (requests == requests_) return;
    requests_ = requests;
    UpdateMuting();
}

void EXTERNAL_PLAYBACK_MANAGER::ReleaseHandle(EBP_HANDLE* record) {
    // Matches by address, so a record already released is not found and nothing is touched.
    auto found = std::find_if(handles_.begin(), handles_.end(), [record](const EBP_HANDLE& h) { return &h == record; });
    if (found == handles_.end()) return;
    // Both facts are saved now because the record is gone after the erase. The bit is cleared from
    // every mask since the next RegisterChannel may hand it out again, and that handle would
    // otherwise inherit an old request or channel mute.
    const bool requested = (requests_ & record->bit) != 0;
    const bool hadChannel = record->channel != nullptr;
    requests_ &= ~record->bit;
    allocated_ &= ~record->bit;
    if (hadChannel) {
        record->channel->mask &= ~record->bit;
        channelMuted_ &= ~record->bit;
    }
    handles_.erase(found);
    // A dropped request of a handle without channel counts as well.
    if (hadChannel || requested) UpdateMuting();
}

void EXTERNAL_PLAYBACK_MANAGER::MuteFor(int32_t ms) {
    if (closed_) return;
    // A new call replaces the running time and does not add to it.
    timedMute_.Reset(0);
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    // Without a main thread no timer is made, timedMute_ stays empty and the call asks for no
    // muting. A negative time is taken as 0.
    if (main) {
        TIMER_SPEC spec{static_cast<uint32_t>(std::max(ms, 0)),
                        TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        timedMute_ = main->AddTimer(NewCallback(this, &EXTERNAL_PLAYBACK_MANAGER::OnTimedMuteEnd), &spec, 0, nullptr);
    }
    UpdateMuting();
}

void EXTERNAL_PLAYBACK_MANAGER::OnTimedMuteEnd(const TIMER_PAYLOAD*) {
    // Emptied before the update, because UpdateMuting reads a filled holder as a mute still
    // running.
    timedMute_.Reset(0);
    UpdateMuting();
    if (muting_) {
        muting_ = false;
        SendMuteState();
    }
    closed_ = true;
}

// Muted means that every device reports a non-zero state; one audible device is enough for false.
// With no devices at all the answer is true.
bool EXTERNAL_PLAYBACK_MANAGER::IsMuted(const EBP_CLIENT_HANDLE* handle) {
    EBP_HANDLE* record = handle ? RecordOf(*handle) : nullptr;
    if (nonVoicesAlwaysMuted_ && record && !record->voice) return true;
    for (MUTING_DEVICE* device : devices_) {
        if (device->GetMuted() == 0) return false;
    }
    return true;
}

void EXTERNAL_PLAYBACK_MANAGER::SetMuteListener(const EBP_CLIENT_HANDLE& handle,
                                                std::unique_ptr<EBP_MUTE_LISTENER> listener) {
    EBP_HANDLE* record = RecordOf(handle);
    if (record == nullptr) return;
    record->listener = std::move(listener);
    // The listener hears the current state right away, so the client need not ask for it or wait
    // for the next change.
    if (record->listener) record->listener->Invoke(IsMuted(&handle));
}

// The slowest device decides: delays of 40 and 120 give 120. A configured override wins without
// asking the devices.
int32_t EXTERNAL_PLAYBACK_MANAGER::GetMutingDelay() {
    if (delayOverride_ != NO_OVERRIDE) return delayOverride_;
    int32_t delay = 0;
    for (MUTING_DEVICE* device : devices_) delay = std::max(delay, device->GetMutingDelay());
    return delay;
}

void EXTERNAL_PLAYBACK_MANAGER::AddMutingDevice(MUTING_DEVICE* device) {
    if (device == nullptr || std::find(devices_.begin(), devices_.end(), device) != devices_.end()) return;
    // A device belongs to one manager at a time, so it leaves the other's list before it joins
    // this one.
    if (device->GetManager() && device->GetManager() != this) device->GetManager()->RemoveMutingDevice(device);
    devices_.push_back(device);
    device->AttachManager(this);
}

void EXTERNAL_PLAYBACK_MANAGER::RemoveMutingDevice(MUTING_DEVICE* device) {
    auto found = std::find(devices_.begin(), devices_.end(), device);
    if (found == devices_.end()) return;
    devices_.erase(found);
    device->DetachManager();
}

// Listeners are told when the combined state flips. With two devices, the first one going silent
// changes nothing, and the second one going silent reports true.
void EXTERNAL_PLAYBACK_MANAGER::MuteStateChanged() {
    const bool state = IsMuted(nullptr);
    LOG(timedomain, 3, "EXTERNAL_PLAYBACK_MANAGER::MuteStateChanged, MuteState: %s, LastReported: %s",
        TrueFalse(state), TrueFalse(lastReported_));
    if (state == lastReported_) return;
    lastReported_ = state;
    // A listener may release handles while the others are told.
    std::vector<EBP_HANDLE*> records;
    for (EBP_HANDLE& record : handles_) records.push_back(&record);
    for (EBP_HANDLE* record : records) {
        // Compares addresses without reading through the saved pointer, which may lead to a record
        // released by an earlier listener.
        const bool alive = std::any_of(handles_.begin(), handles_.end(), [record](const EBP_HANDLE& h) { return &h == record; });
        if (alive && record->listener) record->listener->Invoke(state);
    }
}

void EXTERNAL_PLAYBACK_MANAGER::ToggleMute() {
    toggled_ = true;
    SendMuteState();
}
