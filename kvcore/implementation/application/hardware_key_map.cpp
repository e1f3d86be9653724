/*
 * Rewrites keyboard messages through a table whose entries can depend on the message before. The
 * table comes from the "keymap" configuration section or, when that yields no entry, from
 * KVkeymap.txt, and has to be loaded before keys can be mapped. The listeners change the event
 * record in place and leave handled records alone. Key-downs and key-ups pass through the same
 * translation and share its memory of the last message, so a release can be the condition for the
 * next press.
 */
#include "kvcore/implementation/application/hardware_key_map.h"

#include <cstring>

#include "config/config_tree_node.h"
#include "config/ini_store.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Two key messages closer than this form a pair for the table.
constexpr uint32_t PAIR_WINDOW_MS = 10;
// Tested before the table is consulted, so no entry can map this code.
constexpr uint32_t KEY_DROPPED_ALWAYS = 255;
// Bit 30 of a Win32 key-down's lParam: the key was already down before this message.
constexpr uint32_t AUTO_REPEAT_BIT = 0x40000000u;
// Entries read from one section of the key map file.
constexpr uint32_t KEY_MAP_FILE_ENTRIES = 64;

// The key map file's sections are matched against this device-name text.
// Nothing fills it, so only the nameless section matches.
const char* const DEVICE_NAME_TEXT = "";

// The last key message the table saw, for the whole process.
struct TRANSLATION_STATE {
    bool started = false;
    int32_t lastKind = 0;
    int32_t lastKey = 0;
    uint32_t lastTick = 0;
};
// Shared by both directions and by every HARDWARE_KEY_MAP object; it is not cleared when a table
// is reloaded.
TRANSLATION_STATE g_translation;

// The 32-bit count wraps after about 49.7 days; the unsigned subtraction in TranslateHardwareKey
// still gives the right gap across the wrap.
uint32_t TickNow() { return static_cast<uint32_t>(KernelTickCount64()); }

// A whole decimal number with optional blanks around it and an optional
// sign, within 32 bits.
bool ParseField(const char* begin, const char* end, int32_t* value) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    bool negative = false;
    if (begin < end && (*begin == '-' || *begin == '+')) negative = *begin++ == '-';
    // An empty field, blanks alone or a lone sign is no number.
    if (begin == end) return false;
    int64_t number = 0;
    for (; begin < end; ++begin) {
        if (*begin < '0' || *begin > '9') return false;
        number = number * 10 + (*begin - '0');
        // Testing after each digit keeps the 64-bit sum from overflowing. The limit lets
        // 2147483648 through because "-2147483648" is valid; without the minus sign the test below
        // refuses it.
        if (number > 0x80000000ll) return false;
    }
    if (negative) number = -number;
    if (number > 0x7FFFFFFFll) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// "prevKind,prevKey,key,mapped[,alt]": the first four must parse; the
// fifth is 0 when missing or not a number.
bool ParseEntry(const char* text, HARDWARE_KEY_ENTRY* entry) {
    // "1,0,65,66" gives previous kind 1, previous key 0, key 65, mapped key 66 and alternative 0.
    // "1,0,65" is refused, and text after a fifth comma is ignored.
    int32_t numbers[5] = {0, 0, 0, 0, 0};
    const char* field = text;
    for (int i = 0; i < 5; ++i) {
        const char* comma = std::strchr(field, ',');
        const char* end = comma ? comma : field + std::strlen(field);
        if (!ParseField(field, end, &numbers[i])) {
            if (i < 4) return false;
            numbers[i] = 0;
        }
        if (!comma) {
            if (i < 3) return false;
            break;
        }
        field = comma + 1;
    }
    *entry = HARDWARE_KEY_ENTRY{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
    return true;
}

bool SectionMatchesDevice(const char* sectionName) {
    if (sectionName == nullptr) return true;
    // The section name is searched for inside the device text, so naming a part of it is enough.
    return std::strstr(DEVICE_NAME_TEXT, sectionName) != nullptr;
}

// Without a table these keys are dropped.
bool DroppedWithoutTable(uint32_t key) { return key == 0x5B || key == 0x84 || key == 0x86; }

}  // namespace

// Accepts the codes of digits, letters and the number pad, four single codes, and everything above
// 127. The letter A (65) is accepted; F1 (112) is not.
bool IsPrintableVirtualKey(uint32_t key) {
    if (key > 127) return true;
    if (key == 8 || key == 9 || key == 13 || key == 32) return true;
    if (key >= 48 && key <= 63) return true;
    if (key >= 65 && key <= 90) return true;
    return key >= 96 && key <= 111;
}

