// REGISTRY_SETTINGS: one registry key, HKEY_LOCAL_MACHINE\root\section, as
// a settings section. Integers are DWORD values, texts REG_SZ values, the
// other typed values their text forms (settings_store.h).
//
// The root key is opened, never created: without it reads fail and writes
// do nothing; the section key is created on the first write. A new object
// is read-only until SetReadOnly(false). Names whose read failed are
// remembered, and later reads of them fail without touching the registry
// until they are written through this object. Registry errors are never
// reported.
#pragma once

#include "basic/settings_store.h"

#include <map>
#include <memory>

class REGISTRY_SETTINGS : public SETTINGS_STORE {
public:
    REGISTRY_SETTINGS(const WSTRING& root, const WSTRING& section);
    ~REGISTRY_SETTINGS() override;

    // Value names, or sub-key names, of at most 255 characters.
    void ListValueNames(WSTRING_SET& names) override;
    void ListSubSectionNames(WSTRING_SET& names) override;
    // Only "folders" (exact) is a sub-section; any other name gives null.
    // Made when create is set, with this object's read-only flag.
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override;
    // A DWORD value.
    bool GetInt(const WSTRING& name, int32_t& out) override;
    // A REG_SZ value of at most 255 characters.
    bool GetString(const WSTRING& name, WSTRING& out) override;
    void SetInt(const WSTRING& name, int32_t value) override;
    void SetString(const WSTRING& name, const WSTRING& text) override;
    void DeleteValue(const WSTRING& name) override;

    // Deletes the section's sub-key of that name, whatever the read-only flag.
    void DeleteSubSection(const WSTRING& name);
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }

private:
    // Registry names compare without regard to case.
    struct NameLess {
        bool operator()(const WSTRING& a, const WSTRING& b) const;
    };

    // root\section.
    WSTRING KeyPath() const;
    // Creates the section key below an existing root; false when the root
    // is missing or the key cannot be made.
    bool OpenForWrite() const;

    std::set<WSTRING, NameLess> missing_;
    std::map<WSTRING, std::unique_ptr<REGISTRY_SETTINGS>, WStringLess> subSections_;
    bool readOnly_ = true;
    WSTRING root_;
    WSTRING section_;
};
