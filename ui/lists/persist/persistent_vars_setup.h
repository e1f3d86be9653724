// The screen's set-up of the persistent variables: the store the
// configuration asks for, loaded, its table published as "persistent" in
// the global namespace when loading succeeded.
#pragma once

#include <cstdint>
#include <memory>

class IPERSISTENCYMANAGER;
class KVUI_NAMESPACE;
class PERSISTENT_STORAGE;
class SAVE_TIMER_HOST;

struct PERSISTENT_VARS_SETTINGS {
    bool enabled = true;          // "other"/"use_persistent_storage"
    int32_t intervalSeconds = 60; // "interface"/"save_persistent_interval"
};

// The settings from the configuration.
PERSISTENT_VARS_SETTINGS ReadPersistentVarsSettings();

// A PERSISTENT_VARS over the manager and timers (borrowed, outliving the
// store) when enabled, else a NULL_PERSISTENT_STORAGE; loaded and
// published.
std::unique_ptr<PERSISTENT_STORAGE> CreatePersistentVars(KVUI_NAMESPACE* global,
                                                         const PERSISTENT_VARS_SETTINGS& settings,
                                                         IPERSISTENCYMANAGER* manager, SAVE_TIMER_HOST* timers);

// The same over the configuration, the repository's persistence manager and
// the main thread's timers, which the store holds for its life.
std::unique_ptr<PERSISTENT_STORAGE> CreatePersistentVars(KVUI_NAMESPACE* global);
