// INI_STORE: a small typed store of a description file in 8-bit text
// (sprite, light and shape descriptions, the hardware key map). Every key
// holds a list of items, each already an integer, a text or a double;
// symbolic names in flags expressions become numbers through the caller's
// table of named constants.
//
// Section and key names are kept once in the store's name pool and found
// without regard to ASCII case. Without repeat mode a key met again in a
// section adds only items with new indexes; in repeat mode the n-th line of
// a key fills group n-1.
//
//     INI_STORE store;
//     store.SetNamedConstants(g_spriteFlags);
//     if (store.LoadFile(WSTRING::ConstructLiteral(u"%app%/ui/arrow.spr"), nullptr))
//         flags = store.GetInt(0, "DefFlags", "sprite");
#pragma once

#include "basic/kvstring.h"
#include "config/ini_hash.h"
#include "config/ini_types.h"

#include <memory>
#include <vector>

class INI_STORE {
public:
    INI_STORE();
    ~INI_STORE();
    INI_STORE(const INI_STORE&) = delete;
    INI_STORE& operator=(const INI_STORE&) = delete;

    // Installs the caller's table (ended by a null name), computing the
    // hashes still at -1 in the table itself. The table must outlive the
    // store.
    void SetNamedConstants(INI_NAMED_CONSTANT* table);
    // A constant searched after the table.
    void AddNamedConstant(const char* name, int32_t value);
    void SetRepeatMode(bool on) { repeatMode_ = on; }

    // Parses a zero-terminated text into the store; always true.
    bool Parse(const char* text);
    // Opens "%root%/path" (the "app" root when the path names none), reads
    // it whole and parses it. An open failure logs "Failed to open " with
    // the quoted path; a read failure just answers false. With name, the
    // stream's name is handed back.
    [[nodiscard]] bool LoadFile(const WSTRING& path, WSTRING* name);
    // Opens the path in the "app" root, reads as many bytes as its size
    // and parses them; false when it does not open or fewer bytes come.
    [[nodiscard]] bool LoadFromPath(const char16_t* path);

    // The item, or null. A null section names the keys before any header.
    INI_VALUE* FindValue(const char* section, uint32_t group, const char* key, int32_t item);
    bool HasValue(const char* key, const char* section, uint32_t group = 0, int32_t item = 0);
    // The integer of an integer item, else the default.
    int32_t GetInt(int32_t fallback, const char* key, const char* section, uint32_t group = 0, int32_t item = 0);
    // The stored text of a text item, else the default.
    const char* GetStringPtr(const char* fallback, const char* key, const char* section, uint32_t group = 0,
                             int32_t item = 0);
    // A 16-bit copy of a text item (each byte the character of its code),
    // made anew on every call and valid until the next GetText of the same
    // item or the store's end; else the default.
    const char16_t* GetText(const char16_t* fallback, const char* key, const char* section, uint32_t group = 0,
                            int32_t item = 0);

    // The section by name: the last one found first, then all in order.
    INI_SECTION* FindSectionByName(const char* name);

    int32_t GetSectionCount() const { return int32_t(sections_.size()); }
    INI_SECTION* GetSection(int32_t index) const { return sections_[size_t(index)].get(); }
    const INI_HASH& GetNamePool() const { return names_; }
    bool IsLoaded() const { return loaded_; }
    const WSTRING& GetPath() const { return path_; }

    static constexpr uint32_t NAME_POOL_SIZE = 100;

private:
    class HANDLER;
    friend class HANDLER;

    // Appends the item unless the key has one of the same index already.
    static void AddItem(INI_KEY* key, INI_VALUE&& item);
    int32_t Constant(uint32_t hash) const;
    INI_SECTION* GetOrAddSection(const char* name);

    std::vector<std::unique_ptr<INI_SECTION>> sections_;
    int32_t lastSection_;
    bool repeatMode_;
    INI_CONSTANTS constants_;
    INI_HASH names_;
    std::u16string pathCopy_;
    WSTRING path_;
    bool loaded_;
};
