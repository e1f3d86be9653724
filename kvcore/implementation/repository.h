// REPOSITORY: the registry of services. It maps an interface (by its
// INTERFACE_NAME holder) to the implementations declared for it, picks the
// most preferred one that is available, creates its single instance on the
// first request, counts references and destroys the instances at shutdown
// in their shutdown order. One repository per process.
//
// Any thread may call it. The lock is never held while a factory creates or
// answers availability or while a service is destroyed, so those may call
// the repository themselves. A request for an implementation that another
// thread is creating waits for that creation only; a thread asking for an
// implementation whose creation it is itself running gets null.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "basic/counted_lock.h"
#include "basic/implementation_registry.h"
#include "basic/kvstring.h"
#include "basic/string_list.h"
#include "platform/dynamic_library.h"
#include "kvcore/implementation/repository_records.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class REPOSITORY : public SERVICE_OBJECT {
public:
    // Connections to kernel parts built elsewhere. Each is a process-wide
    // slot, empty by default; the owner installs its function and clears it
    // when it goes.
    // Registers the start-up job with the program director.
    typedef void (*STARTUP_SCHEDULER)(REPOSITORY* repository);
    // Loads a module and lets it register its factories; nonzero on success.
    typedef int (*MODULE_LOADER)(REPOSITORY* repository, MODULE_RECORD* module);
    // Purges the object cache; nonzero when that released something.
    typedef int (*CACHE_PURGER)();
    // The restart generation (the count of ended runs). Without a source
    // availability is never asked again and the stored answer holds.
    typedef int32_t (*RESTART_GENERATION_SOURCE)();
    // Adds the keys of a configuration section to `keys` in the section's
    // order; false when the section cannot be read. The configuration
    // installs it; the values are read through the configuration lookup.
    typedef bool (*CONFIG_KEY_LISTER)(const WSTRING& section, WSTRINGLIST* keys);

    static void SetStartupScheduler(STARTUP_SCHEDULER scheduler);
    static void SetModuleLoader(MODULE_LOADER loader);
    static void SetCachePurger(CACHE_PURGER purger);
    static void SetRestartGenerationSource(RESTART_GENERATION_SOURCE source);
    static void SetConfigKeyLister(CONFIG_KEY_LISTER lister);

    // Publishes itself as the process-wide repository and registers the
    // implementations and factories of registry 0 under `executable`.
    explicit REPOSITORY(MODULE_RECORD* executable);
    // Releases everything (ReleaseAll, unless that ran last and nothing was
    // made since), resets the holders it resolved and frees its records.
    ~REPOSITORY() override;

    // Hands the start-up job to the program director (through the slot).
    virtual void ScheduleStartup();

    // An instance of the first available implementation, created on first
    // request, with one more reference; null when none is available or the
    // creation failed.
    virtual SERVICE_OBJECT* GetService(const INTERFACE_NAME& holder);
    // The existing instance of the first available implementation with one
    // more reference; never creates one. Null otherwise.
    virtual SERVICE_OBJECT* PeekService(const INTERFACE_NAME& holder);
    // An instance of the named implementation (created if needed); with
    // `mustBeAvailable` null when that one is not available.
    virtual SERVICE_OBJECT* GetServiceByImplementation(const INTERFACE_NAME& holder, const char* implementationName,
                                                       bool mustBeAvailable);
    // A new list of the implementation names in preference order (the
    // caller deletes it); null when the interface has none.
    virtual CSTRINGLIST* ListImplementations(const INTERFACE_NAME& holder);
    // The instance with one more reference; null when the holder is
    // unresolved or the instance is not one of its interface's.
    virtual SERVICE_OBJECT* AddRef(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance);
    // Gives one reference back; 1 when the instance was found (first under
    // the holder's interface, else anywhere), else 0.
    virtual int ReleaseService(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance);
    // The implementation name of an instance; empty when unknown.
    virtual CSTRING GetImplementationName(SERVICE_OBJECT* instance);
    // As GetService, by the interface name text ("ICACHE::NAME()").
    virtual SERVICE_OBJECT* GetServiceByInterfaceName(const char* interfaceName);
    // The named implementation of the named interface; availability is not
    // asked.
    virtual SERVICE_OBJECT* GetServiceByNames(const char* interfaceName, const char* implementationName);
    // Gives one reference back, searching every interface; 1 when found.
    virtual int ReleaseInstance(SERVICE_OBJECT* instance);
    // Destroys every instance: the unordered ones first, then by descending
    // shutdown order; reports and destroys the leaked ones.
    virtual void ReleaseAll();
    // Moves the named implementation to class 0, behind those already there.
    virtual void PreferImplementation(const INTERFACE_NAME& holder, const char* implementationName);
    // Sets the factory of every record of that name that has none yet.
    virtual void SetFactory(IMPL_FACTORY* factory, const INTERFACE_NAME& holder, const char* implementationName);
    // Removes (and frees) the first record of that name; 1 when removed.
    // Its instance, if any, is not released. A record being created stays.
    virtual int RemoveImplementation(const char* interfaceName, const char* implementationName);
    // SetFactory for every entry.
    virtual void RegisterFactories(const IMPL_ENTRY* entries, uint32_t count);
    // Declares the entries' implementations as records of `module`.
    virtual void RegisterImplementations(MODULE_RECORD* module, const IMPL_ENTRY* entries, uint32_t count);

    // --- Modules: "*.so" libraries in a folder beside the executable ---
    // Lists the libraries of `folder` (one plain folder name, "mod" in the
    // program), asks each that exports "LoadModuleConfiguration" for its
    // implementations and keeps a record of it; each library is unloaded
    // again. Records listed after the first start-up job are initialised
    // at once. A folder name that is not one plain component lists nothing.
    virtual void LoadModuleConfiguration(const WSTRING& folder);
    // Loads the module from the module folder and calls its "InitModule";
    // 1 when that was done, else 0 (the library is unloaded again). A
    // module already loaded keeps its library and is initialised again.
    virtual int InitModule(MODULE_RECORD* module);
    // Calls "DoneModule" of every loaded module, then registry 0's
    // shutdown functions.
    virtual void DoneModules();
    // Unloads every loaded module.
    virtual void FreeModuleLibraries();
    // Runs the hooks of registries[0] with the repository and hands every
    // other non-null entry below min(count, 12) to the program director
    // under its index.
    virtual void RunModuleRegistries(IMPLEMENTATION_REGISTRY* const* registries, uint32_t count);
    // The start-up job (phase First): initialises the modules, runs the
    // registries' hooks, sets the modules-initialised flag and registers
    // ApplyModulesSection for ConfigReady.
    virtual void StartupJob();
    // Phase ConfigReady: each key of the "modules" section names an
    // interface (the key in upper case with "::NAME()") whose implementation
    // of the value's name becomes preferred (class 0, behind those there).
    virtual void ApplyModulesSection();
    // Selects one implementation as ApplyModulesSection does for one key.
    void ApplyModuleChoice(const WSTRING& key, const WSTRING& value);

    int32_t GetModuleCount() const;
    MODULE_RECORD* GetModule(int32_t index) const;
    bool AreModulesInitialised() const { return modulesInitialised_.load(); }
    // The executable's folder and the module folder's name as last read.
    const WSTRING& GetExecutableFolder() const { return executableFolder_; }

