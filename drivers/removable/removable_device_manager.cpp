/*
 * Turns platform device notices into work on the held devices: a notice is broadcast as an event,
 * and a port notice then has its name filtered and looked up so that the matching device runs its
 * arrival or removal. An unknown arriving DSK name goes to the card factory, which calls back into
 * AddDevice here. Callbacks registered for a kind without a device wait in the pending maps until
 * AddDevice hands them over. Until ReadSettings runs at Startup, the switches are off and the
 * filter is empty.
 */
#include "drivers/removable/removable_device_manager.h"

#include <atomic>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "drivers/removable/sdcard_device.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/isdcard_factory.h"
#include "kvcore/interface/service_ref.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/removable_media.h"

namespace {

constexpr uint32_t ARRIVAL_PAUSE_MS = 100;

class REMOVABLE_DEVICE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new REMOVABLE_DEVICE_MANAGER(); }
};
REMOVABLE_DEVICE_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IREMOVABLE_DEVICE_MANAGER::NAME(), "REMOVABLE_DEVICE_MANAGER", 2);

// StartupStep gets no useful context and finds the manager here; after destruction the slot is
// null and the step does nothing.
std::atomic<REMOVABLE_DEVICE_MANAGER*> g_manager{nullptr};

void StartupStep(void*) {
    if (REMOVABLE_DEVICE_MANAGER* manager = g_manager.load()) manager->ReadSettings();
}

// The notice's device type, and for a port notice its name.
uint32_t DeviceType(platform::LPARAM record) {
    return reinterpret_cast<const platform::DEVICE_NOTICE_HEADER*>(record)->deviceType;
}

// Valid only for a port notice, so callers check the device type first.
std::u16string PortName(platform::LPARAM record) {
    return reinterpret_cast<const platform::DEVICE_PORT_NOTICE*>(record)->name;
}

void FireNotice(platform::LPARAM record, bool removed) {
    const REMOVABLE_DEVICE_PAYLOAD payload{reinterpret_cast<const void*>(record), removed};
    REMOVABLE_DEVICE_EVENT::Fire(REMOVABLE_DEVICE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

// Takes ownership in both cases; false means stored for later, not failed. A device collects many
// callbacks, but a kind has one pending place, so storing a second callback destroys the first.
bool RegisterCallback(REMOVABLE_DEVICE_MANAGER* manager, DEVICE_CALLBACK* callback, int32_t kind, bool removal,
                      std::map<int32_t, std::unique_ptr<DEVICE_CALLBACK>>* pending) {
    if (REMOVABLE_DEVICE* device = manager->GetDevice(kind)) {
        LOG(main, 3, removal ? "Registering RemovalCB for %d" : "Registering ArrivalCB for %d", kind);
        removal ? device->AddRemovalCallback(callback) : device->AddArrivalCallback(callback);
        return true;
    }
    LOG(main, 3, removal ? "Storing RemovalCB for %d" : "Storing ArrivalCB for %d", kind);
    (*pending)[kind].reset(callback);
    return false;
}

bool RegisterCallbackByName(REMOVABLE_DEVICE_MANAGER* manager, DEVICE_CALLBACK* callback, const WSTRING& name,
                            bool removal) {
    // Unlike registration by kind, nothing waits for an unknown name: the callback is destroyed on
    // return, and the caller must not use it after false.
    std::unique_ptr<DEVICE_CALLBACK> owned(callback);
    REMOVABLE_DEVICE* device = manager->FindDeviceByName(name);
    if (device == nullptr) return false;
    LOG(main, 3, removal ? "Registering RemovalCB for %S" : "Registering ArrivalCB for %S", name.GetText());
    removal ? device->AddRemovalCallback(owned.release()) : device->AddArrivalCallback(owned.release());
    return true;
}

// The decimal number at the start of `text`; 0 without digits.
int32_t LeadingNumber(const std::u16string& text) {
    int32_t number = 0;
    for (char16_t c : text) {
        // The limit is tested before each digit is added, so the result cannot pass 1000009 and
        // the multiplication cannot overflow.
        if (c < u'0' || c > u'9' || number > 100000) break;
        number = number * 10 + (c - u'0');
    }
    return number;
}

}  // namespace

REMOVABLE_DEVICE_MANAGER::REMOVABLE_DEVICE_MANAGER() {
    g_manager.store(this);
    SERVICE_REF<IPROGRAM_DIRECTOR> director;
    if (director.Acquire()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER unused;
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &StartupStep), &spec);
    }
}

