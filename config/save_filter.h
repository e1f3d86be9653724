// SAVE_FILTER: the process-wide filter that decides which configuration
// keys count as changes to save and which keys are written. It exists while
// at least one CONFIG_TEXT_NODE holds it: the first Acquire makes it, the
// last Release destroys it.
//
// Its settings come from the section [savefilter] of the merged
// configuration, read once at the ConfigReady phase (at once when the
// filter is made later):
//   mode = include_all | exclude_all | include | exclude
//   <section> = key1,key2,...   (or "*" for every key of the section)
// The listed sections matter for "include" and "exclude" only. Names are
// compared exactly, as the files store them.
#pragma once

#include "basic/settings_store.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"

#include <cstdint>
#include <map>
#include <mutex>

class PROGRAM_DIRECTOR;
struct SHUTDOWN_INITIATED_PAYLOAD;

class SAVE_FILTER {
public:
    enum MODE : int32_t {
        INCLUDE_ALL = 0,
        EXCLUDE_ALL = 1,
        INCLUDE_LISTED = 2,
        EXCLUDE_LISTED = 3,
    };

    // Makes the filter when there is none, then counts one more holder.
    static void Acquire();
    // Counts one holder less; the last one destroys the filter.
    static void Release();
    // The filter, or null while no node holds it.
    static SAVE_FILTER* Get();

    int32_t GetReferences() const { return references_; }

    // Reads [savefilter] under the configuration server's tree guard;
    // without a server it keeps "include all". Replaces what was read.
    void Load();
    // Whether a change of the key counts and the key is written.
    bool Passes(const WSTRING& section, const WSTRING& key) const;
    // Whether the section is listed and its list is "*" or holds the key.
    bool IsListed(const WSTRING& section, const WSTRING& key) const;
    MODE GetMode() const;
    bool IsLoaded() const;

private:
    SAVE_FILTER() = default;
    ~SAVE_FILTER();
    SAVE_FILTER(const SAVE_FILTER&) = delete;
    SAVE_FILTER& operator=(const SAVE_FILTER&) = delete;

    // Files the ConfigReady callback (priority 10000) with the director.
    void RegisterConfigReady();
    // The callback: loads the filter once, if it is still the live one.
    static void RunConfigReady(SAVE_FILTER* filter);
    // SHUTDOWN_INITIATED: a close before ConfigReady skips the callback, so
    // the registration is withdrawn here; otherwise the close waits.
    void OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD* payload);

    int32_t references_ = 0;
    // Guards the mode, the flag and the lists; taken after the
    // configuration server's lock, never before it.
    mutable std::mutex lock_;
    MODE mode_ = INCLUDE_ALL;
    bool loaded_ = false;
    // Section to its listed keys; an empty set stands for every key.
    std::map<WSTRING, WSTRING_SET, WStringLess> lists_;
    // The ConfigReady registration, withdrawn when the filter goes first.
    CALLBACK_HOLDER configReady_;
    PROGRAM_DIRECTOR* director_ = nullptr;
    CONNECTION_LIST connections_;
};