// The callbacks point at this object, so the connections must end before it is destroyed.
void HARDWARE_KEY_MAP::ConnectListeners(IEVENT_SERVER* server, CONNECTION_LIST* connections) {
    CALLBACK_HOLDER holder;
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(server, &holder, NewCallback(this, &HARDWARE_KEY_MAP::FilterControlKeyDown),
                                       connections, 15);
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(server, &holder, NewCallback(this, &HARDWARE_KEY_MAP::MapKeyDown), connections,
                                       20);
    OS_KEYBOARD_KEYUP_EVENT::Connect(server, &holder, NewCallback(this, &HARDWARE_KEY_MAP::FilterControlKeyUp),
                                     connections, 15);
    OS_KEYBOARD_KEYUP_EVENT::Connect(server, &holder, NewCallback(this, &HARDWARE_KEY_MAP::MapKeyUp), connections, 20);
}

void HARDWARE_KEY_MAP::AddEntry(const HARDWARE_KEY_ENTRY& entry) {
    // Makes room for a quarter more plus two: requests of 2, 4, 7 and 10 entries where the library
    // reserves exactly what is asked.
    if (table_.size() == table_.capacity()) table_.reserve(table_.capacity() + table_.capacity() / 4 + 2);
    table_.push_back(entry);
}

// Clears first, so that loading again does not double the entries. The two sources are not mixed:
// one valid configuration line is enough for the file to be left unread.
void HARDWARE_KEY_MAP::LoadHardwareKeyMap() {
    table_.clear();
    LoadFromConfiguration();
    SERVICE_REF<ISYSCONFIG> config;
    repeatPatch_ = config.Acquire() && config->GetBoolW(u"patch", u"patch_hwkey_counter", false);
    if (table_.empty()) LoadFromKeyMapFile();
}

void HARDWARE_KEY_MAP::LoadFromConfiguration() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    // The guard keeps the tree locked while the section, which belongs to it, is in use.
    CONFIG_TREE_GUARD guard = config->LockTree();
    if (guard.GetRoot() == nullptr) return;
    SETTINGS_STORE* section = guard.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"keymap"), false);
    if (section == nullptr) return;
    // Repeated lines of one key get numbered names, so that every line counts.
    section->NumberDuplicateKeys();
    // Entries enter the table in the order of this set, which matters because the first one that
    // fits wins.
    WSTRING_SET names;
    section->ListValueNames(names);
    for (const WSTRING& name : names) {
        CSTRING value;
        if (!section->GetNarrowString(name, value)) continue;
        HARDWARE_KEY_ENTRY entry;
        // A line that does not parse is left out and the rest still count.
        if (ParseEntry(value.GetText(), &entry)) AddEntry(entry);
    }
}

void HARDWARE_KEY_MAP::LoadFromKeyMapFile() {
    INI_STORE store;
    // One "key" line per entry: the n-th line fills group n-1.
    store.SetRepeatMode(true);
    if (!store.LoadFromPath(u"KVkeymap.txt")) return;
    for (int32_t s = 0; s < store.GetSectionCount(); ++s) {
        const char* name = store.GetSection(s)->name;
        if (!SectionMatchesDevice(name)) continue;
        for (uint32_t group = 0; group < KEY_MAP_FILE_ENTRIES; ++group) {
            // Lines fill the groups without gaps, so the first missing one is the end.
            if (!store.HasValue("key", name, group, 0)) break;
            HARDWARE_KEY_ENTRY entry;
            entry.previousKind = store.GetInt(0, "key", name, group, 0);
            entry.previousKey = store.GetInt(0, "key", name, group, 1);
            entry.key = store.GetInt(0, "key", name, group, 2);
            entry.mappedKey = store.GetInt(0, "key", name, group, 3);
            entry.alternativeKey = store.GetInt(0, "key", name, group, 4);
            // Added without ParseEntry's checks on the number and form of the fields.
            AddEntry(entry);
        }
        // Only the first matching section is used, even when it has no entries.
        break;
    }
}

