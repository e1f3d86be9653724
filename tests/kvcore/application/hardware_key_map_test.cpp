/*
 * Drives the hardware key map with fired keyboard events and a clock the tests move by hand. The
 * fixture removes the application, so the map's listeners work alone; Down and Up fire a record,
 * let the listeners edit it and answer what became of the key. Load enters a configuration and
 * rebuilds the table, which comes from the keymap section or else from KVkeymap.txt. The map
 * remembers the previous key message and its time, so the order of Down and Up calls within a test
 * matters.
 */
#include "kvcore/implementation/application/hardware_key_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/ifilesys.h"
#include "tests/kvcore/application/app_test_support.h"

namespace app_test {
namespace {

// In milliseconds. It is global because the clock source is a plain function pointer and cannot
// carry state.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

// The lParam of a repeated key-down: bit 30 says the key was already down, and the low bits hold a
// repeat count of 1.
constexpr uint32_t AUTO_REPEAT = 0x40000001u;

class HardwareKeyMapTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Only the key map's listeners take part.
        delete app_;
        // Null, so that the base TearDown does not delete it again.
        app_ = nullptr;
        g_now = 1000000;
        SetKernelClockSource(&FakeNow);
        map_.ConnectListeners(events_, &connections_);
    }
    void TearDown() override {
        // Disconnects the listeners before the base TearDown destroys the repository.
        connections_.Clear(0);
        SetKernelClockSource(nullptr);
        AppTest::TearDown();
    }

    // Fires a key-down and answers the key after the listeners (-1 when a
    // listener marked it handled).
    int64_t Down(uint32_t key, uint32_t lParam = 1) {
        KEYDOWN_EVENT_RECORD record;
        record.virtualKey = key;
        record.lParam = lParam;
        KEYDOWN_EVENT_RECORD* pointer = &record;
        // The event carries the address of a pointer to the record, so listeners change this very
        // record and the result can be read from it afterwards.
        OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(events_), &pointer);
        // The answer is 64 bits wide, so -1 cannot be mistaken for a 32-bit key.
        return record.handled ? -1 : int64_t(record.virtualKey);
    }
    int64_t Up(uint32_t key) {
        KEYUP_EVENT_RECORD record;
        record.virtualKey = key;
        // A key-up has bits 30 and 31 set: the key was down and is being released.
        record.lParam = 0xC0000001u;
        KEYUP_EVENT_RECORD* pointer = &record;
        OS_KEYBOARD_KEYUP_EVENT::Fire(OS_KEYBOARD_KEYUP_EVENT::GetSignal(events_), &pointer);
        return record.handled ? -1 : int64_t(record.virtualKey);
    }
    void Load(const std::string& configuration) {
        // An empty text adds no layer, so the map loads from whatever is configured already.
        if (!configuration.empty()) AddLayer(configuration, 10);
        map_.LoadHardwareKeyMap();
    }
    std::vector<int32_t> TableKeys() const {
        std::vector<int32_t> keys;
        for (const HARDWARE_KEY_ENTRY& entry : map_.GetTable()) keys.push_back(entry.key);
        return keys;
    }
    void MountDeviceAsApp() {
        // Makes the device root the "app" root, where the map looks for KVkeymap.txt.
        fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
    }

    HARDWARE_KEY_MAP map_;
    CONNECTION_LIST connections_;
};

TEST_F(HardwareKeyMapTest, APairEntryMapsOnlyWithinTenMillisecondsOfItsKeyDown) {
    // The numbers are: condition on the previous message, previous key, key, replacement,
    // alternative. Here key 116 becomes 13 if the previous message was a key-down of 91; the
    // alternative 0 has no effect.
    Load("[keymap]\nkey=1,91,116,13,0\n");
    ASSERT_EQ(map_.GetTable().size(), 1u);

    EXPECT_EQ(Down(91), 91);
    g_now += 9;
    EXPECT_EQ(Down(116), 13) << "F5 within 10 ms of a key-down of 91 becomes Enter";

    EXPECT_EQ(Down(91), 91);
    g_now += 10;
    EXPECT_EQ(Down(116), 116) << "10 ms later it stays F5";

    EXPECT_EQ(Up(91), 91);
    g_now += 1;
    EXPECT_EQ(Down(116), 116) << "after a key-up of 91 the entry does not fit";

    EXPECT_EQ(Down(92), 92);
    EXPECT_EQ(Down(116), 116) << "another previous key";

    // The 32-bit tick count wraps between the two messages.
    g_now = 0x1FFFFFFFEull;
    EXPECT_EQ(Down(91), 91);
    // The low 32 bits go from 0xFFFFFFFE to 3. Subtracted modulo 2^32 that is still 5 ms, below
    // the limit of 10, so the entry fits.
    g_now += 5;
    EXPECT_EQ(Down(116), 13);
}

