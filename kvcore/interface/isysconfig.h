// ISYSCONFIG: the configuration server. It holds the configuration as
// layers (settings trees under numeric ids) and answers a read of a section
// and key from the lowest id whose text converts to the type asked for; a
// write reaches every layer that holds the section. Every read and write
// passes through the merged tree of sections above the layers.
//
// One lock serialises all configuration access; it is re-entrant for the
// thread that holds it. A caller that walks the merged tree or fills the
// automatic layer holds it through a guard:
//
//     AUTOCONFIG_GUARD guard = config->LockAutoConfig();
//     guard.GetStore()->SetValue(section, key, text);
//
// The server is also the factory of configuration file objects that
// services read on their own (enters nothing as a layer).
#pragma once

#include <cstdint>
#include <vector>

#include "basic/date_time.h"
#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/critical_section.h"

class AUTOCONFIG_STORE;
class CONFIG_FILE;
class CONFIG_INCLUDE_OPENER;
class CONFIG_TREE_NODE;
class FILE_STREAM;
class SETTINGS_STORE;

// Holds the server's lock from construction until destruction (or until it
// is moved from).
class SYSCONFIG_LOCK_GUARD {
public:
    explicit SYSCONFIG_LOCK_GUARD(platform::CRITICAL_SECTION* lock) : lock_(lock) {
        if (lock_) lock_->Enter();
    }
    SYSCONFIG_LOCK_GUARD(SYSCONFIG_LOCK_GUARD&& other) : lock_(other.lock_) { other.lock_ = nullptr; }
    ~SYSCONFIG_LOCK_GUARD() {
        if (lock_) lock_->Leave();
    }
    SYSCONFIG_LOCK_GUARD(const SYSCONFIG_LOCK_GUARD&) = delete;
    SYSCONFIG_LOCK_GUARD& operator=(const SYSCONFIG_LOCK_GUARD&) = delete;
    SYSCONFIG_LOCK_GUARD& operator=(SYSCONFIG_LOCK_GUARD&&) = delete;

private:
    platform::CRITICAL_SECTION* lock_;
};

// The merged root under the lock.
class CONFIG_TREE_GUARD : public SYSCONFIG_LOCK_GUARD {
public:
    CONFIG_TREE_GUARD(CONFIG_TREE_NODE* root, platform::CRITICAL_SECTION* lock)
        : SYSCONFIG_LOCK_GUARD(lock), root_(root) {}
    CONFIG_TREE_GUARD(CONFIG_TREE_GUARD&&) = default;
    CONFIG_TREE_NODE* GetRoot() const { return root_; }

private:
    CONFIG_TREE_NODE* root_;
};

// The automatic layer under the lock.
class AUTOCONFIG_GUARD : public SYSCONFIG_LOCK_GUARD {
public:
    AUTOCONFIG_GUARD(AUTOCONFIG_STORE* store, platform::CRITICAL_SECTION* lock)
        : SYSCONFIG_LOCK_GUARD(lock), store_(store) {}
    AUTOCONFIG_GUARD(AUTOCONFIG_GUARD&&) = default;
    AUTOCONFIG_STORE* GetStore() const { return store_; }

private:
    AUTOCONFIG_STORE* store_;
};