private:
    struct NAME_LESS {
        bool operator()(const CSTRING& a, const CSTRING& b) const;
    };

    // The rest runs with the lock held.
    void RegisterImplementation(MODULE_RECORD* module, const IMPL_ENTRY& entry);
    // The 1-based descriptor index of the holder (0 when it has no text, or
    // when `create` is clear and the name is unknown); stores it in the holder.
    int32_t Resolve(const INTERFACE_NAME& holder, bool create);
    // The descriptor index of a name text, creating the descriptor when
    // `create` is set (owned by `holder`, which may be null).
    int32_t FindDescriptor(const char* interfaceName, const INTERFACE_NAME* holder, bool create);
    INTERFACE_DESCRIPTOR* Descriptor(int32_t index) const;
    // The records of a descriptor in preference order (a copy: the lock may
    // be left while they are walked).
    std::vector<IMPL_RECORD*> Records(int32_t index) const;
    std::vector<IMPL_RECORD*> AllRecords() const;
    IMPL_RECORD* FindByName(int32_t index, const char* implementationName) const;
    IMPL_RECORD* FindByInstance(int32_t index, SERVICE_OBJECT* instance) const;
    IMPL_RECORD* FindInstanceAnywhere(SERVICE_OBJECT* instance) const;
    // The first available record, or null with the warning line.
    IMPL_RECORD* Choose(int32_t index);
    bool IsAvailable(IMPL_RECORD* record);
    SERVICE_OBJECT* GetInstance(IMPL_RECORD* record);
    SERVICE_OBJECT* CreateGuarded(IMPL_RECORD* record, IMPL_FACTORY* factory);
    void SetCreating(IMPL_RECORD* record, bool creating);
    void WaitForCreation(IMPL_RECORD* record);
    void ReleaseReference(IMPL_RECORD* record);
    void DestroyInstance(IMPL_RECORD* record);
    // Reports every instance still alive; true when there was one.
    bool ReportLeaks();

    // Loads the module's library from the module folder; null on failure.
    platform::MODULE_HANDLE LoadModuleLibrary(const WSTRING& fileName) const;
    // Calls "InitModule" of a loaded module; false (library unloaded, handle
    // cleared) when it has none.
    int CallInitModule(MODULE_RECORD* module);

    std::vector<INTERFACE_DESCRIPTOR*> descriptors_;
    std::map<CSTRING, int32_t, NAME_LESS> names_;
    // Every holder that got an index from this repository: all are reset
    // when it goes, so a later repository resolves them afresh.
    std::vector<const INTERFACE_NAME*> resolvedHolders_;
    COUNTED_LOCK lock_;
    // Set by ReleaseAll, cleared when an instance is made: the destructor
    // then has nothing to release.
    bool releasedSinceLastCreation_ = false;
    // Waits for a creation to end. Taken after lock_, never before it.
    std::mutex creationMutex_;
    std::condition_variable creationEnded_;

    // The module records (owned), in listing order; main thread, and the
    // on-demand loading under lock_.
    std::vector<MODULE_RECORD*> modules_;
    WSTRING moduleFolder_;
    WSTRING executableFolder_;
    std::atomic<bool> modulesInitialised_{false};
};

// The process-wide repository, null when there is none.
REPOSITORY* GetRepository();