TEST_F(HardwareKeyMapTest, TableEntriesDropRewriteAndSwallowKeys) {
    // A first number of 0 sets no condition on the previous message, and 2 asks for a key-up.
    // Entry d has previous key 0, which accepts any key: the key-up of 121 is enough.
    Load("[keymap]\na=0,0,112,0,0\nb=0,0,120,65,66\nc=0,0,121,65\nd=2,0,122,70\n");
    ASSERT_EQ(map_.GetTable().size(), 4u);
    EXPECT_EQ(Down(112), 0) << "an F1 key-down arrives as 0";
    EXPECT_EQ(Up(112), -1) << "its key-up is swallowed";
    EXPECT_EQ(Down(120), 66) << "the alternative key wins";
    EXPECT_EQ(Up(120), 66);
    EXPECT_EQ(Down(121), 65) << "the fifth number is optional";
    EXPECT_EQ(Up(122), 122) << "the previous message was a key-down";
    EXPECT_EQ(Up(121), 65);
    EXPECT_EQ(Down(122), 70) << "the previous message was a key-up";
    EXPECT_EQ(Down(122), 122) << "now it was a key-down";
    EXPECT_EQ(Down(0x5B), 0x5B) << "with a table 0x5B goes through it";
}

TEST_F(HardwareKeyMapTest, WithoutATableTheWindowsAndApplicationKeysAreDropped) {
    Load("");
    EXPECT_TRUE(map_.GetTable().empty());
    for (uint32_t key : {0x5Bu, 0x84u, 0x86u}) {
        // A dropped key has two faces: its key-down still travels on as key 0, unhandled, while
        // its key-up is marked handled.
        EXPECT_EQ(Down(key), 0) << key;
        EXPECT_EQ(Up(key), -1) << key;
    }
    EXPECT_EQ(Down(0x41), 0x41);
    EXPECT_EQ(Up(0x41), 0x41);
}

TEST_F(HardwareKeyMapTest, ControlKeysAnd255AreDroppedBeforeTheTable) {
    struct CASE {
        uint32_t key;
        int64_t down;
        int64_t up;
    };
    // Below 32 only backspace (8), Enter (13) and Escape (27) pass; 255 is dropped, its neighbour
    // 254 is not.
    const CASE cases[] = {
        {0, 0, -1},   {1, 0, -1},    {9, 0, -1},    {10, 0, -1},   {31, 0, -1},    {8, 8, 8},
        {13, 13, 13}, {27, 27, 27},  {32, 32, 32},  {255, 0, -1},  {254, 254, 254},
    };
    for (bool withTable : {false, true}) {
        // The entry is for key 300, which no case uses. It merely makes the table non-empty, so
        // both paths are covered.
        if (withTable) Load("[keymap]\nkey=0,0,300,301\n");
        for (const CASE& c : cases) {
            EXPECT_EQ(Down(c.key), c.down) << c.key << " table " << withTable;
            EXPECT_EQ(Up(c.key), c.up) << c.key << " table " << withTable;
        }
    }
}

TEST_F(HardwareKeyMapTest, AutoRepeatArrivesAsZeroUnlessPatched) {
    Load("");
    EXPECT_FALSE(map_.IsRepeatPatchOn());
    EXPECT_EQ(Down(0x41, AUTO_REPEAT), 0);
    EXPECT_EQ(Down(0x41, 1), 0x41);

    Load("[patch]\npatch_hwkey_counter=1\n");
    EXPECT_TRUE(map_.IsRepeatPatchOn());
    EXPECT_EQ(Down(0x41, AUTO_REPEAT), 0x41);
    // The patch lets repeats through but does not lift the general drop of 255.
    EXPECT_EQ(Down(255, AUTO_REPEAT), 0);
}

// A listener ahead of the key map that stops the message.
struct STOPPER {
    void OnDown(KEYDOWN_EVENT_RECORD* const* record) { (*record)->handled = 1; }
};