class ISYSCONFIG : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Layer ids the system uses.
    enum : int32_t {
        LAYER_WRITABLE_SYS_TXT = 3,
        LAYER_SYS_TXT = 10,
        LAYER_SYSTEM_INI = 20,
        LAYER_UI_EXTENSION_FIRST = 100,
        LAYER_UI_EXTENSION_LAST = 227,
        LAYER_SKU_CONFIG = 1055,
        LAYER_RES_BRANDCFG_INI = 1056,
        LAYER_RES_SKINCFG_INI = 1057,
        LAYER_BRANDCFG_INI = 1058,
        LAYER_SKINCFG_INI = 1059,
        LAYER_PROJECT_CONFIG = 1060,
        LAYER_GLOBAL_CONFIG = 1070,
        LAYER_REGISTRY_CONFIG = 1080,
        LAYER_DEVICE_CONFIG = 1200,
        LAYER_TMCSETTING = 1210,
        LAYER_AUTOCONFIG = 1220,
    };

    // A new empty configuration file object (the caller owns it).
    virtual CONFIG_FILE* NewFile(bool caseSensitive) = 0;
    // A new configuration file object read from the stream (encoding by its
    // byte-order mark; includes opened through opener, which may be null).
    // The stream stays the caller's. An unreadable stream gives an empty
    // object.
    virtual CONFIG_FILE* LoadStream(FILE_STREAM* stream, CONFIG_INCLUDE_OPENER* opener, bool caseSensitive) = 0;
    // A new configuration file object bound to path in the named root and
    // read at once; includes open in the same root. A writable one saves
    // its changes back to the file (some 30 s after the first change, on
    // Flush and at its end); checksum asks for a checksum side file. A
    // missing file gives an empty object.
    virtual CONFIG_FILE* LoadFile(const CSTRING& rootName, const WSTRING& path, bool writable, bool caseSensitive,
                                  bool checksum) = 0;
    // Has no effect.
    virtual void SetFlag() = 0;
    // Every layer writes unsaved changes back (the saved file layers).
    virtual void Flush() = 0;
    // Every layer starts or stops its periodic save.
    virtual void EnableAutoSave(bool on) = 0;
    // Enters the layer (owned from now on) under the id and rebuilds the
    // merged tree; a layer held under the id before is destroyed. Answers
    // the id.
    virtual int32_t AddLayer(SETTINGS_STORE* layer, int32_t id) = 0;
    // Destroys the layer under the id and rebuilds the merged tree; nothing
    // when the id has no layer.
    virtual void RemoveLayer(int32_t id) = 0;
    virtual CONFIG_TREE_GUARD LockTree() = 0;
    virtual AUTOCONFIG_GUARD LockAutoConfig() = 0;

    // Reads: the value of the lowest layer whose text converts, else the
    // default. The ...W forms take zero-terminated names.
    virtual bool GetBool(const WSTRING& section, const WSTRING& key, bool fallback) = 0;
    virtual bool GetBoolW(const char16_t* section, const char16_t* key, bool fallback) = 0;
    virtual int32_t GetInt(const WSTRING& section, const WSTRING& key, int32_t fallback) = 0;
    virtual int32_t GetIntW(const char16_t* section, const char16_t* key, int32_t fallback) = 0;
    virtual uint32_t GetUInt(const WSTRING& section, const WSTRING& key, uint32_t fallback) = 0;
    virtual uint32_t GetUIntW(const char16_t* section, const char16_t* key, uint32_t fallback) = 0;
    virtual double GetDouble(const WSTRING& section, const WSTRING& key, double fallback) = 0;
    virtual double GetDoubleW(const char16_t* section, const char16_t* key, double fallback) = 0;
    // Names widened byte by byte; the text found is cut to its low 8 bits.
    virtual CSTRING GetNarrowString(const char* fallback, const char* key, const char* section) = 0;
    virtual WSTRING GetString(const WSTRING& section, const WSTRING& key, const WSTRING& fallback) = 0;
    // The empty text as the default.
    virtual WSTRING GetStringW(const char16_t* section, const char16_t* key) = 0;
    virtual TIMETYPE GetTime(const WSTRING& section, const WSTRING& key, const TIMETYPE& fallback) = 0;
    virtual TIMETYPE GetTimeW(const char16_t* section, const char16_t* key, const TIMETYPE& fallback) = 0;
    virtual DATETYPE GetDate(const WSTRING& section, const WSTRING& key, const DATETYPE& fallback) = 0;
    virtual DATETYPE GetDateW(const char16_t* section, const char16_t* key, const DATETYPE& fallback) = 0;

    // Writes: to every layer that holds (or makes) the section.
    virtual void SetBool(const WSTRING& section, const WSTRING& key, bool value) = 0;
    virtual void SetUInt(const WSTRING& section, const WSTRING& key, uint32_t value) = 0;
    virtual void SetInt(const WSTRING& section, const WSTRING& key, int32_t value) = 0;
    virtual void SetDouble(const WSTRING& section, const WSTRING& key, double value) = 0;
    virtual void SetString(const WSTRING& section, const WSTRING& key, const WSTRING& value) = 0;
    virtual void SetTime(const WSTRING& section, const WSTRING& key, const TIMETYPE& value) = 0;
    virtual void SetDate(const WSTRING& section, const WSTRING& key, const DATETYPE& value) = 0;

    // The layer's whole tree, or null.
    virtual SETTINGS_STORE* GetLayer(int32_t id) = 0;
    // Appends the ids of all layers, ascending.
    virtual void GetLayerIds(std::vector<int32_t>& ids) = 0;
    // "SYS_TXT", "AUTOCONFIG", "UI_EXTENSION_100" ...; other ids by their
    // decimal digits.
    virtual WSTRING GetLayerName(int32_t id) = 0;

    // Reserved; no effect.
    virtual int32_t ReservedFirst() = 0;
    virtual ISYSCONFIG* ReservedSecond() = 0;
    virtual ISYSCONFIG* ReservedThird() = 0;
    virtual int32_t ReservedFourth() = 0;
};
