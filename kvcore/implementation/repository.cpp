/*
 * Keeps a record for each registered service implementation, creates the instance on first demand,
 * counts its references and destroys it at shutdown, or at the last release if its flags ask for
 * that. Records hang under one descriptor per interface name, sorted by preference class, and a
 * lookup takes the first available one. lock_ guards them but is left around factory calls,
 * instance destruction and the cache purge, so what was read before such a call can be stale after
 * it. The creating flag lets other threads wait for an instance under construction. ReleaseAll
 * ends the cycle; a later creation opens a new one.
 */
#include "kvcore/implementation/repository.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>

#include "basic/assertion.h"
#include "basic/debug_logger.h"
#include "basic/format_engine.h"
#include "basic/owner_ptr.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/crash_log.h"
#include "kvcore/implementation/debug_file.h"
#include "kvcore/implementation/registration_table.h"

namespace {

std::atomic<REPOSITORY*> g_repository{nullptr};

// Each hook may stay null: then nothing is scheduled, a record without a factory gives no service,
// shutdown purges no cache, and records keep their stored availability.
std::atomic<REPOSITORY::STARTUP_SCHEDULER> g_startupScheduler{nullptr};
std::atomic<REPOSITORY::MODULE_LOADER> g_moduleLoader{nullptr};
std::atomic<REPOSITORY::CACHE_PURGER> g_cachePurger{nullptr};
std::atomic<REPOSITORY::RESTART_GENERATION_SOURCE> g_generationSource{nullptr};

bool SameName(const CSTRING& a, const char* b) { return b && std::strcmp(a.GetText(), b) == 0; }

}  // namespace

REPOSITORY* GetRepository() { return g_repository.load(); }

void REPOSITORY::SetStartupScheduler(STARTUP_SCHEDULER scheduler) { g_startupScheduler = scheduler; }
void REPOSITORY::SetModuleLoader(MODULE_LOADER loader) { g_moduleLoader = loader; }
void REPOSITORY::SetCachePurger(CACHE_PURGER purger) { g_cachePurger = purger; }
void REPOSITORY::SetRestartGenerationSource(RESTART_GENERATION_SOURCE source) { g_generationSource = source; }

bool REPOSITORY::NAME_LESS::operator()(const CSTRING& a, const CSTRING& b) const {
    return std::strcmp(a.GetText(), b.GetText()) < 0;
}

// ---------------------------------------------------------------------------
// Construction and destruction

REPOSITORY::REPOSITORY(MODULE_RECORD* executable) {
    // Published first, so GetRepository() already finds this object while the registrations below
    // run.
    g_repository = this;
    if (IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, false)) {
        // In the order of the registration table, whatever order the
        // static initialisers ran in.
        const std::vector<IMPL_ENTRY> entries =
            OrderByRegistrationTable(registry->GetImplementations(), registry->GetImplementationCount());
        for (const IMPL_ENTRY& entry : entries) {
            // A mismatch is only logged. The record is still built from the flags and the holder
            // of the entry itself, so a change in the table alone moves a service in the order but
            // does not change its class.
            const REGISTRATION_TABLE_ENTRY* tabled = FindRegistration(entry.name);
            if (tabled && (tabled->flags != entry.flags || !entry.holder || !entry.holder->text ||
                           std::strcmp(tabled->interfaceName, entry.holder->text) != 0)) {
                LOG(repo, 1, "REPOSITORY: %s is registered otherwise than the registration table says", entry.name);
            }
        }
        // The records must exist before the factories are handed out, because SetFactory only
        // fills records it finds by name.
        RegisterImplementations(executable, entries.data(), uint32_t(entries.size()));
        RegisterFactories(entries.data(), uint32_t(entries.size()));
    }
    LOG(repo, 3, "Repository init!");
}