REMOVABLE_DEVICE_MANAGER::~REMOVABLE_DEVICE_MANAGER() {
    REMOVABLE_DEVICE_MANAGER* self = this;
    // Clears the slot only if it still holds this object, so a manager constructed later stays
    // reachable.
    g_manager.compare_exchange_strong(self, nullptr);
    devices_.clear();
    replaced_.clear();
    pendingArrivals_.clear();
    pendingRemovals_.clear();
}

void REMOVABLE_DEVICE_MANAGER::ReadSettings() {
    filter_.clear();
    WSTRING text;
    if (ReadConfigText(u"interface", u"device_removal_sd_id", &text)) {
        std::u16string field;
        for (const char16_t* at = text.GetText();; ++at) {
            // The terminating zero also ends a field, so the last name is stored before the loop
            // stops. Empty fields are dropped and blanks are kept: "DSK1:,, DSK2:" gives "DSK1:"
            // and " DSK2:".
            if (*at == u',' || *at == 0) {
                if (!field.empty()) filter_.push_back(field);
                field.clear();
                if (*at == 0) break;
            } else {
                field.push_back(*at);
            }
        }
    }
    ignoreRemovals_ = ReadConfigBool(u"interface", u"ignore_sd_remove", false);
    ignoreArrivals_ = ReadConfigBool(u"interface", u"ignore_sd_insert", false);
    exitOnRemoval_ = ReadConfigBool(u"interface", u"exit_on_sd_remove_fast_always", false);
}

// Matches the whole name and its case exactly, while FindDeviceByName ignores case.
bool REMOVABLE_DEVICE_MANAGER::IsFiltered(const std::u16string& name) const {
    for (const std::u16string& entry : filter_) {
        if (entry == name) return true;
    }
    return false;
}

// Reserves nothing. When the range is full it returns the last kind, so the next AddDevice
// replaces the device there: with cards 0 to 3 held, the answer is 3.
int32_t REMOVABLE_DEVICE_MANAGER::AllocateKind(int32_t first, int32_t last) {
    for (int32_t kind = first; kind <= last; ++kind) {
        if (!IsKindUsed(kind)) return kind;
    }
    return last;
}

bool REMOVABLE_DEVICE_MANAGER::IsKindUsed(int32_t kind) { return devices_.count(kind) != 0; }

void REMOVABLE_DEVICE_MANAGER::AddDevice(REMOVABLE_DEVICE* device) {
    if (device == nullptr) return;
    const int32_t kind = device->GetKind();
    std::unique_ptr<REMOVABLE_DEVICE>& slot = devices_[kind];
    // The old device is moved out first, because the reset below would otherwise destroy it while
    // callers may still hold its pointer.
    if (slot && slot.get() != device) replaced_.push_back(std::move(slot));
    slot.reset(device);
    const auto arrival = pendingArrivals_.find(kind);
    if (arrival != pendingArrivals_.end()) {
        // The device is already in its slot and the pending entry is erased, so this registration
        // attaches the callback instead of storing it again.
        DEVICE_CALLBACK* callback = arrival->second.release();
        pendingArrivals_.erase(arrival);
        RegisterArrivalCallback(callback, kind);
    }
    const auto removal = pendingRemovals_.find(kind);
    if (removal != pendingRemovals_.end()) {
        DEVICE_CALLBACK* callback = removal->second.release();
        pendingRemovals_.erase(removal);
        RegisterRemovalCallback(callback, kind);
    }
}

REMOVABLE_DEVICE* REMOVABLE_DEVICE_MANAGER::GetDevice(int32_t kind) {
    // Uses find because indexing would insert an empty entry, which FindDeviceByName would then
    // dereference.
    const auto found = devices_.find(kind);
    return found == devices_.end() ? nullptr : found->second.get();
}

// Searches in ascending kind order, so of two devices with the same name the lower kind is
// returned.
REMOVABLE_DEVICE* REMOVABLE_DEVICE_MANAGER::FindDeviceByName(const WSTRING& name) {
    for (const auto& entry : devices_) {
        LOG(main, 3, "Device: %d %S", entry.first, entry.second->GetName().GetText());
        if (entry.second->GetName().CompareNoCase(name.GetText()) == 0) return entry.second.get();
    }
    return nullptr;
}

