// Registry actions on focus change. The section "registry" of the
// configuration lists numbered entries "oninit%d" (from 1, up to the first
// gap) that are written when the main window gains the focus, and
// "onexitreset%d" entries whose current values are saved at focus gain and
// written back at focus loss. An entry reads
//     HIVE\key\path\ValueName:TYPE:data
// with the hive HKCU, HKLM, HKCR or HKU and the type DWORD, STR or BYTE
// (both without regard to case); DWORD and BYTE data are whole decimal
// numbers. "onexit%d" entries are read at focus loss and have no effect.
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"

// Hive codes of the action texts.
enum : uint32_t {
    REGISTRY_ACTION_HKCR = 0x80000000u,
    REGISTRY_ACTION_HKCU = 0x80000001u,
    REGISTRY_ACTION_HKLM = 0x80000002u,
    REGISTRY_ACTION_HKU = 0x80000003u,
};

// Splits an action text. The key path is empty for a value right below the
// hive. Data and type are read only when their outputs are given. False
// when the text is empty, its path has no '\', the value name is empty, a
// requested type or data is empty, or the hive is none of the four.
bool ParseRegistryAction(const WSTRING& text, uint32_t* hive, WSTRING* keyPath, WSTRING* valueName, WSTRING* data,
                         WSTRING* type);

// The saved "onexitreset" values, kept by the main window object.
class REGISTRY_ACTIONS {
public:
    // At focus gain, in this order: save the current values of the
    // "onexitreset" entries (a value that cannot be read is not saved; a
    // later save of the same value replaces the earlier), then write the
    // "oninit" entries.
    void SaveRegistryResetValues();
    void ApplyRegistryInitActions();
    // At focus loss, in this order: read the "onexit" entries, then write
    // back every saved value (DWORDs, then bytes, then texts, each in key
    // order). The saved values stay for the next focus loss.
    void ReadRegistryExitActions();
    void RestoreRegistryResetValues();

    // A registry value as the maps key it, ordered by the text
    // "%8x%s%s" of hive, key path and value name.
    struct VALUE_KEY {
        uint32_t hive;
        WSTRING keyPath;
        WSTRING valueName;
    };
    struct VALUE_KEY_LESS {
        bool operator()(const VALUE_KEY& a, const VALUE_KEY& b) const;
    };

private:
    std::map<VALUE_KEY, uint32_t, VALUE_KEY_LESS> dwords_;
    std::map<VALUE_KEY, uint8_t, VALUE_KEY_LESS> bytes_;
    std::map<VALUE_KEY, WSTRING, VALUE_KEY_LESS> texts_;
};