REPOSITORY::~REPOSITORY() {
    // The main thread's last cycle ends with ReleaseAll; a second one here
    // would find nothing to release.
    bool released = false;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        released = releasedSinceLastCreation_;
    }
    // Called outside the guard, because ReleaseAll enters the lock itself and runs the clean-up
    // chains without it.
    if (!released) ReleaseAll();
    {
        COUNTED_LOCK_GUARD guard(lock_);
        // Resolve checks a cached index only against the range. A holder left at 3 would silently
        // select the third descriptor of a later repository, whatever its interface.
        for (const INTERFACE_NAME* holder : resolvedHolders_) holder->index = 0;
        resolvedHolders_.clear();
        for (INTERFACE_DESCRIPTOR* descriptor : descriptors_) {
            for (auto& entry : descriptor->records) delete entry.second;
            delete descriptor;
        }
        descriptors_.clear();
        names_.clear();
        for (MODULE_RECORD* module : modules_) delete module;
        modules_.clear();
    }
    REPOSITORY* self = this;
    // Clears the global pointer only while it still names this object, so a repository published
    // in the meantime stays reachable.
    g_repository.compare_exchange_strong(self, nullptr);
}

void REPOSITORY::ScheduleStartup() {
    if (STARTUP_SCHEDULER scheduler = g_startupScheduler.load()) scheduler(this);
}

// ---------------------------------------------------------------------------
// Registration

void REPOSITORY::RegisterImplementations(MODULE_RECORD* module, const IMPL_ENTRY* entries, uint32_t count) {
    COUNTED_LOCK_GUARD guard(lock_);
    for (uint32_t i = 0; i < count; ++i) {
        // Incomplete entries are dropped here, since RegisterImplementation reads the holder, its
        // text and the name without checking them.
        if (entries[i].holder && entries[i].holder->text && entries[i].name) RegisterImplementation(module, entries[i]);
    }
}

void REPOSITORY::RegisterImplementation(MODULE_RECORD* module, const IMPL_ENTRY& entry) {
    IMPL_RECORD* record = new IMPL_RECORD();
    record->module = module;
    record->name = CSTRING::ConstructCopy(entry.name);
    record->interfaceName = entry.holder->text;
    record->factory = nullptr;
    record->instance = nullptr;
    record->refCount = 0;
    // Differs from any generation of 0 or more, so the first availability check asks the factory
    // instead of trusting the initial 1 below.
    record->generation = -1;
    record->available = 1;
    record->releaseUnreferenced = (entry.flags & IMPL_RELEASE_UNREFERENCED) ? 1 : 0;
    record->creating = 0;
    // The order sits above the flag bits: 200 is 8 | 6 << 5 and gives order 6. The value -1 stands
    // for no order, because 0 is a real one (flags 8).
    record->shutdownOrder = (entry.flags & IMPL_HAS_SHUTDOWN_ORDER)
                                ? (entry.flags >> IMPL_SHUTDOWN_ORDER_SHIFT) & IMPL_SHUTDOWN_ORDER_MASK
                                : -1;
    // The caller has checked the text, so this yields a valid index and Descriptor can be used
    // without a test for 0.
    const int32_t index = Resolve(*entry.holder, true);
    // A multimap inserts behind the records already under the same key.
    Descriptor(index)->records.emplace(entry.flags & IMPL_CLASS_MASK, record);
}

void REPOSITORY::RegisterFactories(const IMPL_ENTRY* entries, uint32_t count) {
    // SetFactory takes the same lock again for each entry, so lock_ has to be recursive.
    COUNTED_LOCK_GUARD guard(lock_);
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].factory && entries[i].holder) SetFactory(entries[i].factory, *entries[i].holder, entries[i].name);
    }
}

void REPOSITORY::SetFactory(IMPL_FACTORY* factory, const INTERFACE_NAME& holder, const char* implementationName) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = Resolve(holder, true);
    if (index == 0) return;
    for (auto& entry : Descriptor(index)->records) {
        IMPL_RECORD* record = entry.second;
        // The first factory stays: handing in the same entries again changes nothing. The loop
        // runs on after a match, so several records of one name all receive the factory.
        if (!record->factory && SameName(record->name, implementationName)) record->factory = factory;
    }
}

