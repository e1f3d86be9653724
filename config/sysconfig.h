// SYSCONFIG: the configuration server behind ISYSCONFIG. It embeds the
// merged tree's root, which owns the layers; the in-memory automatic layer
// is entered under id 1220 at construction. One recursive lock guards the
// tree and all layers.
//
// While it lives it is the process-wide service slot (GetSysConfig), the
// configuration lookup of the base library (ReadConfigText and kin) and the
// repository's configuration key lister.
#pragma once

#include "basic/config_text_lookup.h"
#include "config/config_tree_node.h"
#include "kvcore/interface/isysconfig.h"

class AUTOCONFIG_STORE;
class WSTRINGLIST;

class SYSCONFIG : public ISYSCONFIG {
public:
    SYSCONFIG();
    // Withdraws the slot, the lookup and the key lister, then destroys the
    // tree with every layer.
    ~SYSCONFIG() override;

    CONFIG_FILE* NewFile(bool caseSensitive) override;
    CONFIG_FILE* LoadStream(FILE_STREAM* stream, CONFIG_INCLUDE_OPENER* opener, bool caseSensitive) override;
    CONFIG_FILE* LoadFile(const CSTRING& rootName, const WSTRING& path, bool writable, bool caseSensitive,
                          bool checksum) override;
    void SetFlag() override;
    void Flush() override;
    void EnableAutoSave(bool on) override;
    int32_t AddLayer(SETTINGS_STORE* layer, int32_t id) override;
    void RemoveLayer(int32_t id) override;
    CONFIG_TREE_GUARD LockTree() override;
    AUTOCONFIG_GUARD LockAutoConfig() override;

    bool GetBool(const WSTRING& section, const WSTRING& key, bool fallback) override;
    bool GetBoolW(const char16_t* section, const char16_t* key, bool fallback) override;
    int32_t GetInt(const WSTRING& section, const WSTRING& key, int32_t fallback) override;
    int32_t GetIntW(const char16_t* section, const char16_t* key, int32_t fallback) override;
    uint32_t GetUInt(const WSTRING& section, const WSTRING& key, uint32_t fallback) override;
    uint32_t GetUIntW(const char16_t* section, const char16_t* key, uint32_t fallback) override;
    double GetDouble(const WSTRING& section, const WSTRING& key, double fallback) override;
    double GetDoubleW(const char16_t* section, const char16_t* key, double fallback) override;
    CSTRING GetNarrowString(const char* fallback, const char* key, const char* section) override;
    WSTRING GetString(const WSTRING& section, const WSTRING& key, const WSTRING& fallback) override;
    WSTRING GetStringW(const char16_t* section, const char16_t* key) override;
    TIMETYPE GetTime(const WSTRING& section, const WSTRING& key, const TIMETYPE& fallback) override;
    TIMETYPE GetTimeW(const char16_t* section, const char16_t* key, const TIMETYPE& fallback) override;
    DATETYPE GetDate(const WSTRING& section, const WSTRING& key, const DATETYPE& fallback) override;
    DATETYPE GetDateW(const char16_t* section, const char16_t* key, const DATETYPE& fallback) override;

    void SetBool(const WSTRING& section, const WSTRING& key, bool value) override;
    void SetUInt(const WSTRING& section, const WSTRING& key, uint32_t value) override;
    void SetInt(const WSTRING& section, const WSTRING& key, int32_t value) override;
    void SetDouble(const WSTRING& section, const WSTRING& key, double value) override;
    void SetString(const WSTRING& section, const WSTRING& key, const WSTRING& value) override;
    void SetTime(const WSTRING& section, const WSTRING& key, const TIMETYPE& value) override;
    void SetDate(const WSTRING& section, const WSTRING& key, const DATETYPE& value) override;

    SETTINGS_STORE* GetLayer(int32_t id) override;
    void GetLayerIds(std::vector<int32_t>& ids) override;
    WSTRING GetLayerName(int32_t id) override;

    int32_t ReservedFirst() override;
    ISYSCONFIG* ReservedSecond() override;
    ISYSCONFIG* ReservedThird() override;
    int32_t ReservedFourth() override;

    // The repository's key lister: the union of the section's keys, sorted;
    // false without a server.
    static bool ListSectionKeys(const WSTRING& section, WSTRINGLIST* keys);

private:
    // The base library's view of the server: texts and integers by the
    // same layered reads as the getters.
    class LOOKUP : public CONFIG_TEXT_LOOKUP {
    public:
        explicit LOOKUP(SYSCONFIG& server) : server_(server) {}
        bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override;
        bool GetInt(const WSTRING& section, const WSTRING& key, int32_t* value) override;

    private:
        SYSCONFIG& server_;
    };

    // The merged node of the section, made on first request. Lock held.
    CONFIG_TREE_NODE* Section(const WSTRING& name);

    CONFIG_TREE_NODE root_;
    // The automatic layer while the root holds it, else null.
    AUTOCONFIG_STORE* autoConfig_;
    platform::CRITICAL_SECTION lock_;
    LOOKUP lookup_;
};

// The server while it exists, else null (the global service slot).
SYSCONFIG* GetSysConfig();

// Registry-0 hook: looks the server up and releases it at once, so that it
// exists from core start-up on.
void AcquireSysConfigEarly(void* repository);
