/*
 * Chooses and starts the store the settings ask for. Both CreatePersistentVars functions end in
 * Finish, which loads the store and publishes its table as "persistent" when Load succeeds; with
 * persistence disabled they return the null store, so callers get an object to call either way.
 * One takes its manager and timers from the caller, the other supplies the program's own.
 */
#include "ui/lists/persist/persistent_vars_setup.h"

#include "basic/atom_table.h"
#include "config/config_getters.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/lists/persist/persistent_save_timer.h"
#include "ui/lists/persist/persistent_vars.h"

namespace {

// What the program's store holds: set up before the store and taken down
// after it, which saves through them at its end.
struct PROGRAM_PERSISTENCE {
    PROGRAM_PERSISTENCE() { manager.Acquire(); }
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    MAIN_THREAD_TIMER_HOST timers;
};

// Bases are built in the order listed and destroyed in reverse, so the manager and timers are
// ready for the PERSISTENT_VARS constructor and still there for the last save in its destructor.
class PROGRAM_PERSISTENT_VARS : private PROGRAM_PERSISTENCE, public PERSISTENT_VARS {
public:
    explicit PROGRAM_PERSISTENT_VARS(int32_t intervalSeconds)
        : PERSISTENT_VARS(PROGRAM_PERSISTENCE::manager.Get(), &timers, intervalSeconds) {}
};

std::unique_ptr<PERSISTENT_STORAGE> Finish(std::unique_ptr<PERSISTENT_STORAGE> storage, KVUI_NAMESPACE* global) {
    // A store whose Load answers false is still returned, only unpublished.
    if (storage->Load()) storage->Publish(global, GetGlobalAtomTable()->Intern("persistent", false));
    return storage;
}

}  // namespace

PERSISTENT_VARS_SETTINGS ReadPersistentVarsSettings() {
    PERSISTENT_VARS_SETTINGS settings;
    settings.enabled = GetConfigBoolW(u"other", u"use_persistent_storage", true);
    // Taken as configured, 60 s by default; GetSavePeriod clamps it later.
    settings.intervalSeconds = GetConfigIntW(u"interface", u"save_persistent_interval", 60);
    return settings;
}

std::unique_ptr<PERSISTENT_STORAGE> CreatePersistentVars(KVUI_NAMESPACE* global,
                                                         const PERSISTENT_VARS_SETTINGS& settings,
                                                         IPERSISTENCYMANAGER* manager, SAVE_TIMER_HOST* timers) {
    if (!settings.enabled) return Finish(std::make_unique<NULL_PERSISTENT_STORAGE>(), global);
    return Finish(std::make_unique<PERSISTENT_VARS>(manager, timers, settings.intervalSeconds), global);
}

std::unique_ptr<PERSISTENT_STORAGE> CreatePersistentVars(KVUI_NAMESPACE* global) {
    const PERSISTENT_VARS_SETTINGS settings = ReadPersistentVarsSettings();
    if (!settings.enabled) return Finish(std::make_unique<NULL_PERSISTENT_STORAGE>(), global);
    return Finish(std::make_unique<PROGRAM_PERSISTENT_VARS>(settings.intervalSeconds), global);
}