bool REMOVABLE_DEVICE_MANAGER::RegisterRemovalCallback(DEVICE_CALLBACK* callback, int32_t kind) {
    return RegisterCallback(this, callback, kind, true, &pendingRemovals_);
}

bool REMOVABLE_DEVICE_MANAGER::RegisterArrivalCallback(DEVICE_CALLBACK* callback, int32_t kind) {
    return RegisterCallback(this, callback, kind, false, &pendingArrivals_);
}

bool REMOVABLE_DEVICE_MANAGER::RegisterRemovalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING& name) {
    return RegisterCallbackByName(this, callback, name, true);
}

bool REMOVABLE_DEVICE_MANAGER::RegisterArrivalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING& name) {
    return RegisterCallbackByName(this, callback, name, false);
}

// True only when a held device ran its removal. The event goes out before the filter and the
// switches are looked at, so its listeners also hear of removals that are ignored below.
bool REMOVABLE_DEVICE_MANAGER::OnDeviceRemoved(platform::LPARAM record) {
    if (record == 0) return false;
    const uint32_t start = platform::GetTickCount();
    const uint32_t type = DeviceType(record);
    LOG(main, 3, "device removed: type %d", static_cast<int32_t>(type));
    FireNotice(record, true);
    if (type != platform::DEVICE_TYPE_PORT) return false;
    const std::u16string name = PortName(record);
    if (IsFiltered(name)) {
        LOG(main, 3, "device [%S] removal is FILTERED by REMOVABLE_DEVICE_MANAGER", name.c_str());
        return false;
    }
    // Comes after the filter, so a filtered name never ends the process, but before the ignore
    // switch and the lookup: any other port name does, even one without a held device.
    if (exitOnRemoval_) {
        LOG(main, 3, "Fast exit on SD removal");
        platform::ExitProcessNow(255);
    }
    if (ignoreRemovals_) {
        LOG(main, 3, "Ignoring device removal (type: %d)", static_cast<int32_t>(type));
        return false;
    }
    REMOVABLE_DEVICE* device = FindDeviceByName(FromStd(name));
    if (device == nullptr) {
        LOG(main, 3, "device [%S] is not handled by REMOVABLE_DEVICE_MANAGER", name.c_str());
        return false;
    }
    device->OnRemoveComplete();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    LOG(main, 3, "device [%S] removed: %d ms", name.c_str(), static_cast<int32_t>(platform::GetTickCount() - start));
    return true;
}

bool REMOVABLE_DEVICE_MANAGER::OnDeviceArrived(platform::LPARAM record) {
    if (record == 0) return false;
    const uint32_t type = DeviceType(record);
    // Tested before the broadcast, unlike for removals: an ignored arrival causes neither a pause
    // nor an event.
    if (ignoreArrivals_) {
        LOG(main, 3, "Ignoring device arrival (type: %d)", static_cast<int32_t>(type));
        return false;
    }
    const uint32_t start = platform::GetTickCount();
    // Blocks the calling thread, so event listeners and device callbacks alike start after the
    // pause.
    DevicePause(ARRIVAL_PAUSE_MS);
    FireNotice(record, false);
    if (type != platform::DEVICE_TYPE_PORT) return false;
    const std::u16string name = PortName(record);
    if (IsFiltered(name)) {
        LOG(main, 3, "device [%S] is not handled by REMOVABLE_DEVICE_MANAGER (filtered)", name.c_str());
        return false;
    }
    if (REMOVABLE_DEVICE* device = FindDeviceByName(FromStd(name))) {
        device->OnArrival();
        LOG(main, 3, "device [%S] inserted: %d ms", name.c_str(),
            static_cast<int32_t>(platform::GetTickCount() - start));
        return true;
    }
    LOG(main, 3, "device [%S] is not known by REMOVABLE_DEVICE_MANAGER, trying to create", name.c_str());
    if (name.compare(0, 3, u"DSK") != 0) return false;
    SERVICE_REF<ISDCARD_FACTORY> factory;
    if (!factory.Acquire()) return false;
    // "DSK2:" leaves "2:", which gives card 2; a name without digits gives 0. The factory adds the
    // card through AddDevice, so callbacks pending for its kind are attached before OnArrival runs
    // them.
    SDCARD_DEVICE* card = factory->GetCardByIndex(LeadingNumber(name.substr(3)));
    if (card == nullptr) return false;
    LOG(main, 3, "device [%S] has been created successfully", name.c_str());
    card->OnArrival();
    return true;
}
