/*
 * Drives the removable device manager, its card and GPS factories and the card identity code with
 * hand-made device notices. Callbacks, events and pauses all write to one global journal, so a
 * test can compare their order as well as their presence. The fixture points the device root at a
 * temporary directory, where creating a folder such as card1 amounts to inserting the card DSK1:.
 * The root, folder list, driver records and hooks are process-wide, so SetUp installs them before
 * it acquires the manager and TearDown puts them back. Most "interface" settings used here take
 * effect only once the manager reads them, at Startup or through Settings().
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drivers/removable/removable_device.h"
#include "drivers/removable/removable_device_manager.h"
#include "drivers/removable/sdcard_device.h"
#include "drivers/removable/sdcard_identity.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/igps_factory.h"
#include "kvcore/interface/isdcard_factory.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "platform/device_root.h"
#include "platform/messages.h"
#include "platform/platform_info.h"
#include "platform/removable_media.h"
#include "platform/storage_card_folders.h"
#include "platform/window.h"
#include "tests/drivers/zephal/zephal_test_support.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// What happened, in order: callbacks, events, pauses.
std::vector<std::string> g_journal;

class JOURNAL_CALLBACK : public DEVICE_CALLBACK {
public:
    // The manager owns a callback once it has been handed over. The optional counter lets a test
    // see when it deletes one.
    explicit JOURNAL_CALLBACK(const char* tag, int* destroyed = nullptr) : tag_(tag), destroyed_(destroyed) {}
    ~JOURNAL_CALLBACK() override {
        if (destroyed_) ++*destroyed_;
    }
    void Call(const char16_t* name) override {
        // Narrows character by character, which is right for the ASCII device names used here.
        g_journal.push_back(tag_ + ":" + std::string(name, name + std::char_traits<char16_t>::length(name)));
    }

private:
    std::string tag_;
    int* destroyed_;
};

// Stands in for the real wait, so tests do not sleep and a delay shows up as an entry such as
// "pause:100".
void RecordPause(uint32_t ms) { g_journal.push_back("pause:" + std::to_string(ms)); }

// What the installed hook reports as the device's OEM text. SetUp empties it, and the storage
// driver test sets it for each case.
std::u16string g_oem;
bool OemText(std::u16string* text) {
    *text = g_oem;
    return true;
}

// A notice of any device type and name.
platform::DEVICE_PORT_NOTICE Notice(const std::u16string& name, uint32_t type = platform::DEVICE_TYPE_PORT) {
    platform::DEVICE_PORT_NOTICE notice{};
    notice.header.size = sizeof notice;
    notice.header.deviceType = type;
    // Copies the terminator too. The name with its terminator has to fit into notice.name, since
    // the copy does not check that.
    std::memcpy(notice.name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    return notice;
}
platform::LPARAM Record(const platform::DEVICE_PORT_NOTICE& notice) {
    // Passes only the address, so the notice has to outlive the call it is handed to. That is why
    // the tests keep each one in a named variable.
    return reinterpret_cast<platform::LPARAM>(&notice);
}

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }

class RemovableDevicesTest : public services_test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        previousRoot_ = platform::GetDeviceRoot();
        platform::SetDeviceRoot(root_.path());
        // The position in this list gives the device number: the second folder, \card2, belongs to
        // DSK2:.
        platform::SetStorageCardFolders({"\\card1", "\\card2", "\\card3"});
        platform::ResetMediumDriverRecords();
        // The setter returns the hook it replaces, which TearDown needs to put back.
        previousPause_ = SetDevicePause(&RecordPause);
        platform::SetOemInfoHook(&OemText);
        g_oem.clear();
        g_journal.clear();
        IEVENT_SERVER* events = GetGlobalEventServer();
        CALLBACK_HOLDER holder;
        REMOVABLE_DEVICE_EVENT::Connect(events, &holder, NewCallback(this, &RemovableDevicesTest::OnNotice),
                                        &connections_, 100);
        SDCARD_CHANGED_EVENT::Connect(events, &holder, NewCallback(this, &RemovableDevicesTest::OnChanged),
                                      &connections_, 100);
        SDCARD_REMOVED_EVENT::Connect(events, &holder, NewCallback(this, &RemovableDevicesTest::OnRemoved),
                                      &connections_, 100);
        GPS_DEVICE_INSERTED_EVENT::Connect(events, &holder, NewCallback(this, &RemovableDevicesTest::OnGpsIn),
                                           &connections_, 100);
        GPS_DEVICE_REMOVED_EVENT::Connect(events, &holder, NewCallback(this, &RemovableDevicesTest::OnGpsOut),
                                          &connections_, 100);
        // Acquired last, so whatever the manager reads while it is being made already comes from
        // the temporary root, the folder list and the hooks.
        ASSERT_TRUE(manager_.Acquire());
    }
    void TearDown() override {
        // The connections point into this fixture, so they are cut first and nothing that happens
        // while the manager is released can reach the journal. The manager in turn goes before the
        // services it was acquired from.
        connections_.Clear(0);
        manager_.Release();
        ServicesFixture::TearDown();
        platform::SetOemInfoHook(nullptr);
        SetDevicePause(previousPause_);
        platform::ResetMediumDriverRecords();
        platform::SetStorageCardFolders({});
        platform::SetDeviceRoot(previousRoot_);
    }

    void OnNotice(const REMOVABLE_DEVICE_PAYLOAD* payload) {
        const auto* notice = static_cast<const platform::DEVICE_PORT_NOTICE*>(payload->notice);
        // Only a port notice, type 3, is read as having a name. Any other type is journaled as
        // "?", which keeps its remaining bytes from being taken for text.
        const std::u16string name = notice->header.deviceType == 3 ? notice->name : u"?";
        g_journal.push_back(std::string(payload->removed ? "removed:" : "arrived:") +
                            std::string(name.begin(), name.end()));
    }
    void OnChanged(const uint8_t*) { g_journal.push_back("SDCARD_CHANGED"); }
    void OnRemoved(const uint8_t*) { g_journal.push_back("SDCARD_REMOVED"); }
    void OnGpsIn(const GPS_DEVICE* device) { g_journal.push_back("gps in:" + Narrow(device)); }
    void OnGpsOut(const GPS_DEVICE* device) { g_journal.push_back("gps out:" + Narrow(device)); }
    static std::string Narrow(const GPS_DEVICE* device) {
        const std::u16string name = device->GetName().GetText();
        return std::string(name.begin(), name.end());
    }

    REMOVABLE_DEVICE_MANAGER* Manager() { return static_cast<REMOVABLE_DEVICE_MANAGER*>(manager_.Get()); }
    // A setting in the writable layer, which wins over the others.
    void Set(const char* section, const char* key, const std::string& value) {
        config_->SetString(services_test::WideFromNarrow(section), services_test::WideFromNarrow(key), services_test::WideFromNarrow(value));
    }
    // The "interface" settings as the Startup step reads them.
    void Settings(const std::vector<std::pair<const char*, std::string>>& values) {
        // Settings not named here keep what an earlier call in the same test wrote.
        for (const auto& value : values) Set("interface", value.first, value.second);
        Manager()->ReadSettings();
    }
    void MakeMedium(const char* folder) { std::filesystem::create_directories(root_.file(folder)); }
    SDCARD_DEVICE* Card(int32_t number) {
        // The factory reference ends with this function. The card can still be used afterwards
        // because the manager keeps the device.
        SERVICE_REF<ISDCARD_FACTORY> factory;
        return factory.Acquire() ? factory->GetCardByIndex(number) : nullptr;
    }

    testing_support::TempDir root_;
    std::string previousRoot_;
    DEVICE_PAUSE previousPause_ = nullptr;
    CONNECTION_LIST connections_;
    SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> manager_;
};

TEST_F(RemovableDevicesTest, TheSettingsAreReadAtStartup) {
    Set("interface", "ignore_sd_insert", "1");
    const platform::DEVICE_PORT_NOTICE notice = Notice(u"DSK1:");
    // No medium folder exists, so this arrival answers false just like the ignored one further
    // down. Only the journal tells the two apart.
    EXPECT_FALSE(Manager()->OnDeviceArrived(Record(notice)));
    EXPECT_EQ(g_journal, std::vector<std::string>({"pause:100", "arrived:DSK1:"})) << "not read before Startup";
    g_journal.clear();
    // Up to here the setting is stored but unread. Running the director as far as the Startup
    // phase makes the manager read it.
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    EXPECT_FALSE(Manager()->OnDeviceArrived(Record(notice)));
    EXPECT_TRUE(g_journal.empty()) << "an ignored arrival fires nothing";
}

TEST_F(RemovableDevicesTest, SwitchesForArrivalAndRemoval) {
    MakeMedium("card1");
    // Makes the card known to the manager, so the removal below concerns an existing device and
    // the later arrival can succeed.
    ASSERT_NE(Card(1), nullptr);
    const platform::DEVICE_PORT_NOTICE notice = Notice(u"DSK1:");
    test_support::LOG_CAPTURE log("main");
    Settings({{"ignore_sd_remove", "1"}});
    EXPECT_FALSE(Manager()->OnDeviceRemoved(Record(notice)));
    EXPECT_EQ(g_journal, std::vector<std::string>({"removed:DSK1:"})) << "the event, no callbacks";
    EXPECT_EQ(log.Count("main", 3, "Ignoring device removal (type: 3)"), 1) << log.Dump();
    EXPECT_TRUE(Manager()->OnDeviceArrived(Record(notice))) << "arrivals still handled";

    // The fast exit comes before the ignore switch, and only for an
    // unfiltered port notice.
    Settings({{"exit_on_sd_remove_fast_always", "1"}, {"device_removal_sd_id", "DSK2:"}});
    // ignore_sd_remove is still 1 from the first part, so none of these removals gets past that
    // switch. DSK2: is spared the exit by the filter and the second notice by its type 2, which
    // leaves DSK1: as the one that ends the process.
    const platform::DEVICE_PORT_NOTICE filtered = Notice(u"DSK2:");
    EXPECT_FALSE(Manager()->OnDeviceRemoved(Record(filtered)));
    const platform::DEVICE_PORT_NOTICE otherType = Notice(u"DSK1:", 2);
    EXPECT_FALSE(Manager()->OnDeviceRemoved(Record(otherType)));
    // The statement runs in a child process, so the exit with code 255 does not end the test run.
    EXPECT_EXIT(Manager()->OnDeviceRemoved(Record(notice)), ::testing::ExitedWithCode(255), "");
}

TEST_F(RemovableDevicesTest, TheFilterComparesExactlyWhileLookupIgnoresCase) {
    MakeMedium("card1");
    SDCARD_DEVICE* card = Card(1);
    ASSERT_NE(card, nullptr);
    // Tied to the card's kind, so the tag "gone" in the journal shows that a removal got through
    // to the device.
    Manager()->RegisterRemovalCallback(new JOURNAL_CALLBACK("gone"), card->GetKind());
    const platform::DEVICE_PORT_NOTICE notice = Notice(u"DSK1:");
    // The filter is a list separated by commas whose entries are compared as written. "dsk1:"
    // fails on case and " DSK1:" on its leading space, while the empty entry in "COM1:,,DSK1:"
    // does no harm and the name after it still matches.
    const struct {
        const char* filter;
        bool filtered;
    } cases[] = {{"dsk1:", false}, {" DSK1:", false}, {"COM1:,,DSK1:", true}, {"DSK1:", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        Settings({{"device_removal_sd_id", c.filter}});
        // A new capture for each round starts the counts at zero again.
        test_support::LOG_CAPTURE log("main");
        g_journal.clear();
        EXPECT_EQ(Manager()->OnDeviceRemoved(Record(notice)), !c.filtered);
        EXPECT_EQ(log.Count("device [DSK1:] removal is FILTERED by REMOVABLE_DEVICE_MANAGER"), c.filtered ? 1 : 0);
        EXPECT_EQ(std::count(g_journal.begin(), g_journal.end(), "gone:DSK1:"), c.filtered ? 0 : 1);
        // The event goes out for a filtered removal too; the filter holds back just the callbacks.
        EXPECT_EQ(g_journal.front(), "removed:DSK1:") << "the event comes first";
    }
    // The same spelling that did not match as a filter finds the card here.
    EXPECT_EQ(Manager()->FindDeviceByName(W(u"dsk1:")), card);
}

TEST_F(RemovableDevicesTest, ArrivalOfUnknownNames) {
    MakeMedium("card3");
    // No device of this kind exists yet, so the callback waits until the arrival below creates the
    // card.
    Manager()->RegisterArrivalCallback(new JOURNAL_CALLBACK("here"), FIRST_CARD_KIND);
    test_support::LOG_CAPTURE log("main");
    const platform::DEVICE_PORT_NOTICE card = Notice(u"DSK3:");
    EXPECT_TRUE(Manager()->OnDeviceArrived(Record(card)));
    EXPECT_EQ(log.Count("device [DSK3:] is not known by REMOVABLE_DEVICE_MANAGER, trying to create"), 1)
        << log.Dump();
    EXPECT_EQ(log.Count("device [DSK3:] has been created successfully"), 1);
    // The pause comes before the event, and the device's own callback runs last, after the card
    // has been made.
    EXPECT_EQ(g_journal, std::vector<std::string>({"pause:100", "arrived:DSK3:", "here:DSK3:"}));
    ASSERT_NE(Manager()->GetDevice(FIRST_CARD_KIND), nullptr);
    // Kind and index are separate: the card takes the first card kind, while its index 3 comes
    // from the name DSK3:.
    EXPECT_EQ(Manager()->GetDevice(FIRST_CARD_KIND)->GetIndex(), 3);

    g_journal.clear();
    const platform::DEVICE_PORT_NOTICE port = Notice(u"COM4:");
    // An unknown port name does not lead to a new device. The pause and the event still happen,
    // but no callback runs.
    EXPECT_FALSE(Manager()->OnDeviceArrived(Record(port)));
    // Carries the name of a known card but is not a port notice, so the name is not looked at and
    // the arrival is not handled.
    const platform::DEVICE_PORT_NOTICE volume = Notice(u"DSK3:", 2);
    EXPECT_FALSE(Manager()->OnDeviceArrived(Record(volume)));
    EXPECT_EQ(g_journal, std::vector<std::string>({"pause:100", "arrived:COM4:", "pause:100", "arrived:?"}));
    // The name belongs to the second folder in the list, which this test never creates.
    const platform::DEVICE_PORT_NOTICE absent = Notice(u"DSK2:");
    EXPECT_FALSE(Manager()->OnDeviceArrived(Record(absent))) << "no medium in the second folder";
    EXPECT_EQ(log.Count("Card DSK2: could not be initialized"), 1);
    EXPECT_EQ(Manager()->FindDeviceByName(W(u"DSK2:")), nullptr) << "not kept";
}

TEST_F(RemovableDevicesTest, KindsAndCallbacks) {
    // Asking for a kind reserves nothing: the first GPS port added below still gets 5. The GPS
    // range holds two kinds, 5 and 6.
    EXPECT_EQ(Manager()->AllocateKind(FIRST_GPS_KIND, LAST_GPS_KIND), 5);
    SERVICE_REF<IGPS_FACTORY> gps;
    ASSERT_TRUE(gps.Acquire());
    // A callback waiting for kind 6 before its device exists.
    Manager()->RegisterRemovalCallback(new JOURNAL_CALLBACK("waited"), 6);
    GPS_DEVICE* first = gps->AddGpsPort(W(u"COM1:"));
    GPS_DEVICE* second = gps->AddGpsPort(W(u"COM2:"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Adding a known port gives back the existing device, and the name is matched without regard
    // to case.
    EXPECT_EQ(gps->AddGpsPort(W(u"com1:")), first) << "found by name";
    MakeMedium("card1");
    ASSERT_NE(Card(1), nullptr);
    EXPECT_EQ(gps->AddGpsPort(W(u"DSK1:")), nullptr) << "a card is no GPS receiver";
    EXPECT_EQ(first->GetKind(), 5);
    EXPECT_EQ(second->GetKind(), 6);
    EXPECT_EQ(Manager()->AllocateKind(FIRST_GPS_KIND, LAST_GPS_KIND), 6) << "all taken: the last";

    const platform::DEVICE_PORT_NOTICE notice = Notice(u"COM2:");
    EXPECT_TRUE(Manager()->OnDeviceRemoved(Record(notice)));
    // The callback registered before COM2: existed was attached when the device took kind 6. It
    // runs between the general event and the GPS event.
    EXPECT_EQ(g_journal, std::vector<std::string>({"removed:COM2:", "waited:COM2:", "gps out:COM2:"}));
    g_journal.clear();
    EXPECT_TRUE(Manager()->OnDeviceArrived(Record(notice)));
    EXPECT_EQ(g_journal, std::vector<std::string>({"pause:100", "arrived:COM2:", "gps in:COM2:"}));

    // Kinds 5 and 6 are both in use, so this port is given the last one, 6, and takes the place of
    // COM2:. The old device can no longer be found by name, but pointers to it remain usable.
    GPS_DEVICE* third = gps->AddGpsPort(W(u"COM3:"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetKind(), 6);
    EXPECT_EQ(Manager()->GetDevice(6), third);
    EXPECT_EQ(std::u16string(second->GetName().GetText()), u"COM2:") << "the replaced device stays valid";
    EXPECT_EQ(Manager()->FindDeviceByName(W(u"COM2:")), nullptr);

    int destroyed = 0;
    // Registering by name needs a device that already exists. COM9: is unknown, so the answer is
    // false and the callback is deleted at once.
    EXPECT_FALSE(Manager()->RegisterArrivalCallbackByName(new JOURNAL_CALLBACK("x", &destroyed), W(u"COM9:")));
    EXPECT_EQ(destroyed, 1);
    // Found despite the lower case, so the callback is kept and the counter stays at 1.
    EXPECT_TRUE(Manager()->RegisterArrivalCallbackByName(new JOURNAL_CALLBACK("named", &destroyed), W(u"com3:")));
    EXPECT_EQ(destroyed, 1);
    int replaced = 0;
    // Here false does not mean that the callback was dropped. Kind 2 has no device yet, so the
    // callback is held as pending, and registering the next one for the same kind deletes it. A
    // caller must not delete it in either case.
    EXPECT_FALSE(Manager()->RegisterArrivalCallback(new JOURNAL_CALLBACK("old", &replaced), 2));
    EXPECT_FALSE(Manager()->RegisterArrivalCallback(new JOURNAL_CALLBACK("new"), 2));
    EXPECT_EQ(replaced, 1) << "a replaced pending callback is destroyed";
}

TEST_F(RemovableDevicesTest, IdentityOfARecord) {
    // Builds a record: size, flags, M, S, and bytes at offsets.
    struct BYTES {
        uint32_t at;
        std::string bytes;  // written with its terminator unless `open`
        bool open;
    };
    // The size goes to offset 0, M to 8 and S to 12, while the flags at 4 stay zero. The stated
    // size and the real length are separate arguments, so a record can claim more or less than it
    // holds. Each part with its terminator has to fit into length.
    auto build = [](uint32_t size, uint32_t m, uint32_t s, const std::vector<BYTES>& parts, uint32_t length) {
        std::vector<uint8_t> record(length, 0);
        std::memcpy(&record[0], &size, 4);
        std::memcpy(&record[8], &m, 4);
        std::memcpy(&record[12], &s, 4);
        for (const BYTES& part : parts) {
            std::memcpy(&record[part.at], part.bytes.data(), part.bytes.size());
            // An open part gets no terminator. In "maker up to S" the text "abcd" fills 16 to 19
            // and runs straight into the serial at 20.
            if (!part.open) record[part.at + part.bytes.size()] = 0;
        }
        return record;
    };
    // In the short form "AB" and "1234" give "AB00001234", the serial filled up with zeros to
    // eight digits. The long serial is cut to its first eight, which gives "AB12345678". The pair
    // "sd" and "x9" is joined in capitals without filling. The unterminated serial occupies 19 to
    // 22, right up to the stated size of 23, so no terminator lies inside the record although
    // zeros follow it in the buffer. A record that does not hold together gives an empty identity.
    const struct {
        const char* name;
        std::vector<uint8_t> record;
        std::string identity;
    } cases[] = {
        {"short form", build(28, 16, 19, {{16, "AB", false}, {19, "1234", false}}, 28), "AB00001234"},
        {"two texts", build(24, 16, 20, {{16, "sd", false}, {20, "x9", false}}, 24), "SDX9"},
        {"maker up to S", build(24, 16, 20, {{16, "abcd", true}, {20, "e", false}}, 24), "ABCDE"},
        {"long serial", build(40, 16, 19, {{16, "AB", false}, {19, "123456789012", false}}, 40), "AB12345678"},
        {"size above the buffer", build(200, 16, 19, {{16, "AB", false}, {19, "1234", false}}, 144), ""},
        {"M outside", build(28, 60, 19, {{16, "AB", false}, {19, "1234", false}}, 144), ""},
        {"S outside", build(28, 16, 90, {{16, "sd", false}}, 144), ""},
        {"unterminated serial", build(23, 16, 19, {{16, "AB", false}, {19, "1234", true}}, 144), ""},
        {"size below the header", build(12, 16, 19, {}, 144), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the record's bytes, so that a read past them is caught.
        std::vector<uint8_t> exact(c.record);
        const uint32_t used = std::min<uint32_t>(static_cast<uint32_t>(exact.size()), 144);
        uint32_t stated;
        std::memcpy(&stated, exact.data(), 4);
        // The length passed is the one the record states: 28 for the short form, and 200 for the
        // row whose buffer has only 144 bytes, which has to be refused.
        EXPECT_EQ(ComposeCardIdentity(exact.data(), stated <= used ? stated : 200), c.identity);
    }
}

TEST_F(RemovableDevicesTest, IdentityThroughTheStorageDriver) {
    MakeMedium("card1");
    std::vector<uint8_t> flagged = platform::DefaultStorageId(1);
    // Byte 4 is the low byte of the flags, which lie between the size at 0 and M at 8. An id with
    // this flag is accepted on the one OEM text "qx417" and refused on another.
    flagged[4] = 1;
    const struct {
        const char* name;
        bool answersInfo;
        uint32_t type;
        std::vector<uint8_t> id;
        const char16_t* oem;
        const char* check;
        bool found;
    } cases[] = {
        {"default", true, 0x80000000, {}, u"", nullptr, true},
        {"removable drive", true, 0x40000000, {}, u"", nullptr, true},
        {"fixed disk", true, 0x1, {}, u"", nullptr, false},
        {"fixed disk, check off", true, 0x1, {}, u"", "0", true},
        {"no device information", false, 0x80000000, {}, u"", nullptr, false},
        {"flags on the known model", true, 0x80000000, flagged, u"qx417", nullptr, true},
        {"flags elsewhere", true, 0x80000000, flagged, u"other", nullptr, false},
        {"driver asks for more than the buffer", true, 0x80000000, std::vector<uint8_t>(200, 0x41), u"", nullptr,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MEDIUM_DRIVER_RECORD record;
        record.answersDeviceInfo = c.answersInfo;
        record.deviceType = c.type;
        // The rows that give no id of their own still expect an identity where the device type is
        // accepted, so the driver answers with its default id there.
        record.storageId = c.id;
        platform::SetMediumDriverRecord(1, record);
        g_oem = c.oem;
        // Written in every round, so the "0" of the row with the check off does not carry over to
        // the rows after it.
        Set("device", "sd_ioctl_devinfo_check_on", c.check ? c.check : "1");
        const std::string identity = SDCARD_DEVICE::ReadIdentity(u"DSK1:");
        EXPECT_EQ(!identity.empty(), c.found) << identity;
    }
    platform::ResetMediumDriverRecords();
    // The device name and a path below the card's folder lead to the same medium, so both give the
    // same identity.
    EXPECT_EQ(SDCARD_DEVICE::ReadIdentity(u"DSK1:"), SDCARD_DEVICE::ReadIdentity(u"\\card1\\Vol:"));
    EXPECT_EQ(SDCARD_DEVICE::ReadIdentity(u"DSK2:"), "") << "no medium";
}

TEST_F(RemovableDevicesTest, TheCardFactory) {
    SERVICE_REF<ISDCARD_FACTORY> factory;
    ASSERT_TRUE(factory.Acquire());
    EXPECT_EQ(factory->GetFirstCard(), nullptr) << "no medium present";
    MakeMedium("card2");
    // The folder exists, but its driver gives no storage id. The card is refused, yet that is not
    // remembered: once the records are reset, the same folder yields a card.
    platform::MEDIUM_DRIVER_RECORD nameless;
    nameless.answersStorageId = false;
    platform::SetMediumDriverRecord(2, nameless);
    EXPECT_EQ(factory->GetFirstCard(), nullptr) << "a card without identity is not kept";
    platform::ResetMediumDriverRecords();
    test_support::LOG_CAPTURE log("main");
    SDCARD_DEVICE* first = factory->GetFirstCard();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetIndex(), 2);
    // The search ends at the first card found, so the later number 16 is never tried.
    EXPECT_EQ(log.Count("Initializing card DSK16:"), 0) << "found at 2";
    EXPECT_EQ(factory->GetCardByIndex(2), first) << "the held card";
    EXPECT_EQ(factory->GetFirstCard(), first);
    EXPECT_EQ(std::u16string(first->GetPath().GetText()), u"\\card2") << "the folder of the same DSK number";
    // The path is compared without regard to case and leads to the card already held.
    EXPECT_EQ(factory->GetCardByPath(W(u"\\CARD2")), first);

    MakeMedium("card1");
    // The new folder is not on a held card, so this lookup makes a second one, with index 1 from
    // its place in the list.
    SDCARD_DEVICE* byPath = factory->GetCardByPath(W(u"\\card1"));
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(byPath->GetIndex(), 1);
    EXPECT_EQ(factory->GetCardByIndex(7), nullptr);
    EXPECT_EQ(log.Count("Card DSK7: could not be initialized"), 1);

    // With an empty folder list no number has a folder, so DSK3: fails in the same way as the
    // unlisted DSK7: did.
    platform::SetStorageCardFolders({});
    log.Clear();
    EXPECT_EQ(factory->GetCardByIndex(3), nullptr);
    EXPECT_EQ(log.Count("Card DSK3: could not be initialized"), 1);
}

TEST_F(RemovableDevicesTest, ACardFolderWithANonAsciiNameIsFound) {
    // The folder's name reaches the program as UTF-8 from the file system.
    platform::SetStorageCardFolders({"\\carte_\xC3\xA9t\xC3\xA9"});
    MakeMedium("carte_\xC3\xA9t\xC3\xA9");
    SDCARD_DEVICE* card = Card(1);
    ASSERT_NE(card, nullptr);
    // The bytes C3 A9 have to come back as the single character U+00E9. Widening the name byte by
    // byte would give two characters in its place.
    EXPECT_EQ(std::u16string(card->GetPath().GetText()), u"\\carte_\u00E9t\u00E9");
}

TEST_F(RemovableDevicesTest, TheLibrarysCardPathComesFirst) {
    TEST_ZEPHAL_LIBRARY library("v15");
    {
        // The lock covers only the change of the control values and is free again before Card(1)
        // runs.
        std::lock_guard<std::mutex> hold(library.Control().lock);
        library.Control().flags = 0x20;
        library.Control().sdPath = u"\\from_library";
    }
    // The folder for DSK1: exists as well, so two paths are on offer and the library's has to win.
    MakeMedium("card1");
    SDCARD_DEVICE* card = Card(1);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(std::u16string(card->GetPath().GetText()), u"\\from_library");
}

TEST_F(RemovableDevicesTest, CardRemoval) {
    MakeMedium("card1");
    SDCARD_DEVICE* card = Card(1);
    ASSERT_NE(card, nullptr);
    Manager()->RegisterRemovalCallback(new JOURNAL_CALLBACK("gone"), card->GetKind());
    const platform::DEVICE_PORT_NOTICE notice = Notice(u"DSK1:");
    EXPECT_TRUE(Manager()->OnDeviceRemoved(Record(notice)));
    // The general event comes first, then the card's own callback, and the two card events last.
    EXPECT_EQ(g_journal,
              std::vector<std::string>({"removed:DSK1:", "gone:DSK1:", "SDCARD_CHANGED", "SDCARD_REMOVED"}));

    // Takes effect at the next removal without ReadSettings. The removal still answers true,
    // unlike one stopped by ignore_sd_remove, but only the general event goes out.
    Set("power", "sdcard_remove_onsuspend_ignore", "1");
    g_journal.clear();
    EXPECT_TRUE(Manager()->OnDeviceRemoved(Record(notice)));
    EXPECT_EQ(g_journal, std::vector<std::string>({"removed:DSK1:"}));
    // Switched off again, because the delayed removal below expects the full sequence.
    Set("power", "sdcard_remove_onsuspend_ignore", "0");

    // The delays are read when the card is made.
    Set("interface", "delay_sdcard_remove", "200");
    MakeMedium("card2");
    // The first card was made before the delay was set and would not use it, so a second card is
    // needed. Its pause falls between the general event and the callback.
    SDCARD_DEVICE* delayed = Card(2);
    ASSERT_NE(delayed, nullptr);
    Manager()->RegisterRemovalCallback(new JOURNAL_CALLBACK("gone"), delayed->GetKind());
    g_journal.clear();
    const platform::DEVICE_PORT_NOTICE second = Notice(u"DSK2:");
    EXPECT_TRUE(Manager()->OnDeviceRemoved(Record(second)));
    EXPECT_EQ(g_journal, std::vector<std::string>(
                             {"removed:DSK2:", "pause:200", "gone:DSK2:", "SDCARD_CHANGED", "SDCARD_REMOVED"}));
}

// The window procedure of the watch test: device notices go to the manager
// as the shell's window hands them on.
IREMOVABLE_DEVICE_MANAGER* g_target = nullptr;
platform::LRESULT WatchProcedure(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    // Without a target the notice falls through to the default handling, so the window may exist
    // before and after the manager is set.
    if (message == platform::WM_DEVICECHANGE && g_target) {
        if (wParam == platform::DEVICE_ARRIVAL) return g_target->OnDeviceArrived(lParam);
        if (wParam == platform::DEVICE_REMOVE_COMPLETE) return g_target->OnDeviceRemoved(lParam);
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

TEST_F(RemovableDevicesTest, TheWatcherReportsAFolderComingAndGoing) {
    // Neither the folder nor its parent exists when the watcher starts, so the first arrival
    // covers both being created. Being the only entry, the folder belongs to DSK1:.
    platform::SetStorageCardFolders({"\\media\\card"});
    platform::WNDCLASS windowClass;
    windowClass.wndProc = &WatchProcedure;
    windowClass.className = u"removable.watch.test";
    ASSERT_NE(platform::RegisterClass(&windowClass), 0);
    platform::HWND window = platform::CreateWindowEx(0, windowClass.className, u"watch", platform::WS_POPUP, 0, 0, 10,
                                                     10, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    g_target = Manager();
    Manager()->RegisterArrivalCallback(new JOURNAL_CALLBACK("here"), FIRST_CARD_KIND);
    // Takes away the recording hook, so the journal gets no pause entries. The entry counts passed
    // to pumpUntil below rely on that.
    SetDevicePause(nullptr);
    // Waits until the journal holds at least the given number of entries, or gives up after 5000
    // ms. It has to dispatch messages, because the window procedure, and through it the manager,
    // runs only from here. Each wait is limited to 50 ms so that the deadline is checked
    // regularly.
    auto pumpUntil = [](size_t entries) {
        const uint32_t end = platform::MessageTickCount() + 5000;
        while (g_journal.size() < entries && platform::MessageTickCount() < end) {
            platform::MsgWaitForMultipleObjectsEx(0, nullptr, 50, 0xFF, 0);
            platform::MSG message;
            while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
                platform::DispatchMessage(&message);
            }
        }
        return g_journal.size() >= entries;
    };
    {
        // The inner block ends the watcher before the target is cleared and the window it reports
        // to is destroyed.
        platform::MEDIA_WATCHER watcher(window);
        ASSERT_TRUE(watcher.Start());
        MakeMedium("media/card");
        ASSERT_TRUE(pumpUntil(2));
        EXPECT_EQ(g_journal, std::vector<std::string>({"arrived:DSK1:", "here:DSK1:"}));
        g_journal.clear();
        // Removes only the card folder and leaves media in place, so the second arrival starts
        // from an existing parent.
        std::filesystem::remove_all(root_.file("media/card"));
        ASSERT_TRUE(pumpUntil(3));
        EXPECT_EQ(g_journal, std::vector<std::string>({"removed:DSK1:", "SDCARD_CHANGED", "SDCARD_REMOVED"}));
        g_journal.clear();
        MakeMedium("media/card");
        ASSERT_TRUE(pumpUntil(2));
        EXPECT_EQ(g_journal, std::vector<std::string>({"arrived:DSK1:", "here:DSK1:"}))
            << "the same device arrives again";
        EXPECT_EQ(Manager()->GetDevice(1), nullptr) << "no second card";
    }
    g_target = nullptr;
    platform::DestroyWindow(window);
    platform::UnregisterClass(windowClass.className);
    // The notice names the volume at offset 12.
    const auto* bytes = reinterpret_cast<const uint8_t*>(platform::GetVolumeNotice(1));
    // Read through raw bytes, so the layout itself is checked: twelve bytes of header, then the
    // name as UTF-16 text.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes + 12)), u"DSK1:");
}

}  // namespace
