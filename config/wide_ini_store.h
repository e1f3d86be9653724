// WIDE_INI_STORE: the ini store of 16-bit texts (soft keyboard panels and
// other description files in 8-bit or UTF-16LE text). Each repetition of
// a section header opens the section's next group, so [panel] ... [panel]
// gives groups 0 and 1 of "panel".
//
// Section and key names compare without regard to case unless the store
// is case-sensitive. With unique keys a key met again in a group is the
// same key and later items replace earlier ones; without, every key line
// makes a new key and lookups find the first.
#pragma once

#include "basic/kvstring.h"
#include "config/ini_types.h"

#include <memory>
#include <string>
#include <vector>

class FILESYS_ROOT;

class WIDE_INI_STORE {
public:
    WIDE_INI_STORE(bool caseSensitive, bool uniqueKeys);
    ~WIDE_INI_STORE();
    WIDE_INI_STORE(const WIDE_INI_STORE&) = delete;
    WIDE_INI_STORE& operator=(const WIDE_INI_STORE&) = delete;

    // As INI_STORE::SetNamedConstants; identifiers hash over their 16-bit
    // codes.
    void SetNamedConstants(INI_NAMED_CONSTANT* table);
    void AddNamedConstant(const char* name, int32_t value);

    // Parses `length` bytes: UTF-16LE after the mark FF FE; nothing after
    // the UTF-16BE mark or the UTF-8 mark followed by '['; otherwise 8-bit
    // text (each byte the character of its code) up to its first zero.
    void Parse(const uint8_t* text, size_t length);
    // The 8-bit path widened byte by byte, opened in the root (the "app"
    // root when none), read as many bytes as its size and parsed; false
    // when it does not open or fewer bytes come.
    [[nodiscard]] bool LoadFile(const char* path, FILESYS_ROOT* root);

    // The section by name (a null name: the keys before any header), then
    // its group of that index; null when either is missing.
    INI_GROUP* FindGroup(const char16_t* section, uint32_t groupIndex) const;
    // The first key of the group equal without regard to case, then its
    // item of that index; null when that key has no such item.
    static INI_VALUE* FindKey(INI_GROUP* group, const char16_t* key, int32_t itemIndex);
    // Finds or makes section, group and key, then SetItem.
    void SetValue(const char16_t* section, uint32_t groupIndex, const char16_t* key, INI_VALUE&& item);
    // Replaces the item of the same index or appends it.
    static void SetItem(INI_KEY* key, INI_VALUE&& item);

    int32_t GetSectionCount() const { return int32_t(sections_.size()); }
    INI_SECTION* GetSection(int32_t index) const { return sections_[size_t(index)].get(); }
    INI_SECTION* FindSection(const char16_t* name) const;

private:
    class HANDLER;
    friend class HANDLER;

    bool NamesMatch(const char16_t* a, const char16_t* b) const;
    // The interned copy of the name (null for a null name).
    const char16_t* Intern(const char16_t* name, size_t length);
    INI_SECTION* GetOrAddSection(const char16_t* name);
    static INI_GROUP* GetOrAddGroup(INI_SECTION* section, uint32_t index);
    INI_KEY* GetOrAddKey(INI_GROUP* group, const char16_t* name);
    int32_t Constant(uint32_t hash) const;

    std::vector<std::unique_ptr<INI_SECTION>> sections_;
    INI_CONSTANTS constants_;
    std::vector<std::unique_ptr<std::u16string>> names_;
    bool caseSensitive_;
    bool uniqueKeys_;
};

// Replaces every occurrence of the pattern in the text, scanning left to
// right and going on after each replacement (which is not scanned again);
// the text grows as needed. Answers the number of replacements; an empty
// pattern replaces nothing. Collapsing runs (two blanks to one) takes
// calls until it answers 0.
int32_t WideReplaceAll(WSTRING& text, const char16_t* pattern, const char16_t* replacement);
// The copying step: appends `count` units of the source to the target,
// the replacement wherever the whole pattern starts within them; *written
// gets the number of units appended. Answers the number of replacements.
int32_t WideReplaceCopy(const char16_t* source, int32_t count, std::u16string& target, int32_t* written,
                        const char16_t* pattern, const char16_t* replacement);