void REPOSITORY::PreferImplementation(const INTERFACE_NAME& holder, const char* implementationName) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = Resolve(holder, true);
    if (index == 0) return;
    auto& records = Descriptor(index)->records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (SameName(it->second->name, implementationName)) {
            IMPL_RECORD* record = it->second;
            records.erase(it);
            // Key 0 sorts ahead of classes 2 and 3, but behind records already under key 0. Only
            // the map entry is replaced; the record keeps its instance and references. The erased
            // iterator is dead, hence the return.
            records.emplace(0, record);
            return;
        }
    }
}

int REPOSITORY::RemoveImplementation(const char* interfaceName, const char* implementationName) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = FindDescriptor(interfaceName, nullptr, true);
    if (index == 0) return 0;
    auto& records = Descriptor(index)->records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (SameName(it->second->name, implementationName)) {
            // The creating thread still writes to a record in creation.
            if (it->second->creating) return 0;
            delete it->second;
            records.erase(it);
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Descriptors and records (lock held)

int32_t REPOSITORY::Resolve(const INTERFACE_NAME& holder, bool create) {
    // Indexes start at 1, so 0 means not resolved yet. A cached index skips the search by name;
    // after a search, the holder is remembered so that the destructor can reset it.
    if (holder.index > 0 && static_cast<size_t>(holder.index) <= descriptors_.size()) return holder.index;
    const int32_t index = FindDescriptor(holder.text, &holder, create);
    if (index > 0) {
        holder.index = index;
        resolvedHolders_.push_back(&holder);
    }
    return index;
}

// Holders with equal text share one descriptor, because the search goes by name. Without create,
// an unknown name gives 0 and leaves the tables as they were.
int32_t REPOSITORY::FindDescriptor(const char* interfaceName, const INTERFACE_NAME* holder, bool create) {
    if (!interfaceName) return 0;
    const CSTRING name = CSTRING::ConstructCopy(interfaceName);
    auto found = names_.find(name);
    if (found != names_.end()) return found->second;
    if (!create) return 0;
    INTERFACE_DESCRIPTOR* descriptor = new INTERFACE_DESCRIPTOR();
    descriptor->holder = holder;
    descriptor->name = name;
    descriptors_.push_back(descriptor);
    // Taken after the push, so the first descriptor gets 1. Descriptors are only appended until
    // the destructor clears them, which keeps the indexes cached in holders valid.
    const int32_t index = static_cast<int32_t>(descriptors_.size());
    names_.emplace(name, index);
    return index;
}

// The index must be between 1 and the number of descriptors; callers rule out 0 first.
INTERFACE_DESCRIPTOR* REPOSITORY::Descriptor(int32_t index) const { return descriptors_[index - 1]; }

// Returns a copy in preference order, so that Choose can go on iterating when IsAvailable leaves
// the lock and another thread changes the multimap.
std::vector<IMPL_RECORD*> REPOSITORY::Records(int32_t index) const {
    std::vector<IMPL_RECORD*> records;
    if (index <= 0) return records;
    for (const auto& entry : Descriptor(index)->records) records.push_back(entry.second);
    return records;
}

// Also a copy, because ReleaseAll destroys instances, and so leaves the lock, while walking it.
// The order is that of the descriptors, then preference.
std::vector<IMPL_RECORD*> REPOSITORY::AllRecords() const {
    std::vector<IMPL_RECORD*> records;
    for (const INTERFACE_DESCRIPTOR* descriptor : descriptors_) {
        for (const auto& entry : descriptor->records) records.push_back(entry.second);
    }
    return records;
}

IMPL_RECORD* REPOSITORY::FindByName(int32_t index, const char* implementationName) const {
    if (index <= 0) return nullptr;
    for (const auto& entry : Descriptor(index)->records) {
        if (SameName(entry.second->name, implementationName)) return entry.second;
    }
    return nullptr;
}

// Takes holder indexes unresolved, hence the range check. The instance must not be null, or the
// first record without an instance would match; the public callers return early on null.
IMPL_RECORD* REPOSITORY::FindByInstance(int32_t index, SERVICE_OBJECT* instance) const {
    if (index <= 0 || static_cast<size_t>(index) > descriptors_.size()) return nullptr;
    for (const auto& entry : Descriptor(index)->records) {
        if (entry.second->instance == instance) return entry.second;
    }
    return nullptr;
}

IMPL_RECORD* REPOSITORY::FindInstanceAnywhere(SERVICE_OBJECT* instance) const {
    for (size_t i = 1; i <= descriptors_.size(); ++i) {
        if (IMPL_RECORD* record = FindByInstance(static_cast<int32_t>(i), instance)) return record;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Lookup

SERVICE_OBJECT* REPOSITORY::GetService(const INTERFACE_NAME& holder) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = Resolve(holder, true);
    IMPL_RECORD* record = Choose(index);
    return record ? GetInstance(record) : nullptr;
}

SERVICE_OBJECT* REPOSITORY::GetServiceByInterfaceName(const char* interfaceName) {
    COUNTED_LOCK_GUARD guard(lock_);
    IMPL_RECORD* record = Choose(FindDescriptor(interfaceName, nullptr, true));
    return record ? GetInstance(record) : nullptr;
}

// Never creates an instance, but the result counts as a reference like that of GetService. Only
// the preferred available record is looked at, so an existing instance of a lower one is not
// returned.
SERVICE_OBJECT* REPOSITORY::PeekService(const INTERFACE_NAME& holder) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = Resolve(holder, false);
    if (index == 0) return nullptr;
    IMPL_RECORD* record = Choose(index);
    if (!record || !record->instance) return nullptr;
    ++record->refCount;
    return record->instance;
}

// Ignores the preference order. Availability counts only when mustBeAvailable is set; otherwise
// the factory is used even if it reports itself unavailable.
SERVICE_OBJECT* REPOSITORY::GetServiceByImplementation(const INTERFACE_NAME& holder, const char* implementationName,
                                                       bool mustBeAvailable) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = Resolve(holder, true);
    if (index == 0 || Descriptor(index)->records.empty()) {
        LOG(repo, 2, "Interface not found (2): %s", holder.text);
        return nullptr;
    }
    IMPL_RECORD* record = FindByName(index, implementationName);
    if (!record || (mustBeAvailable && !IsAvailable(record))) return nullptr;
    return GetInstance(record);
}