// Returns the key of the first entry that fits, or the key unchanged. Take an entry for key 65
// mapped to 66 after a key-down of 17: a 65 that comes 9 ms after that key-down becomes 66, but
// one that comes after 10 ms stays 65. Each call updates the remembered message, so it must run
// once per message.
int32_t HARDWARE_KEY_MAP::TranslateHardwareKey(int32_t kind, int32_t key) {
    const uint32_t now = TickNow();
    if (!g_translation.started) {
        g_translation.started = true;
        // The first message is measured against itself, so its gap is 0 and counts as within the
        // pair window.
        g_translation.lastTick = now;
    }
    const bool withinPair = now - g_translation.lastTick < PAIR_WINDOW_MS;
    int32_t result = key;
    for (const HARDWARE_KEY_ENTRY& entry : table_) {
        const bool kindFits =
            entry.previousKind == HARDWARE_KEY_ANY || (entry.previousKind == g_translation.lastKind && withinPair);
        // Previous key 0 stands for any key. The time window belongs to the kind test alone: with
        // HARDWARE_KEY_ANY the previous key may lie any time back.
        const bool previousFits = entry.previousKey == 0 || entry.previousKey == g_translation.lastKey;
        if (kindFits && previousFits && entry.key == key) {
            // A non-zero alternative key takes precedence over the mapped one. When both are 0 the
            // result is 0, which the callers treat as a dropped key.
            result = entry.alternativeKey != 0 ? entry.alternativeKey : entry.mappedKey;
            break;
        }
    }
    // Remembers the key as it arrived, not its translation, so conditions are written in
    // untranslated codes. A dropped key does not replace it, although its kind and time are still
    // recorded below.
    if (result != 0) g_translation.lastKey = key;
    g_translation.lastKind = kind == HARDWARE_KEY_DOWN ? HARDWARE_KEY_DOWN : HARDWARE_KEY_UP;
    g_translation.lastTick = now;
    return result;
}

void HARDWARE_KEY_MAP::FilterControlKeyDown(KEYDOWN_EVENT_RECORD* const* record) {
    KEYDOWN_EVENT_RECORD* key = *record;
    if (key->handled) return;
    // Below 32 only 8, 13 and 27 get through; others, such as 9 and 17, become 0.
    if (key->virtualKey < 32 && key->virtualKey != 13 && key->virtualKey != 8 && key->virtualKey != 27)
        key->virtualKey = 0;
}

void HARDWARE_KEY_MAP::FilterControlKeyUp(KEYUP_EVENT_RECORD* const* record) {
    KEYUP_EVENT_RECORD* key = *record;
    if (key->handled) return;
    // Must let through the same codes as FilterControlKeyDown, or a key would lose its press or
    // its release.
    if (key->virtualKey < 32 && key->virtualKey != 13 && key->virtualKey != 8 && key->virtualKey != 27)
        key->virtualKey = 0;
}

void HARDWARE_KEY_MAP::MapKeyDown(KEYDOWN_EVENT_RECORD* const* record) {
    KEYDOWN_EVENT_RECORD* key = *record;
    if (key->handled) return;
    // Decided before the table, so these messages leave the remembered last message as it was.
    // Repeats go on to the table only with the patch_hwkey_counter setting.
    if (key->virtualKey == KEY_DROPPED_ALWAYS || ((key->lParam & AUTO_REPEAT_BIT) != 0 && !repeatPatch_)) {
        key->virtualKey = 0;
    } else if (!table_.empty()) {
        key->virtualKey = static_cast<uint32_t>(
            TranslateHardwareKey(HARDWARE_KEY_DOWN, static_cast<int32_t>(key->virtualKey)));
    } else if (DroppedWithoutTable(key->virtualKey)) {
        key->virtualKey = 0;
    }
}

// Has no test for repeats, since Win32 sets that bit on every key-up message.
void HARDWARE_KEY_MAP::MapKeyUp(KEYUP_EVENT_RECORD* const* record) {
    KEYUP_EVENT_RECORD* key = *record;
    if (key->handled) return;
    if (key->virtualKey == KEY_DROPPED_ALWAYS) {
        key->handled = 1;
        return;
    }
    uint32_t result = key->virtualKey;
    if (!table_.empty()) {
        result = static_cast<uint32_t>(TranslateHardwareKey(HARDWARE_KEY_UP, static_cast<int32_t>(key->virtualKey)));
    } else if (DroppedWithoutTable(result)) {
        result = 0;
    }
    // A dropped key-up is marked handled and keeps its code, whereas a dropped key-down stays
    // unhandled with code 0.
    if (result == 0) key->handled = 1;
    else key->virtualKey = result;
}
