// HARDWARE_KEY_MAP: rewrites the virtual keys of the device's hardware
// buttons before the rest of the system sees them. The main window object
// owns one: it connects the listeners in its constructor and loads the
// table at phase ConfigReady.
//
// The table comes from the configuration section "keymap" (every line,
// repeated keys included), each value "prevKind,prevKey,key,mapped[,alt]"
// in decimal; when that gives no entry, from the first nameless section of
// "KVkeymap.txt" (keys "key", one line per entry). An entry matches a key
// when its previous kind (0 any, 1 key-down, 2 key-up) and previous key (0
// any) fit the key message before it, a previous kind counting only within
// 10 ms; the alternative key, when not 0, wins over the mapped key. A
// result of 0 drops the key.
//
// Listeners of the key events:
//   15, down and up: control keys below 32 other than Backspace, Enter and
//       Escape become 0;
//   20, down: 255 and auto-repeats (unless "patch"/"patch_hwkey_counter")
//       become 0, the others go through the table (without a table 0x5B,
//       0x84 and 0x86 become 0);
//   20, up: 255 is swallowed (handled); the others go through the table
//       (the same three keys without one) and a result of 0 is swallowed.
#pragma once

#include <cstdint>
#include <vector>

class CONNECTION_LIST;
class IEVENT_SERVER;
struct KEYDOWN_EVENT_RECORD;
struct KEYUP_EVENT_RECORD;

// Message kinds of the translation.
enum : int32_t {
    HARDWARE_KEY_ANY = 0,
    HARDWARE_KEY_DOWN = 1,
    HARDWARE_KEY_UP = 2,
};

struct HARDWARE_KEY_ENTRY {
    int32_t previousKind;
    int32_t previousKey;
    int32_t key;
    int32_t mappedKey;
    int32_t alternativeKey;
};

// Whether a virtual key types something: 8, 9, 13, 32, 48-63, 65-90,
// 96-111 and every key above 127.
bool IsPrintableVirtualKey(uint32_t virtualKey);

class HARDWARE_KEY_MAP {
public:
    // Connects the listeners at 15 and 20 to the key events of the server,
    // recording the connections in the list.
    void ConnectListeners(IEVENT_SERVER* server, CONNECTION_LIST* connections);
    // Rebuilds the table and reads the repeat patch flag.
    void LoadHardwareKeyMap();
    // The key after the table for a message of the kind (HARDWARE_KEY_DOWN
    // or HARDWARE_KEY_UP); 0 drops it. Updates the process-wide record of
    // the last key message.
    int32_t TranslateHardwareKey(int32_t kind, int32_t key);

    const std::vector<HARDWARE_KEY_ENTRY>& GetTable() const { return table_; }
    bool IsRepeatPatchOn() const { return repeatPatch_; }

    // The listeners (public for the window's own use and for tests).
    void FilterControlKeyDown(KEYDOWN_EVENT_RECORD* const* record);
    void FilterControlKeyUp(KEYUP_EVENT_RECORD* const* record);
    void MapKeyDown(KEYDOWN_EVENT_RECORD* const* record);
    void MapKeyUp(KEYUP_EVENT_RECORD* const* record);

private:
    void AddEntry(const HARDWARE_KEY_ENTRY& entry);
    void LoadFromConfiguration();
    void LoadFromKeyMapFile();

    std::vector<HARDWARE_KEY_ENTRY> table_;
    bool repeatPatch_ = false;
};