SERVICE_OBJECT* REPOSITORY::GetServiceByNames(const char* interfaceName, const char* implementationName) {
    COUNTED_LOCK_GUARD guard(lock_);
    const int32_t index = FindDescriptor(interfaceName, nullptr, true);
    if (index == 0 || Descriptor(index)->records.empty()) {
        LOG(repo, 2, "Interface not found (2): %s", interfaceName);
        return nullptr;
    }
    IMPL_RECORD* record = FindByName(index, implementationName);
    return record ? GetInstance(record) : nullptr;
}

// The names come in preference order, unavailable implementations included. An interface without
// records gives null, not an empty list.
CSTRINGLIST* REPOSITORY::ListImplementations(const INTERFACE_NAME& holder) {
    COUNTED_LOCK_GUARD guard(lock_);
    const std::vector<IMPL_RECORD*> records = Records(Resolve(holder, true));
    if (records.empty()) return nullptr;
    CSTRINGLIST* names = new CSTRINGLIST();
    for (const IMPL_RECORD* record : records) names->AddPart(record->name.GetText(), record->name.GetLength(), true);
    return names;
}

// Walks from the lowest class up, so a class 3 fallback is reached only when every record of class
// 2 is unavailable. Index 0 is allowed and gives null.
IMPL_RECORD* REPOSITORY::Choose(int32_t index) {
    if (index > 0) {
        for (IMPL_RECORD* record : Records(index)) {
            if (IsAvailable(record)) return record;
        }
    }
    const INTERFACE_DESCRIPTOR* descriptor = index > 0 ? Descriptor(index) : nullptr;
    // A descriptor first created from a plain name has no holder, so it takes the second message
    // as well.
    if (descriptor && descriptor->holder) {
        LOG(repo, 2, "None of the implementations for interface is available: %s", descriptor->holder->text);
    } else {
        LOG(repo, 2, "None of the implementations for interface is available, interface descriptor is NULL.");
    }
    return nullptr;
}