TEST_F(HardwareKeyMapTest, AHandledKeyIsLeftAlone) {
    Load("[keymap]\nkey=0,0,112,0,0\n");
    STOPPER stopper;
    CALLBACK_HOLDER holder;
    // The map's listeners were connected earlier, in SetUp, so it is the 10 that has to put this
    // one ahead of them.
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(events_, &holder, NewCallback(&stopper, &STOPPER::OnDown), nullptr, 10);
    KEYDOWN_EVENT_RECORD record;
    record.virtualKey = 112;
    KEYDOWN_EVENT_RECORD* pointer = &record;
    OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(events_), &pointer);
    // Read from the record itself, because Down would answer -1 and hide the key. Had the entry
    // been applied, the key would be 0.
    EXPECT_EQ(record.virtualKey, 112u);
    holder.Reset(0);
}

TEST_F(HardwareKeyMapTest, EveryKeymapLineCountsInKeyNameOrder) {
    std::string text = "[keymap]\n";
    // Repeated names must not overwrite each other. Line i holds key 100 + i, so the table reveals
    // the name order: 110 and 111 stand before 102.
    for (int i = 0; i < 12; ++i) text += "key=0,0," + std::to_string(100 + i) + ",1\n";
    text += "short=0,0,200\n";        // three numbers: no entry
    text += "word=0,0,abc,1\n";       // not numbers: no entry
    text += "spaced= 0 , 0 , 201 , 2 , 3\n";
    Load(text);
    // "key", "key#1", "key#10", "key#11", "key#2" ... "key#9", then "spaced".
    EXPECT_EQ(TableKeys(), (std::vector<int32_t>{100, 101, 110, 111, 102, 103, 104, 105, 106, 107, 108, 109, 201}));
    EXPECT_EQ(map_.GetTable().back().alternativeKey, 3);

    // Loading again rebuilds the table from scratch.
    map_.LoadHardwareKeyMap();
    EXPECT_EQ(map_.GetTable().size(), 13u);
}

TEST_F(HardwareKeyMapTest, WithoutAKeymapSectionTheFileGivesTheTable) {
    MountDeviceAsApp();
    // Only the entries under "[]" count. Numbers may be hexadecimal: 0x5B is stored as 91.
    WriteDevice("/KVkeymap.txt",
                "[device]\nkey=0,0,113,0,0\n"
                "[]\nkey=0,0,112,0,0\nkey=1,0x5B,116,13\n"
                "[other]\nkey=0,0,114,0,0\n");
    Load("");
    ASSERT_EQ(TableKeys(), (std::vector<int32_t>{112, 116})) << "only the nameless section";
    EXPECT_EQ(map_.GetTable()[1].previousKey, 0x5B);
    EXPECT_EQ(Down(112), 0);
    EXPECT_EQ(Down(113), 113);

    // A keymap section wins over the file.
    Load("[keymap]\nkey=0,0,114,0,0\n");
    EXPECT_EQ(TableKeys(), (std::vector<int32_t>{114}));
}

TEST_F(HardwareKeyMapTest, KeysBeforeAnySectionHeaderFormTheNamelessSection) {
    MountDeviceAsApp();
    WriteDevice("/KVkeymap.txt", "key=0,0,112,0,0\nkey=0,0,113,0,0\n[named]\nkey=0,0,114,0,0\n");
    Load("");
    EXPECT_EQ(TableKeys(), (std::vector<int32_t>{112, 113}));
}

TEST(PrintableVirtualKey, FollowsTheKeyRanges) {
    std::string printable;
    // One digit per key lets a single comparison cover 0 to 129, and a failure shows the whole
    // pattern.
    for (uint32_t key = 0; key < 130; ++key) printable += IsPrintableVirtualKey(key) ? '1' : '0';
    std::string expected(130, '0');
    for (uint32_t key : {8u, 9u, 13u, 32u}) expected[key] = '1';
    for (uint32_t key = 48; key <= 63; ++key) expected[key] = '1';
    for (uint32_t key = 65; key <= 90; ++key) expected[key] = '1';
    for (uint32_t key = 96; key <= 111; ++key) expected[key] = '1';
    // From 128 upwards keys count as printable; 0xFFFF is sampled below.
    expected[128] = expected[129] = '1';
    EXPECT_EQ(printable, expected);
    EXPECT_TRUE(IsPrintableVirtualKey(0xFFFF));
}

}  // namespace
}  // namespace app_test
