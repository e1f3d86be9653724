// The implementation registries: the static side of the service system.
//
// Before the program's entry runs, static initialisers append every service
// implementation (IMPL_ENTRY) and every start-up hook (INIT_HOOK) to one of
// twelve process-wide registries. Nothing is created then. Registry 0 holds
// the implementations, the hooks the repository runs at start-up and the
// shutdown functions; registries 1 to 11 hold the hooks of the start-up
// phase with the same number.
//
// The registries are filled before the program's allocator exists, so they
// live on the C runtime heap. They are never freed. No locking: registration
// happens on the thread that runs the static initialisers, later reads on
// the main thread.
#pragma once

#include <cstdint>

class IMPL_FACTORY;
struct INTERFACE_NAME;

// Flags of an implementation entry.
enum : int32_t {
    IMPL_CLASS_MASK = 3,               // preference class, 0 most preferred
    IMPL_RELEASE_UNREFERENCED = 4,     // destroy the instance at its last release
    IMPL_HAS_SHUTDOWN_ORDER = 8,       // bits 5..8 carry a shutdown order
    IMPL_HAS_CONDITION = 16,           // condition id in bits 12 and up (unused)
    IMPL_SHUTDOWN_ORDER_SHIFT = 5,
    IMPL_SHUTDOWN_ORDER_MASK = 15,
};

// Flags for class `preferenceClass` with shutdown order `order` (0..15).
constexpr int32_t ImplFlagsWithShutdownOrder(int32_t preferenceClass, int32_t order) {
    return (preferenceClass & IMPL_CLASS_MASK) | IMPL_HAS_SHUTDOWN_ORDER |
           ((order & IMPL_SHUTDOWN_ORDER_MASK) << IMPL_SHUTDOWN_ORDER_SHIFT);
}

// How one implementation is declared.
struct IMPL_ENTRY {
    IMPL_FACTORY* factory;
    const INTERFACE_NAME* holder;
    const char* name;  // implementation name, e.g. "CACHE_IMP"
    int32_t flags;
};

typedef void (*INIT_HOOK_FUNCTION)(void* argument);
typedef void (*SHUTDOWN_FUNCTION)();

struct INIT_HOOK {
    INIT_HOOK_FUNCTION function;
    int32_t order;  // smaller runs first
};

class IMPLEMENTATION_REGISTRY {
public:
    static constexpr int32_t REGISTRY_COUNT = 12;
    // Every full array grows by exactly this many elements.
    static constexpr uint32_t GROWTH = 100;

    IMPLEMENTATION_REGISTRY() = default;
    // Frees the arrays (process-wide registries are never destroyed).
    ~IMPLEMENTATION_REGISTRY();
    IMPLEMENTATION_REGISTRY(const IMPLEMENTATION_REGISTRY&) = delete;
    IMPLEMENTATION_REGISTRY& operator=(const IMPLEMENTATION_REGISTRY&) = delete;

    // Appends an entry. False (nothing added) when memory ran out.
    bool AddImplementation(IMPL_FACTORY* factory, const INTERFACE_NAME* holder, const char* name, int32_t flags);
    // A non-null init hook goes before the first hook whose order is greater
    // or equal (so among equal orders the newest runs first); a non-null
    // shutdown function is appended. False when memory ran out.
    bool AddHooks(INIT_HOOK_FUNCTION initHook, SHUTDOWN_FUNCTION shutdownFunction, int32_t order);

    // Calls every init hook in array order with `argument`.
    void RunHooks(void* argument) const;
    // Calls every shutdown function in insertion order.
    void RunFunctions() const;

    const IMPL_ENTRY* GetImplementations() const { return entries_.items; }
    uint32_t GetImplementationCount() const { return entries_.count; }
    const INIT_HOOK* GetHooks() const { return hooks_.items; }
    uint32_t GetHookCount() const { return hooks_.count; }
    uint32_t GetFunctionCount() const { return functions_.count; }

    uint32_t GetImplementationCapacity() const { return entries_.capacity; }
    uint32_t GetHookCapacity() const { return hooks_.capacity; }
    uint32_t GetFunctionCapacity() const { return functions_.capacity; }

    // Shrinks every array's capacity to its count.
    void Trim();

private:
    template <typename T>
    struct ARRAY {
        T* items = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
    };

    ARRAY<INIT_HOOK> hooks_;
    ARRAY<SHUTDOWN_FUNCTION> functions_;
    ARRAY<IMPL_ENTRY> entries_;
};

// The registry `index` (0..11), created on first use. Null for an index
// outside 0..11, when `onlyIfExists` is set and it was never created, or
// when memory ran out.
IMPLEMENTATION_REGISTRY* GetImplementationRegistry(int32_t index, bool onlyIfExists);

// Trims every registry that exists.
void TrimImplementationRegistries();

// Static registration objects, one per implementation or hook, defined at
// namespace scope beside the code they register; a hook names its registry
// by the phase that runs it (kvcore/interface/director_phase.h):
//     static POWER_MANAGER_FACTORY g_powerManagerFactory;
//     static IMPL_REGISTRATION g_powerManagerRegistration(
//         &g_powerManagerFactory, &IPOWER_MANAGER::NAME(), "POWER_MANAGER");
//     static HOOK_REGISTRATION g_startupHook(PHASE_FIRST, &CreateEarly, nullptr, 4);
struct IMPL_REGISTRATION {
    IMPL_REGISTRATION(IMPL_FACTORY* factory, const INTERFACE_NAME* holder, const char* name, int32_t flags = 2);
};

struct HOOK_REGISTRATION {
    HOOK_REGISTRATION(int32_t registryIndex, INIT_HOOK_FUNCTION initHook, SHUTDOWN_FUNCTION shutdownFunction,
                      int32_t order = 100);
};