// The factory is asked once per restart generation and its answer is kept: with 4 stored and 5
// reported it is asked, and further calls during 5 use the stored answer. A record without a
// factory keeps the answer it has.
bool REPOSITORY::IsAvailable(IMPL_RECORD* record) {
    RESTART_GENERATION_SOURCE source = g_generationSource.load();
    if (!source) return record->available != 0;
    const int32_t generation = source();
    if (generation == record->generation) return record->available != 0;
    // Stored before the lock is left, so a thread that comes by during the factory call does not
    // ask as well; it gets the previous answer.
    record->generation = generation;
    if (IMPL_FACTORY* factory = record->factory) {
        lock_.Leave();
        const int available = factory->IsAvailable();
        lock_.Enter();
        record->available = available ? 1 : 0;
        if (!available) {
            LOG(repo, 3, "Implementation %s (for %s) is not available", record->name.GetText(), record->interfaceName);
        }
    }
    return record->available != 0;
}

// Entered and left with the lock held. Each round looks at the record afresh, because waiting and
// loading can change it: an instance is shared, a running creation is waited for, a missing
// factory is loaded.
SERVICE_OBJECT* REPOSITORY::GetInstance(IMPL_RECORD* record) {
    bool moduleLoaded = false;
    for (;;) {
        if (record->instance) {
            ++record->refCount;
            return record->instance;
        }
        if (record->creating) {
            // Happens when a factory, directly or through other services, asks for its own
            // service. Waiting would block the thread on itself for good.
            if (record->creator == std::this_thread::get_id()) {
                LOG(repo, 1, "REPOSITORY: %s (for %s) was asked for while this thread creates it",
                    record->name.GetText(), record->interfaceName);
                return nullptr;
            }
            WaitForCreation(record);
            // The other thread's creation may have failed. Then no instance is found in the next
            // round and this thread tries to create one itself.
            continue;
        }
        if (record->factory) break;
        // The factory lives in a module that is not loaded yet.
        MODULE_LOADER loader = g_moduleLoader.load();
        // The loader runs with the lock held and gets one attempt. If the factory is still missing
        // in the next round, moduleLoaded ends the loop with null instead of loading again.
        if (moduleLoaded || !loader || !loader(this, record->module)) return nullptr;
        moduleLoaded = true;
    }
    IMPL_FACTORY* factory = record->factory;
    record->creator = std::this_thread::get_id();
    // Set before the lock is left, so other threads wait rather than create a second instance, and
    // RemoveImplementation keeps the record alive.
    SetCreating(record, true);
    lock_.Leave();
    SERVICE_OBJECT* instance = CreateGuarded(record, factory);
    lock_.Enter();
    record->instance = instance;
    if (instance) {
        ++record->refCount;
        // Tells the destructor that there is something to release again, even if a ReleaseAll has
        // already run.
        releasedSinceLastCreation_ = false;
    }
    SetCreating(record, false);
    // All waiters share one condition whatever record they wait for, so all are woken and each
    // checks its own. After a failure the record is back in its initial state and a later request
    // tries again.
    creationEnded_.notify_all();
    return instance;
}

