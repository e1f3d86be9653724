// SOFTKEY_PANEL: one key layout of the soft keyboard, read from a [panel]
// section of a panel file: the characters of its key positions in three
// sets (plain, shift, alt) kept as one key string, the labels of its
// modifier keys, the UI layer that shows it, the kinds of input it serves
// (its type bits), its flags and the input method it needs, if any.
//
// Key position i of the plain set is keys[i], of the shift set
// keys[plainCount + i], of the alt set keys[plainCount + shiftCount + i].
// EMPTY_KEY marks a position without a key.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"

class CHAR_MAP;
class IDIME;
class INI_GROUP;

// The type bits of a panel and of the keyboard's type value.
enum : int32_t {
    PANEL_ALPHA = 1,
    PANEL_NUMERIC = 2,
    PANEL_PHONE = 4,
    PANEL_EXT_NUMERIC = 8,
    PANEL_DIAL = 16,
    PANEL_CUSTOM = 128,
    PANEL_GEO = 256,
};

constexpr char16_t EMPTY_KEY = 0x00A4;

// The input method a panel holds: one repository reference, deactivated
// and given back when the holder goes.
class PANEL_INPUT_METHOD {
public:
    PANEL_INPUT_METHOD() = default;
    ~PANEL_INPUT_METHOD() { Reset(); }
    PANEL_INPUT_METHOD(const PANEL_INPUT_METHOD&) = delete;
    PANEL_INPUT_METHOD& operator=(const PANEL_INPUT_METHOD&) = delete;

    // The implementation of "IDIME::NAME()" with that name, or none.
    bool Acquire(const char* implementationName);
    // Deactivates and gives back a held method.
    void Reset();
    IDIME* Get() const { return method_; }

private:
    IDIME* method_ = nullptr;
};

struct SOFTKEY_PANEL {
    // Flag bits.
    static constexpr uint8_t KEYS_DISABLED = 0x03;
    static constexpr uint8_t HIDDEN = 0x04;
    static constexpr uint8_t RIGHT_TO_LEFT = 0x10;
    static constexpr uint8_t SMART_KEYS = 0x20;
    static constexpr uint8_t CANDIDATES_MASK = 0xC0;
    static constexpr uint8_t CANDIDATES_DYNAMIC = 0x40;
    static constexpr uint8_t CANDIDATES_STATIC = 0x80;

    WSTRING keys;
    WSTRING searchKeys;
    WSTRING searchChars;
    WSTRING shiftLabel;
    WSTRING altLabel;
    WSTRING label;
    WSTRING inputMethodName;
    WSTRING inputMethodParam;
    PANEL_INPUT_METHOD inputMethod;
    WSTRING name;
    WSTRING layout;
    CSTRING layer;
    std::vector<int32_t> availability;
    int32_t count = 0;
    int32_t plainCount = 0;
    int32_t shiftCount = 0;
    int32_t altCount = 0;
    int32_t type = 0;
    int32_t offset = 0;
    WSTRING phoneKeys[10];
    WSTRING icon;
    uint8_t flags = 0;

    bool HasSmartKeys() const { return (flags & SMART_KEYS) != 0; }
    bool IsHidden() const { return (flags & HIDDEN) != 0; }
    bool IsRightToLeft() const { return (flags & RIGHT_TO_LEFT) != 0; }
    bool HasStaticCandidates() const { return (flags & CANDIDATES_MASK) == CANDIDATES_STATIC; }
    uint8_t GetKeysDisabled() const { return flags & KEYS_DISABLED; }
    void SetKeysDisabled(uint8_t state) { flags = uint8_t((flags & ~KEYS_DISABLED) | (state & KEYS_DISABLED)); }
};

// The texts and numbers of one [panel] section (everything but the input
// method, which the keyboard asks the repository for by inputMethodName).
// Search keys come from the character map.
std::unique_ptr<SOFTKEY_PANEL> ReadPanelSection(INI_GROUP* section, const CHAR_MAP& charMap);

// The search key of a key character, or EMPTY_KEY for characters that
// take no part in searches.
char16_t PanelSearchKey(char16_t character, const CHAR_MAP& charMap);
