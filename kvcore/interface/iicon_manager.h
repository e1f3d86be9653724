// IICON_MANAGER: the icons of the UI. An icon is a name "group/name" with a
// short list of entries (a bitmap file and its phase); the position of an
// entry selects a variant. Icons are numbered in the order they were added;
// the UI finds an icon by name once and then addresses it by its number.
//
// Names are stored lower-cased. Lookups of absent names answer -1 (or a
// null entry); bad numbers answer empty texts, null entries or false.
// Wide names are narrowed by keeping the low byte of every character.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

struct ICON_ENTRY {
    CSTRING file;
    int32_t phase = 0;
};

class IICON_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The number of the icon of the lower-cased name, or -1.
    virtual int32_t GetIconIndex(const CSTRING& name) = 0;
    // The same with the text taken as it is (null counts as empty).
    virtual int32_t GetIconIndexRaw(const char* text) = 0;
    virtual int32_t GetIconIndexExact(const CSTRING& name) = 0;
    // The icon's name; empty for a bad number.
    virtual CSTRING GetIconName(int32_t index) = 0;
    // Always the empty text.
    virtual WSTRING GetIconText(int32_t index) = 0;
    // The entry of the icon group "/" name (names taken as they are).
    virtual const ICON_ENTRY* GetIconEntryByGroup(const WSTRING& group, const WSTRING& name, int32_t variant) = 0;
    virtual const ICON_ENTRY* GetIconEntryByName(const CSTRING& name, int32_t variant) = 0;
    // The entry at position variant, the last one for a variant past the
    // end; null for a bad number. Valid until the icon is overridden.
    virtual const ICON_ENTRY* GetIconEntry(int32_t index, int32_t variant) = 0;
    // Copies the icon's entries; false for a bad number.
    virtual bool GetIconEntries(int32_t index, std::vector<ICON_ENTRY>& out) = 0;
    virtual int32_t RegisterIconByGroup(const WSTRING& group, const WSTRING& name, const ICON_ENTRY* entries,
                                        int32_t count) = 0;
    // Adds the icon (or overrides the one of the same name entry by entry,
    // "fallback" keeping an entry); its number, or -1 without entries.
    virtual int32_t RegisterIcon(const CSTRING& name, const ICON_ENTRY* entries, int32_t count) = 0;
    // An existing icon: its number when one of its entries has the phase,
    // else -1. A new name with a "/": a new icon of one entry {the text after
    // the first "/", phase}. Without "/": -1.
    virtual int32_t FindOrAddIconWithPhase(const WSTRING& name, int32_t phase) = 0;
    virtual int32_t FindOrAddIconWithPhase(const CSTRING& name, int32_t phase) = 0;
    // GetIconIndex of group "/" name.
    virtual int32_t GetIconIndexByGroup(const WSTRING& group, const WSTRING& name) = 0;
    virtual int32_t GetIconIndexWide(const WSTRING& name) = 0;
    // GetIconIndexExact again.
    virtual int32_t GetIconIndexByExactName(const CSTRING& name) = 0;
    // The part of the name after the first "/"; empty when there is none.
    virtual WSTRING GetIconNamePart(int32_t index) = 0;
    // The part before the first "/"; empty without "/" or when it begins
    // the name.
    virtual WSTRING GetIconGroupPart(int32_t index) = 0;
    virtual WSTRING GetIconNameWide(int32_t index) = 0;
};