// Turns an exception into null. If it got through, GetInstance would neither take the lock back
// nor clear the creating flag, and threads waiting for the record would never wake.
SERVICE_OBJECT* REPOSITORY::CreateGuarded(IMPL_RECORD* record, IMPL_FACTORY* factory) {
    // The record's name and interface stay valid: a record in creation is
    // never removed.
    try {
        return factory->Create();
    } catch (const std::exception& error) {
        LOG(repo, 1, "REPOSITORY: creating %s (for %s) failed with an exception: %s", record->name.GetText(),
            record->interfaceName, error.what());
    } catch (...) {
        LOG(repo, 1, "REPOSITORY: creating %s (for %s) failed with an exception", record->name.GetText(),
            record->interfaceName);
    }
    return nullptr;
}

void REPOSITORY::SetCreating(IMPL_RECORD* record, bool creating) {
    // The flag changes under the mutex the waiters test it with, so a change cannot slip in
    // between a waiter's test and its sleep.
    std::lock_guard<std::mutex> guard(creationMutex_);
    record->creating = creating ? 1 : 0;
}

void REPOSITORY::WaitForCreation(IMPL_RECORD* record) {
    // The creating thread needs lock_ to finish, so it has to be free during the wait. The inner
    // block gives up creationMutex_ before lock_ is taken again: SetCreating locks the two in the
    // opposite order, and holding both here could deadlock.
    lock_.Leave();
    {
        std::unique_lock<std::mutex> wait(creationMutex_);
        creationEnded_.wait(wait, [record] { return record->creating == 0; });
    }
    lock_.Enter();
}

// ---------------------------------------------------------------------------
// References

SERVICE_OBJECT* REPOSITORY::AddRef(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance) {
    if (!instance) return nullptr;
    COUNTED_LOCK_GUARD guard(lock_);
    // Searches only the holder's own interface, by its cached index. A holder not resolved yet
    // gives null, and nothing is counted.
    IMPL_RECORD* record = FindByInstance(holder.index, instance);
    if (!record) return nullptr;
    ++record->refCount;
    return instance;
}

int REPOSITORY::ReleaseService(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance) {
    if (!instance) return 0;
    COUNTED_LOCK_GUARD guard(lock_);
    IMPL_RECORD* record = FindByInstance(holder.index, instance);
    // The holder may be unresolved or belong to another interface, so the instance is then looked
    // for under all of them.
    if (!record) record = FindInstanceAnywhere(instance);
    if (!record) return 0;
    ReleaseReference(record);
    return 1;
}

int REPOSITORY::ReleaseInstance(SERVICE_OBJECT* instance) {
    if (!instance) return 0;
    COUNTED_LOCK_GUARD guard(lock_);
    IMPL_RECORD* record = FindInstanceAnywhere(instance);
    if (!record) return 0;
    ReleaseReference(record);
    return 1;
}

CSTRING REPOSITORY::GetImplementationName(SERVICE_OBJECT* instance) {
    if (!instance) return CSTRING();
    COUNTED_LOCK_GUARD guard(lock_);
    IMPL_RECORD* record = FindInstanceAnywhere(instance);
    return record ? record->name : CSTRING();
}

void REPOSITORY::ReleaseReference(IMPL_RECORD* record) {
    // The old value decides: going from 1 to 0 destroys the instance only if the record is flagged
    // for it. Otherwise it stays at count 0, ready for reuse, until ReleaseAll.
    const int32_t before = record->refCount--;
    if (before == 1 && record->releaseUnreferenced) DestroyInstance(record);
}

void REPOSITORY::DestroyInstance(IMPL_RECORD* record) {
    DESTROY_PTR<SERVICE_OBJECT> instance(record->instance);
    // The record is emptied while the lock is still held, so no other thread can pick up the dying
    // instance.
    record->instance = nullptr;
    record->refCount = 0;
    if (!instance) return;
    lock_.Leave();
    instance->Self();
    // Destroyed explicitly here, without the lock, so that the destructor can release services it
    // holds. Left to the end of the scope, it would run with the lock taken again.
    instance.reset();
    lock_.Enter();
}

