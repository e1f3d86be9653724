// The factories of the removable devices: SDCARD_FACTORY finds or makes
// storage-card devices, GPS_FACTORY GPS receivers; both hand what they make
// to the removable-device manager, which owns it.
#include <memory>

#include "basic/implementation_registry.h"
#include "drivers/removable/removable_device.h"
#include "drivers/removable/sdcard_device.h"
#include "kvcore/interface/igps_factory.h"
#include "kvcore/interface/isdcard_factory.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Card DSK numbers the first-card search probes.
constexpr int32_t FIRST_CARD_PROBES = 16;

// Each getter searches the card kinds already held before building anything, because a second
// device for the same card would take up another kind. The returned pointer is borrowed from the
// manager; null means that there is no manager or no usable card.
class SDCARD_FACTORY : public ISDCARD_FACTORY {
public:
    SDCARD_DEVICE* GetCardByPath(const WSTRING& path) override {
        SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> manager;
        if (!manager.Acquire()) return nullptr;
        for (int32_t kind = FIRST_CARD_KIND; kind <= LAST_CARD_KIND; ++kind) {
            auto* card = dynamic_cast<SDCARD_DEVICE*>(manager->GetDevice(kind));
            if (card && card->GetPath().CompareNoCase(path.GetText()) == 0) return card;
        }
        // The constructor picks the kind through AllocateKind. With kinds 0 to 3 all taken it gets
        // 3, and Keep then displaces the card held there.
        std::unique_ptr<SDCARD_DEVICE> card(new SDCARD_DEVICE());
        card->SetPath(path);
        int32_t number = 0;
        // When no number is found, Init is not run and Keep decides on the card as constructed.
        if (SDCARD_DEVICE::FindNumberOfPath(path, &number)) card->Init(number);
        return Keep(manager, std::move(card));
    }

    SDCARD_DEVICE* GetCardByIndex(int32_t number) override {
        SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> manager;
        if (!manager.Acquire()) return nullptr;
        if (SDCARD_DEVICE* held = Held(manager, number)) return held;
        std::unique_ptr<SDCARD_DEVICE> card(new SDCARD_DEVICE());
        card->Init(number);
        return Keep(manager, std::move(card));
    }

    // A held card wins by lowest kind, not by lowest card number; volumes are probed only when no
    // card is held.
    SDCARD_DEVICE* GetFirstCard() override {
        SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> manager;
        if (!manager.Acquire()) return nullptr;
        for (int32_t kind = FIRST_CARD_KIND; kind <= LAST_CARD_KIND; ++kind) {
            if (auto* held = dynamic_cast<SDCARD_DEVICE*>(manager->GetDevice(kind))) return held;
        }
        for (int32_t number = 1; number <= FIRST_CARD_PROBES; ++number) {
            std::unique_ptr<SDCARD_DEVICE> card(new SDCARD_DEVICE());
            // Init alone is not enough: a debug setting can make it report a card without opening
            // the volume, so a readable identity is required too. A failed probe is destroyed here
            // and occupies no kind, since only AddDevice does that.
            if (card->Init(number) && !card->GetId().IsEmpty()) return Keep(manager, std::move(card));
        }
        return nullptr;
    }

private:
    static SDCARD_DEVICE* Held(SERVICE_REF<IREMOVABLE_DEVICE_MANAGER>& manager, int32_t number) {
        for (int32_t kind = FIRST_CARD_KIND; kind <= LAST_CARD_KIND; ++kind) {
            auto* card = dynamic_cast<SDCARD_DEVICE*>(manager->GetDevice(kind));
            if (card && card->GetIndex() == number) return card;
        }
        return nullptr;
    }
    // A present card goes to the manager; any other is dropped.
    static SDCARD_DEVICE* Keep(SERVICE_REF<IREMOVABLE_DEVICE_MANAGER>& manager, std::unique_ptr<SDCARD_DEVICE> card) {
        if (!card->IsValid()) return nullptr;
        // Ownership is given up before AddDevice, which puts the raw pointer in its own
        // unique_ptr.
        SDCARD_DEVICE* kept = card.release();
        manager->AddDevice(kept);
        return kept;
    }
};

class GPS_FACTORY : public IGPS_FACTORY {
public:
    // Adding a port twice returns the receiver already held. With kinds 5 and 6 both used, a third
    // port is given 6 and displaces the receiver there.
    GPS_DEVICE* AddGpsPort(const WSTRING& port) override {
        SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> manager;
        if (!manager.Acquire()) return nullptr;
        // A port named like another kind of device is not a GPS receiver.
        if (REMOVABLE_DEVICE* known = manager->FindDeviceByName(port)) return dynamic_cast<GPS_DEVICE*>(known);
        std::unique_ptr<GPS_DEVICE> device(new GPS_DEVICE(port));
        if (!device->IsValid()) return nullptr;
        GPS_DEVICE* kept = device.release();
        manager->AddDevice(kept);
        return kept;
    }
};

template <typename SERVICE>
class MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SERVICE(); }
};
// The makers are defined before the registrations that take their addresses, so they are
// constructed first.
MAKER<SDCARD_FACTORY> g_cardMaker;
MAKER<GPS_FACTORY> g_gpsMaker;
IMPL_REGISTRATION g_cardRegistration(&g_cardMaker, &ISDCARD_FACTORY::NAME(), "SDCARD_FACTORY", 3);
IMPL_REGISTRATION g_gpsRegistration(&g_gpsMaker, &IGPS_FACTORY::NAME(), "GPS_FACTORY", 3);

}  // namespace