// ---------------------------------------------------------------------------
// Shutdown

void REPOSITORY::ReleaseAll() {
    RunCleanupChain(&g_releaseChains.preRelease);
    lock_.Enter();

    // Collected before anything is destroyed, so a service with an order that is first created
    // during the passes below is not in this list; it is left to the leak check.
    std::vector<IMPL_RECORD*> ordered;
    for (IMPL_RECORD* record : AllRecords()) {
        if (record->instance && record->shutdownOrder >= 0) ordered.push_back(record);
    }
    // Flags 296 mean order 9 and go first, flags 8 mean order 0 and go last. Equal orders, such as
    // the two entries with 72, keep their record order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const IMPL_RECORD* a, const IMPL_RECORD* b) { return a->shutdownOrder > b->shutdownOrder; });

    // Unordered services, as long as destroying some lets others go.
    for (;;) {
        bool destroyed = false;
        bool referenced = false;
        for (IMPL_RECORD* record : AllRecords()) {
            if (!record->instance || record->shutdownOrder >= 0) continue;
            // A negative count matches neither branch, so such an instance does not keep the loop
            // going and is left to the leak check.
            if (record->refCount == 0) {
                DestroyInstance(record);
                destroyed = true;
            } else if (record->refCount > 0) {
                referenced = true;
            }
        }
        if (!referenced) break;
        // A destroyed service may have dropped the last reference to one already passed: if A
        // holds B and B came first, B is at 0 only in the next pass.
        if (destroyed) continue;
        // Nothing could be destroyed but references remain, so cached ones are given up. Each
        // further pass needs a destroyed instance or a successful purge, which is what ends the
        // loop.
        CACHE_PURGER purger = g_cachePurger.load();
        if (!purger) break;
        lock_.Leave();
        const int released = purger();
        lock_.Enter();
        if (!released) break;
    }

    for (IMPL_RECORD* record : ordered) {
        // Checked again because counts and instances may have changed since the list was made.
        // There is one pass only: a service still referenced at its turn is not revisited, even if
        // a later one lets go of it.
        if (record->instance && record->refCount == 0) DestroyInstance(record);
    }

    if (ReportLeaks()) {
        for (IMPL_RECORD* record : AllRecords()) {
            // Destroys what is left whatever its count, services with a shutdown order included,
            // so holders of a counted pointer are left with a dead one.
            if (record->instance) DestroyInstance(record);
        }
        // Names the cause should the shutdown crash from here on.
        SetLastErrorText("engine.crash.module_leaked");
    }
    // If the chain below creates a service, GetInstance clears this again and the destructor runs
    // ReleaseAll once more.
    releasedSinceLastCreation_ = true;

    // The chain runs without the lock, so its functions are free to use the repository from other
    // threads too.
    lock_.Leave();
    LOG(repo, 3, "Repository is almost done, killing singletons...");
    RunCleanupChain(&g_releaseChains.postRelease);
}

bool REPOSITORY::ReportLeaks() {
    DEBUG_FILE* crashFile = nullptr;
    bool leaked = false;
    for (IMPL_RECORD* record : AllRecords()) {
        if (!record->instance) continue;
        // The crash file is opened at the first leak only, so a shutdown without leaks does not
        // touch it and CrashLogClose receives null.
        if (!leaked) crashFile = OpenCrashFile();
        leaked = true;
        char line[512];
        FormatToBuffer(line, sizeof line, "REPOSITORY: (%s) not freed properly refcnt:%d", record->name.GetText(),
                       record->refCount);
        LOG(repo, 2, "%s", line);
        CrashLogPrintf(crashFile, "%s\n", line);
    }
    CrashLogClose(crashFile);
    return leaked;
}
